/*
 * Creates the agricultural pages against the main window with nine factory calls, one per page, in
 * a fixed order, so that registering them all takes a single call.
 */
#include "AgroPages.h"
#include "formAgroZone.h"
#include "formRegPochvy.h"
#include "formVegetableCost.h"
#include "formYields.h"
#include "formZatraty.h"
#include "formZorPochvy.h"
#include "formZors.h"
#include "formValDoxod.h"
#include "formZatrVU.h"

namespace velm {

void RegisterAgroPages(TWndMain* window) {
    CreateAgroZonePage(window);
    CreateRegPochvyPage(window);
    CreateVegetableCostPage(window);
    CreateValDoxodPage(window);
    CreateZatrVUPage(window);
    CreateZorsPage(window);
    CreateZatratyPage(window);
    CreateZorPochvyPage(window);
    CreateYieldsPage(window);
}

}  // namespace velm
