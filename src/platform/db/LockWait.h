#pragma once
#include <functional>

struct sqlite3;

namespace velm::db {

// How a connection waits for a lock another program holds on its database, for up to kBusyWaitMs
// in all: on a thread of its own by sleeping between tries, as the engine does. On the thread that
// runs the windows, while a wait is set here, that wait is called between tries instead, with the
// time waited so far: it keeps the window alive (repaints it, says why it waits) and returns false
// to stop waiting, when the engine then gives up as after the whole wait. Returns the wait set
// before.
using LockWait = std::function<bool(int waitedMs)>;
LockWait SetLockWait(LockWait wait);

// How a worker thread waits meanwhile where a window watches it (a progress dialog): called between
// tries from the worker, as the window's wait is on its own thread; it may only touch what any
// thread may, and returns false to stop waiting. Returns the wait set before.
LockWait SetWorkersLockWait(LockWait wait);

// Has a connection the program opened by the engine's own calls (a copy's, a check's) wait for a
// lock as every Connection does: the window's wait where one is set, the engine's sleeps elsewhere.
void WaitForLocks(sqlite3* db);

// Runs `sql` as sqlite3_exec does, waiting as above also where the engine refuses at once without
// calling its wait: a change of journal mode while another program holds the write lock and lets
// readers in (a wait inside the statement, which reads, could deadlock with it). Only for a
// statement that may run again whole once refused.
int ExecWaitingForLocks(sqlite3* db, const char* sql, char** error = nullptr);

}  // namespace velm::db
