#pragma once
// The C library's allocator, tuned for building and dropping large XML trees.

namespace velm {

// A results document is a tree of about a million small blocks that is built, written and
// freed whole, file after file. With the allocator's defaults most of an export is spent in
// consolidating freed blocks and in faulting in memory that was just given back to the system;
// without fast bins, and keeping up to 256 MB of freed memory for the next document, the same
// export takes about two thirds of the time. Process-wide; called once at start-up.
void TuneAllocatorForDocuments();

}  // namespace velm
