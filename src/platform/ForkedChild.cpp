#include "ForkedChild.h"
#include <cerrno>
#include <chrono>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <vector>

namespace velm {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::size_t kPipeBytes = 1 << 20;

// The running child: killed and reaped by whoever leaves before it is done with.
class Child {
public:
    Child(pid_t pid, int fd) : pid_(pid), fd_(fd) {}
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    ~Child() {
        if (pid_ > 0) {
            ::kill(pid_, SIGKILL);
            wait();
        }
        closeFd();
    }
    int fd() const { return fd_; }
    void kill() const { ::kill(pid_, SIGKILL); }
    void closeFd() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int wait() {
        int status = 0;
        while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        pid_ = -1;
        return status;
    }

private:
    pid_t pid_;
    int fd_;
};

[[noreturn]] void runInChild(int fd, const std::function<void(int)>& work) {
    // A reader that crashes on a damaged file leaves no core image behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    int status = 0;
    try {
        work(fd);
    } catch (...) {
        status = 1;
    }
    ::close(fd);
    // No destructors, no exit handlers: they belong to the parent's objects.
    ::_exit(status);
}

// Hands the child's bytes to `take` until it closes the pipe; false when the time ran out.
bool readAll(const Child& child, const std::function<void(const char*, std::size_t)>& take, int waitLimitSeconds) {
    std::vector<char> buffer(kPipeBytes);
    auto left = std::chrono::milliseconds(std::chrono::seconds(waitLimitSeconds));
    for (;;) {
        if (left.count() <= 0) {
            child.kill();
            return false;
        }
        pollfd p{child.fd(), POLLIN, 0};
        const auto before = Clock::now();
        const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        left -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
        if (ready < 0 && errno != EINTR) return true;
        if (ready <= 0) continue;
        const ssize_t n = ::read(child.fd(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return true;
        take(buffer.data(), std::size_t(n));
    }
}

std::string describeEnd(int status) {
    if (WIFSIGNALED(status)) return "the reader stopped on signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "the reader ended with status " + std::to_string(WEXITSTATUS(status));
    return "the reader ended abnormally";
}

}  // namespace

bool WriteAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        data += n;
        size -= std::size_t(n);
    }
    return true;
}

ChildEnd RunForkedChild(const std::function<void(int fd)>& work,
                        const std::function<void(const char* data, std::size_t size)>& take, int waitLimitSeconds) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    // A roomier pipe than the usual 64 KB: fewer turns between writer and reader on long output
    // (only a wish: the system may refuse it).
    ::fcntl(pipeFds[0], F_SETPIPE_SZ, int(kPipeBytes));
    const pid_t pid = ::fork();
    if (pid < 0) {
        const int error = errno;
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw std::system_error(error, std::generic_category(), "fork");
    }
    if (pid == 0) {
        ::close(pipeFds[0]);
        runInChild(pipeFds[1], work);
    }
    ::close(pipeFds[1]);
    Child child(pid, pipeFds[0]);
    const bool inTime = readAll(child, take, waitLimitSeconds);
    child.closeFd();
    const int status = child.wait();
    if (!inTime) return {false, "the reader did not finish in time"};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
    return {false, describeEnd(status)};
}

}  // namespace velm
