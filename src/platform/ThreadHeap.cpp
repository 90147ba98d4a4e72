#include "ThreadHeap.h"
#include "LargePages.h"
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <sys/mman.h>
#include <unistd.h>
#include <vector>

namespace velm {

namespace {

std::uintptr_t pageSize() {
    static const auto size = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// Whether the page holding `address` is resident.
bool pageResident(const void* address) {
    const std::uintptr_t page = reinterpret_cast<std::uintptr_t>(address) & ~(pageSize() - 1);
    unsigned char resident = 0;
    return ::mincore(reinterpret_cast<void*>(page), pageSize(), &resident) == 0 && (resident & 1) != 0;
}

// Gives the whole pages of a block the caller holds back to the system: they read as zeros and
// are taken again, empty, when next written.
void releasePages(void* block, std::size_t bytes) {
    const auto from = (reinterpret_cast<std::uintptr_t>(block) + pageSize() - 1) & ~(pageSize() - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(block) + bytes) & ~(pageSize() - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_DONTNEED);
}

}  // namespace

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
    if (blocks.empty()) return;
    // The room taken again as the thread fills it comes in pages of 2 MB where the system allows.
    const auto [low, high] = std::minmax_element(blocks.begin(), blocks.end());
    AdviseLargePages(*low, std::size_t(static_cast<char*>(*high) - static_cast<char*>(*low)) + kStep);
    // The header the C library wrote just before the last block.
    const void* const lastHeader = static_cast<char*>(blocks.back()) - sizeof(std::size_t);
    const std::size_t held = blocks.size() * kStep;
    for (void* block : blocks) std::free(block);
    // Where the allocator keeps freed memory instead of giving it back (the program keeps up to
    // 256 MB for its documents: TuneAllocatorForDocuments), the page each step wrote its block's
    // header to stays resident, and a 2 MB stretch holding any resident page is filled a 4 KB
    // page at a time. The room, free at the top of the arena, is then taken again as one block,
    // its pages given back while it is held, and freed.
    if (pageResident(lastHeader)) {
        if (void* room = std::malloc(held - kStep)) {
            releasePages(room, held - kStep);
            std::free(room);
        }
    }
}

}  // namespace velm
