#pragma once
// Running a risky read - a parser library over an outside file - in a short-lived child process,
// so that a crash, an overrun or an endless loop there costs this process nothing but an error.
#include <cstddef>
#include <functional>
#include <string>

namespace velm {

// How the child ended.
struct ChildEnd {
    bool clean = false;  // it returned from its work and exited normally within the time limit
    std::string reason;  // otherwise, in a few English words: "the reader stopped on signal 6"
};

// Forks a child that calls `work` with the write end of a pipe and then _exits without
// running any of this process's destructors or exit handlers (an exception out of `work`
// ends it with status 1). Here `take` is handed the bytes as they arrive, until the child
// closes the pipe. The child may keep this process waiting for `waitLimitSeconds` in all
// (time spent in `take` does not count); then it is killed. When `take` throws, the child is
// killed and reaped and the exception goes on. Throws std::system_error when no child can be
// started.
ChildEnd RunForkedChild(const std::function<void(int fd)>& work,
                        const std::function<void(const char* data, std::size_t size)>& take, int waitLimitSeconds);

// Writes all the bytes to `fd`, going on after interrupts; false when the reader is gone.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace velm
