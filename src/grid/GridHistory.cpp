/*
 * Holds the single grid history hook in a function-local static; setting one swaps it in and
 * returns the previous hook.
 */
#include "GridHistory.h"
#include <utility>

namespace velm::grid {

namespace {
GridHistoryHook& hook() {
    static GridHistoryHook h;
    return h;
}
}  // namespace

GridHistoryHook SetGridHistoryHook(GridHistoryHook h) { return std::exchange(hook(), std::move(h)); }
const GridHistoryHook& GridHistory() { return hook(); }

}  // namespace velm::grid
