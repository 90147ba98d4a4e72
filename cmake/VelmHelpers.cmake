# The folders of the source, the shared fixtures and schemas and the built programs, for tests and
# benchmarks: #include "VelmTestPaths.h" where they are used.
configure_file(${CMAKE_CURRENT_LIST_DIR}/VelmTestPaths.h.in ${CMAKE_BINARY_DIR}/generated/VelmTestPaths.h @ONLY)
add_library(velm_test_paths INTERFACE)
target_include_directories(velm_test_paths INTERFACE ${CMAKE_BINARY_DIR}/generated)

# velm_add_test(NAME SOURCES a.cpp b.cpp LIBS lib1 lib2)
# One GoogleTest executable registered with ctest; GUI tests run on the offscreen platform.
function(velm_add_test name)
  cmake_parse_arguments(T "" "" "SOURCES;LIBS" ${ARGN})
  add_executable(${name} ${T_SOURCES})
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gtest GTest::gmock)
  # GoogleTest's expectation macros expand to an if/else that trips this warning inside a plain if.
  target_compile_options(${name} PRIVATE -Wno-dangling-else)
  target_link_libraries(${name} PRIVATE velm_test_paths)
  # Outside files are parsed by the reader programs, which must sit beside every test program.
  foreach(reader velm-reader velm-jet-reader)
    if(TARGET ${reader})
      add_dependencies(${name} ${reader})
    endif()
  endforeach()
  add_test(NAME ${name} COMMAND ${name})
  set_tests_properties(${name} PROPERTIES
    ENVIRONMENT "QT_QPA_PLATFORM=offscreen;LC_ALL=C.UTF-8"
    TIMEOUT 900)
endfunction()

# A test main that sets up a QApplication (offscreen) before running GoogleTest.
# Link velm_gui_test_main instead of GTest::gtest_main where widgets are made.
