#pragma once

namespace velm {
class TWndMain;

// Creates the pages of the statistical modelling of calculation type 3 once and registers them
// with the window.
void RegisterModel3Pages(TWndMain* window);

}  // namespace velm
