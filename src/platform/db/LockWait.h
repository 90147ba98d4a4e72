#pragma once
#include <functional>

namespace velm::db {

// How a connection waits for a lock another program holds on its database, for up to kBusyWaitMs
// in all: on a thread of its own by sleeping between tries, as the engine does. On the thread that
// runs the windows, while a wait is set here, that wait is called between tries instead, with the
// time waited so far: it keeps the window alive (repaints it, says why it waits) and returns false
// to stop waiting, when the engine then gives up as after the whole wait. Returns the wait set
// before.
using LockWait = std::function<bool(int waitedMs)>;
LockWait SetLockWait(LockWait wait);

}  // namespace velm::db
