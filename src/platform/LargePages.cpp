/*
 * Sets up memory that can be backed by 2 MB pages. AdviseLargePages narrows a buffer inward to
 * whole 2 MB stretches and asks madvise for large pages there. LargePageBuffer maps one stretch
 * more than it needs, moves its start up to a boundary, unmaps the slack on both sides, and
 * advises the rest.
 */
#include "LargePages.h"
#include <algorithm>
#include <cstdint>
#include <new>
#include <sys/mman.h>

namespace velm {

namespace {
constexpr std::uintptr_t kLarge = std::uintptr_t(2) << 20;
}  // namespace

void AdviseLargePages(void* buffer, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
    // The start rounds up and the end rounds down: a 2 MB buffer at 1 MB past a boundary gives
    // from == to, so nothing is advised.
    const auto from = (reinterpret_cast<std::uintptr_t>(buffer) + kLarge - 1) & ~(kLarge - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(buffer) + bytes) & ~(kLarge - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
#else
    (void)buffer;
    (void)bytes;
#endif
}

LargePageBuffer::LargePageBuffer(std::size_t bytes) {
    // Zero bytes still takes one whole stretch, and 3 MB rounds up to 4 MB.
    capacity_ = (std::max<std::size_t>(bytes, 1) + kLarge - 1) & ~(kLarge - 1);
    // A stretch more than needed, so that one begins inside it; the parts before and after that
    // one are given back at once.
    const std::size_t mapped = capacity_ + kLarge;
    void* at = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (at == MAP_FAILED) throw std::bad_alloc();
    const auto begin = reinterpret_cast<std::uintptr_t>(at);
    const auto aligned = (begin + kLarge - 1) & ~(kLarge - 1);
    if (aligned > begin) ::munmap(at, aligned - begin);
    const std::uintptr_t end = begin + mapped, used = aligned + capacity_;
    if (end > used) ::munmap(reinterpret_cast<void*>(used), end - used);
    data_ = reinterpret_cast<unsigned char*>(aligned);
    AdviseLargePages(data_, capacity_);
}

LargePageBuffer::~LargePageBuffer() {
    // The whole capacity is unmapped, since the slack before and after it was already given back
    // in the constructor.
    if (data_) ::munmap(data_, capacity_);
}

}  // namespace velm
