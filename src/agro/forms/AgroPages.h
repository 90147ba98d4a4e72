#pragma once

namespace velm {
class TWndMain;

// Creates the pages of the agricultural valuation once and registers them with the window.
void RegisterAgroPages(TWndMain* window);

}  // namespace velm
