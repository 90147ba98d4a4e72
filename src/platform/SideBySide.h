#pragma once
// Work split in parts that run at once: the first on the calling thread, each other one on a
// thread of its own.
#include <functional>

namespace velm {

// Runs part(0) .. part(parts - 1) and returns when all are done. A part no thread can be had
// for runs on the calling thread after the first.
void RunSideBySide(int parts, const std::function<void(int)>& part);

}  // namespace velm
