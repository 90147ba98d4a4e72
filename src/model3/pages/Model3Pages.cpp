#include "Model3Pages.h"
#include "formParcels3St.h"

namespace velm {

void RegisterModel3Pages(TWndMain* window) { CreateParcels3StPage(window); }

}  // namespace velm
