#pragma once
#include "FilterDialog.h"
#include "FindDialog.h"
#include "UpdateDialog.h"

#include <functional>
#include <vector>

class QWidget;

namespace velm::grid {

// Creates the three grid tools once for the whole run (frmFilter, frmFind, frmUpdate), owned
// by the main window; every page hands its grid over before showing them.
void CreateGridTools(QWidget* owner);
// The same, one tool a step, in the same order: for a start-up that makes them between the user's
// events.
std::vector<std::function<void(QWidget*)>> GridToolSteps();

}  // namespace velm::grid
