#include "Model3Pages.h"
#include "formAddFactor.h"
#include "formAnalogs.h"
#include "formFactors.h"
#include "formGroups.h"
#include "formParcels3St.h"
#include "formType3.h"

namespace velm {

void RegisterModel3Pages(TWndMain* window) {
    CreateFactorsPage(window);
    CreateAddFactorDialog(window);
    CreateGroupsPage(window);
    CreateParcels3StPage(window);
    CreateType3Page(window);
    CreateAnalogsPage(window);
}

}  // namespace velm
