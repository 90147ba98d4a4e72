#pragma once
// The C library gives each busy thread an arena of its own and grows it a page at a time, a
// system call for each page; a thread about to hold tens of megabytes (rows made ready ahead of
// the store, blocks of a sheet being read) pays thousands of such calls, more than its own work
// on a small sheet. Reserving the room once, in large steps, leaves the growth without calls:
// the pages are given back at once and taken again only as the thread fills them.
#include <cstddef>

namespace velm {

// Makes the calling thread's allocations of up to `bytes` in all grow its arena without a system
// call per page, and asks for that room to come in pages of 2 MB (AdviseLargePages) as it is
// filled again. Costs no resident memory beyond a page per step while it runs, and none once it
// has returned (at most one page of 2 MB in an arena reserved in before), whether the allocator
// gives freed memory back or keeps it.
void ReserveThreadHeap(std::size_t bytes);

}  // namespace velm
