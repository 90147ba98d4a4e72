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

// Blocks below the size the C library maps on their own (128 KB), so that they come from the
// thread's arena: each step grows it by a block.
constexpr std::size_t kStep = std::size_t(120) << 10;

// The blocks of a reserve that lie next to each other: one stretch of the arena's address space
// each.
struct Stretch {
    char* from = nullptr;  // the first block
    char* to = nullptr;    // past the last block
    const void* lastHeader = nullptr;
    std::size_t bytes() const { return std::size_t(to - from); }
};

std::vector<Stretch> stretchesOf(std::vector<void*> blocks) {
    std::sort(blocks.begin(), blocks.end());
    std::vector<Stretch> out;
    for (void* b : blocks) {
        char* block = static_cast<char*>(b);
        // Blocks taken one after another lie a block and its header apart.
        if (out.empty() || block < out.back().to || block > out.back().to + 64) out.push_back({block, block, nullptr});
        out.back().to = block + kStep;
        out.back().lastHeader = block - sizeof(std::size_t);
    }
    return out;
}

}  // namespace

void ReserveThreadHeap(std::size_t bytes) {
    std::vector<void*> blocks;
    blocks.reserve(bytes / kStep + 1);
    for (std::size_t held = 0; held < bytes; held += kStep) {
        void* block = std::malloc(kStep);
        if (!block) break;
        blocks.push_back(block);
    }
    if (blocks.empty()) return;
    // The room taken again as the thread fills it comes in pages of 2 MB where the system allows.
    // A room larger than what is left of the arena's stretch of address space (64 MB each)
    // continues in a new one elsewhere: each stretch is advised and given back on its own.
    const std::vector<Stretch> stretches = stretchesOf(blocks);
    for (const Stretch& s : stretches) AdviseLargePages(s.from, s.bytes());
    for (void* block : blocks) std::free(block);
    // Where the allocator keeps freed memory instead of giving it back (the program keeps up to
    // 256 MB for its documents: TuneAllocatorForDocuments), the page each step wrote its block's
    // header to stays resident, and a 2 MB stretch holding any resident page is filled a 4 KB
    // page at a time. Each stretch's room, its blocks joined into one free block, is then taken
    // again as one block, the largest first (a request that large fits no smaller free block),
    // its pages given back while it is held, and freed with the others at the end.
    std::vector<const Stretch*> largestFirst;
    for (const Stretch& s : stretches)
        if (s.bytes() > kStep && pageResident(s.lastHeader)) largestFirst.push_back(&s);
    std::sort(largestFirst.begin(), largestFirst.end(),
              [](const Stretch* a, const Stretch* b) { return a->bytes() > b->bytes(); });
    std::vector<void*> rooms;
    for (const Stretch* s : largestFirst) {
        const std::size_t room = s->bytes() - 64;  // its blocks' headers joined into the room
        void* block = std::malloc(room);
        if (!block) break;
        releasePages(block, room);
        rooms.push_back(block);
    }
    for (void* block : rooms) std::free(block);
}

}  // namespace velm
