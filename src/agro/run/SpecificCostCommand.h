// The specific-value calculation as the soil-rows page starts it: the rows are valued by the
// worker while the progress dialog is shown, then written.
#pragma once

#include "SpecificValueRun.h"

class QWidget;

namespace velm::agro {

struct SpecificCostCaptions {
    QString district;  // address of the district, shown as "Район/Город:"
    QString landUser;  // name of the land user; a district run shows the land-user counter
};

// Runs the calculation with the progress dialog over `parent`; the dialog's result (1, or 2 after
// "Отмена") is stored in *dialogResult when given.
SpecificValueOutcome CalcSpecificCostWithProgress(const SpecificValueRequest& request,
                                                  const SpecificCostCaptions& captions, QWidget* parent,
                                                  int* dialogResult = nullptr,
                                                  SolverLibrary* library = nullptr);

}  // namespace velm::agro
