# Precompiled headers shared by the project's targets: the standard library and Qt Core for every
# target, the common Qt Widgets headers for the targets with windows, GoogleTest and Qt Test for
# the tests. Each set is compiled once, by a small library of its own, and reused by every target
# of its kind (all targets are compiled with the same flags), so the Qt headers are parsed three
# times per build instead of once per source file. A source compiles the same without them: a
# header that cannot be used is read as text.
include(${CMAKE_CURRENT_LIST_DIR}/TargetGraph.cmake)
option(VELM_PRECOMPILED_HEADERS "Precompile the standard, Qt and GoogleTest headers" ON)

set(_VELM_PCH_CORE
  <algorithm> <functional> <map> <memory> <optional> <stdexcept> <string> <utility> <vector>
  <QByteArray> <QDateTime> <QDir> <QFile> <QFileInfo> <QHash> <QList> <QObject> <QString> <QStringList>
  <QVariant>)
set(_VELM_PCH_WIDGETS ${_VELM_PCH_CORE}
  <QApplication> <QCheckBox> <QComboBox> <QDialog> <QHBoxLayout> <QLabel> <QLineEdit> <QPushButton>
  <QToolButton> <QVBoxLayout> <QWidget>)
set(_VELM_PCH_TESTS ${_VELM_PCH_WIDGETS} <QTest> <gtest/gtest.h>)

function(_velm_pch_donor name headers)
  set(source "${CMAKE_BINARY_DIR}/pch/${name}.cpp")
  # Written only when its text changes: a new file time would rebuild the header at every configure.
  file(CONFIGURE OUTPUT "${source}" CONTENT "// The translation unit that compiles the shared precompiled header.\n" @ONLY)
  add_library(${name} STATIC "${source}")
  target_link_libraries(${name} PRIVATE ${ARGN})
  target_precompile_headers(${name} PRIVATE ${headers})
endfunction()

# Gives every library and executable under the folders the shared header of its kind.
function(velm_use_precompiled_headers)
  if(NOT VELM_PRECOMPILED_HEADERS)
    return()
  endif()
  _velm_pch_donor(velm_pch_core "${_VELM_PCH_CORE}" Qt6::Core)
  _velm_pch_donor(velm_pch_widgets "${_VELM_PCH_WIDGETS}" Qt6::Widgets)
  _velm_pch_donor(velm_pch_tests "${_VELM_PCH_TESTS}" Qt6::Widgets Qt6::Test GTest::gtest)
  set(targets "")
  foreach(dir IN LISTS ARGN)
    _velm_targets_under("${dir}" found)
    list(APPEND targets ${found})
  endforeach()
  foreach(t IN LISTS targets)
    get_target_property(type ${t} TYPE)
    if(NOT type MATCHES "^(STATIC_LIBRARY|SHARED_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY|EXECUTABLE)$")
      continue()
    endif()
    # A target with headers of its own keeps them.
    get_target_property(own ${t} PRECOMPILE_HEADERS)
    if(own)
      continue()
    endif()
    _velm_link_closure(${t} closure)
    _velm_links_widgets(${t} widgets)
    if("GTest::gtest" IN_LIST closure)
      set(donor velm_pch_tests)
    elseif(widgets)
      set(donor velm_pch_widgets)
    elseif("Qt6::Core" IN_LIST closure)
      set(donor velm_pch_core)
    else()
      continue()
    endif()
    target_precompile_headers(${t} REUSE_FROM ${donor})
  endforeach()
endfunction()
