#include "Model3Pages.h"
#include "formGroups.h"
#include "formParcels3St.h"

namespace velm {

void RegisterModel3Pages(TWndMain* window) {
    CreateGroupsPage(window);
    CreateParcels3StPage(window);
}

}  // namespace velm
