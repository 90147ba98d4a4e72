/*
 * Lists the constructors of the six pages and dialogs of the modelling part as steps;
 * RegisterModel3Pages runs them all at once, in list order, so both entry points make the same
 * things in the same order.
 */
#include "Model3Pages.h"
#include "formAddFactor.h"
#include "formAnalogs.h"
#include "formFactors.h"
#include "formGroups.h"
#include "formParcels3St.h"
#include "formType3.h"

namespace velm {

std::vector<std::function<void(TWndMain*)>> Model3PageSteps() {
    return {
        [](TWndMain* w) { CreateFactorsPage(w); },
        [](TWndMain* w) { CreateAddFactorDialog(w); },
        [](TWndMain* w) { CreateGroupsPage(w); },
        [](TWndMain* w) { CreateParcels3StPage(w); },
        [](TWndMain* w) { CreateType3Page(w); },
        [](TWndMain* w) { CreateAnalogsPage(w); },
    };
}

void RegisterModel3Pages(TWndMain* window) {
    for (const auto& step : Model3PageSteps()) step(window);
}

}  // namespace velm
