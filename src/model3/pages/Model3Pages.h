#pragma once
#include <functional>
#include <vector>

namespace velm {
class TWndMain;

// Creates the pages of the statistical modelling of calculation type 3 once and registers them
// with the window.
void RegisterModel3Pages(TWndMain* window);
// The same, one page or dialog a step, in the same order: for a start-up that makes them between
// the user's events.
std::vector<std::function<void(TWndMain*)>> Model3PageSteps();

}  // namespace velm
