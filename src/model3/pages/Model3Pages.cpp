#include "Model3Pages.h"
#include "formFactors.h"
#include "formGroups.h"
#include "formParcels3St.h"

namespace velm {

void RegisterModel3Pages(TWndMain* window) {
    CreateFactorsPage(window);
    CreateGroupsPage(window);
    CreateParcels3StPage(window);
}

}  // namespace velm
