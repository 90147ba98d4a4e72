#include "Model3Pages.h"
#include "formAnalogs.h"
#include "formFactors.h"
#include "formGroups.h"
#include "formParcels3St.h"

namespace velm {

void RegisterModel3Pages(TWndMain* window) {
    CreateFactorsPage(window);
    CreateGroupsPage(window);
    CreateParcels3StPage(window);
    CreateAnalogsPage(window);
}

}  // namespace velm
