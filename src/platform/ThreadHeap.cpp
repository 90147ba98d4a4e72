#include "ThreadHeap.h"
#include "LargePages.h"
#include <algorithm>
#include <cstdlib>
#include <vector>

namespace velm {

void ReserveThreadHeap(std::size_t bytes) {
    // Blocks below the size the C library maps on their own (128 KB), so that they come from the
    // thread's arena: each step grows it by a block. Freed in the order they came, they join the
    // free top of the arena only with the last one, whose pages are then given back in one call,
    // the arena's room kept.
    constexpr std::size_t kStep = std::size_t(120) << 10;
    std::vector<void*> blocks;
    blocks.reserve(bytes / kStep + 1);
    for (std::size_t held = 0; held < bytes; held += kStep) {
        void* block = std::malloc(kStep);
        if (!block) break;
        blocks.push_back(block);
    }
    if (!blocks.empty()) {
        // The room taken again as the thread fills it comes in pages of 2 MB where the system allows.
        const auto [low, high] = std::minmax_element(blocks.begin(), blocks.end());
        AdviseLargePages(*low, std::size_t(static_cast<char*>(*high) - static_cast<char*>(*low)) + kStep);
    }
    for (void* block : blocks) std::free(block);
}

}  // namespace velm
