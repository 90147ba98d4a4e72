#pragma once
#include "FilterDialog.h"
#include "FindDialog.h"
#include "UpdateDialog.h"

class QWidget;

namespace velm::grid {

// Creates the three grid tools once for the whole run (frmFilter, frmFind, frmUpdate), owned
// by the main window; every page hands its grid over before showing them.
void CreateGridTools(QWidget* owner);

}  // namespace velm::grid
