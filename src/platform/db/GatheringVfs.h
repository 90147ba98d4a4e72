#pragma once

namespace velm::db {

// The name of an engine file layer for copying a whole database page by page (the online
// backup): it is the system's own layer, except that for a main database file it
//   - gathers writes to consecutive offsets into one write of up to 64 KB, and
//   - reads 64 KB ahead when pages are read one after another,
// so that a copy costs the system a call per 64 KB rather than per page. Nothing is kept across
// a lock: the gathered writes reach the file before every lock change, sync, size query, read,
// truncation, file control, shared-memory call and close, and what was read ahead is dropped at
// each of them and at every write. Within a transaction the engine's locks keep the pages it
// reads from the file unchanged, so a copy sees exactly what the system's own layer would; a
// failed gathered write is reported by the call that sends it (the commit's sync at the latest).
// Registered on first use; not the default layer.
const char* GatheringVfsName();

}  // namespace velm::db
