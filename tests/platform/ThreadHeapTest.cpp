// The room a thread reserves for its allocations is address space, not memory: whatever the
// allocator does with freed memory, reserving tens of megabytes leaves almost nothing resident,
// and the thread's allocations afterwards are sound.
#include "platform/ThreadHeap.h"
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <malloc.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

long residentKb() {
    std::ifstream statm("/proc/self/statm");
    long size = 0, resident = 0;
    statm >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

struct Reserved {
    long residentGrowthKb = 0;
    bool allocationsSound = true;
};

// On a thread of its own (an arena of its own), as the import's threads reserve their room.
Reserved reserveOnAThread(std::size_t bytes) {
    Reserved r;
    std::thread([&] {
        const long before = residentKb();
        velm::ReserveThreadHeap(bytes);
        r.residentGrowthKb = residentKb() - before;
        // The thread then fills the room with blocks of many sizes; each keeps what was written.
        std::vector<unsigned char*> blocks;
        std::size_t total = 0;
        for (std::size_t i = 0; total < bytes - bytes / 8; ++i) {
            const std::size_t size = 64 + (i * 7919) % (96 << 10);
            auto* block = static_cast<unsigned char*>(std::malloc(size));
            if (!block) break;
            std::memset(block, static_cast<int>(i & 0xFF), size);
            blocks.push_back(block);
            total += size;
        }
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const std::size_t size = 64 + (i * 7919) % (96 << 10);
            for (std::size_t at : {std::size_t(0), size / 2, size - 1})
                if (blocks[i][at] != static_cast<unsigned char>(i & 0xFF)) r.allocationsSound = false;
            std::free(blocks[i]);
        }
    }).join();
    return r;
}

TEST(ThreadHeap, ReservedRoomIsNotResidentWhetherFreedMemoryIsGivenBackOrKept) {
#ifdef __SANITIZE_ADDRESS__
    GTEST_SKIP() << "the address sanitizer's allocator replaces the C library's, whose arenas this is about";
#endif
    // The allocator's defaults give freed memory back; the program keeps up to 256 MB of it
    // (set once, for the whole process, so these cases come second). A room larger than what is
    // left of the arena's stretch of address space (64 MB) continues in a new one.
    for (const bool kept : {false, true}) {
        SCOPED_TRACE(kept ? "freed memory kept" : "freed memory given back");
        if (kept) mallopt(M_TRIM_THRESHOLD, 256 * 1024 * 1024);
        for (const std::size_t room : {std::size_t(48) << 20, std::size_t(100) << 20}) {
            SCOPED_TRACE(room >> 20);
            const Reserved r = reserveOnAThread(room);
            // A step writes its block's header, a page every 120 KB: 1.6 MB for 48 MB if the
            // pages were left as they are. An arena another thread reserved in before already
            // asks for pages of 2 MB: a header may then bring one in that the room does not
            // wholly cover.
            EXPECT_LT(r.residentGrowthKb, 2048 + 256);
            EXPECT_TRUE(r.allocationsSound);
        }
    }
}

}  // namespace
