#include "AgroPages.h"
#include "formVegetableCost.h"

namespace velm {

void RegisterAgroPages(TWndMain* window) { CreateVegetableCostPage(window); }

}  // namespace velm
