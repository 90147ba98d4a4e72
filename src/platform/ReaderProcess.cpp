#include "ReaderProcess.h"
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <system_error>
#include <unistd.h>
#include <utility>
#include <vector>

extern char** environ;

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

// Closes a descriptor however the start ends.
struct Fd {
    int fd = -1;
    ~Fd() { close(); }
    void close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
    }
    int release() { return std::exchange(fd, -1); }
};

// The child starts with every signal at its default and none blocked, nothing to read on its
// standard input and no other descriptor of this process open. A reader is given this process's
// id first, its results go to kReaderOutputFd and its standard output to this process's standard
// error; any other program writes its standard output and error to `outputFd`.
pid_t spawnChild(const std::string& program, const std::vector<std::string>& arguments, int outputFd, bool reader) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    if (reader) {
        posix_spawn_file_actions_adddup2(&actions, outputFd, kReaderOutputFd);
        posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
    } else {
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, outputFd, STDERR_FILENO);
    }
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&actions, reader ? kReaderOutputFd + 1 : STDERR_FILENO + 1);
    sigset_t none, all;
    sigemptyset(&none);
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    std::vector<std::string> words{program};
    if (reader) words.push_back(std::to_string(::getpid()));
    words.insert(words.end(), arguments.begin(), arguments.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    pid_t pid = -1;
    const int rc = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) throw std::system_error(rc, std::generic_category(), "cannot start " + program);
    return pid;
}

// How reading the child's bytes ended.
enum class ReadEnd { Closed, OutOfTime, Cancelled };

// Hands the child's bytes to `take` until it closes the pipe, the time runs out or `cancel` rises.
ReadEnd readAll(const Child& child, const std::function<void(const char*, std::size_t)>& take, int waitLimitSeconds,
                const std::atomic<bool>* cancel) {
    std::vector<char> buffer(kPipeBytes);
    auto left = std::chrono::milliseconds(std::chrono::seconds(waitLimitSeconds));
    for (;;) {
        if (cancel && cancel->load()) {
            child.kill();
            return ReadEnd::Cancelled;
        }
        if (left.count() <= 0) {
            child.kill();
            return ReadEnd::OutOfTime;
        }
        pollfd p{child.fd(), POLLIN, 0};
        const auto before = Clock::now();
        const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), cancel ? 100 : 1000)));
        left -= std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - before);
        if (ready < 0 && errno != EINTR) return ReadEnd::Closed;
        if (ready <= 0) continue;
        const ssize_t n = ::read(child.fd(), buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return ReadEnd::Closed;
        take(buffer.data(), std::size_t(n));
    }
}

std::string describeEnd(int status) {
    if (WIFSIGNALED(status)) return "программа чтения остановлена сигналом " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "программа чтения завершилась с кодом " + std::to_string(WEXITSTATUS(status));
    return "программа чтения завершилась аварийно";
}

}  // namespace

std::string CannotStartReader(const std::string& program, const std::system_error& e) {
    const int code = e.code().value();
    if (code == ENOENT) return "программа чтения " + program + " не найдена";
    if (code == EACCES) return "программа чтения " + program + " не может быть запущена: нет права на запуск";
    return "программа чтения " + program + " не запускается (код ошибки " + std::to_string(code) + ")";
}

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

std::string ReaderProgram(const char* name) {
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
    std::string folder = n > 0 ? std::string(self, std::size_t(n)) : std::string();
    folder.erase(folder.find_last_of('/') + 1);
    return folder + name;
}

bool EnterReaderBounds(const char* parentId, std::uint64_t addressSpaceBytes) {
    char* end = nullptr;
    const long long parent = parentId ? std::strtoll(parentId, &end, 10) : 0;
    if (!parentId || *end != '\0' || parent <= 0) return false;
    // A reader outliving the program would go on growing for nobody. The parent may have died
    // before the request was made: then our parent is no longer the one named.
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    if (::getppid() != pid_t(parent)) return false;
    // A reader that crashes on a damaged file leaves no core image behind.
    const rlimit noCore{0, 0};
    ::setrlimit(RLIMIT_CORE, &noCore);
    // The sanitizers reserve their shadow memory, terabytes of address space, when the reader starts:
    // under a cap the reader could not allocate at all.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    (void)addressSpaceBytes;
#else
    const rlimit space{rlim_t(addressSpaceBytes), rlim_t(addressSpaceBytes)};
    ::setrlimit(RLIMIT_AS, &space);
#endif
    return true;
}

namespace {

// How a child ended: how reading its output ended, and its wait status.
struct ChildRun {
    ReadEnd read;
    int status;
};

ChildRun runChild(const std::string& program, const std::vector<std::string>& arguments, bool reader,
                  const std::function<void(const char* data, std::size_t size)>& take, int waitLimitSeconds,
                  const std::atomic<bool>* cancel) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw std::system_error(errno, std::generic_category(), "pipe");
    Fd readEnd{pipeFds[0]}, writeEnd{pipeFds[1]};
    // The write end must not already be the reader's descriptor: a dup2 onto itself would leave
    // it closed on exec.
    if (writeEnd.fd == kReaderOutputFd) {
        const int moved = ::fcntl(writeEnd.fd, F_DUPFD_CLOEXEC, kReaderOutputFd + 1);
        if (moved < 0) throw std::system_error(errno, std::generic_category(), "fcntl");
        writeEnd.close();
        writeEnd.fd = moved;
    }
    // A roomier pipe than the usual 64 KB: fewer turns between writer and reader on long output
    // (only a wish: the system may refuse it).
    ::fcntl(readEnd.fd, F_SETPIPE_SZ, int(kPipeBytes));
    const pid_t pid = spawnChild(program, arguments, writeEnd.fd, reader);
    writeEnd.close();
    Child child(pid, readEnd.release());
    const ReadEnd read = readAll(child, take, waitLimitSeconds, cancel);
    child.closeFd();
    return {read, child.wait()};
}

}  // namespace

ChildEnd RunReaderProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::function<void(const char* data, std::size_t size)>& take, int waitLimitSeconds,
                          const std::atomic<bool>* cancel) {
    const auto [read, status] = runChild(program, arguments, true, take, waitLimitSeconds, cancel);
    if (read == ReadEnd::OutOfTime) return {false, "программа чтения не закончила работу за отведённое время"};
    if (read == ReadEnd::Cancelled) return {false, "чтение отменено"};
    if (WIFEXITED(status) && WEXITSTATUS(status) == 0) return {true, {}};
    return {false, describeEnd(status)};
}

ProgramEnd RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::function<void(const char* data, std::size_t size)>& take, int waitLimitSeconds,
                      const std::atomic<bool>* cancel, std::uint64_t addressSpaceBytes) {
    std::string started = program;
    std::vector<std::string> words = arguments;
    if (addressSpaceBytes > 0) {
        // posix_spawn sets no limits of the child's own: the reader program sets them, then execs.
        started = ReaderProgram(kWorkbookReaderName);
        words = {std::to_string(::getpid()), kBoundedRun, std::to_string(addressSpaceBytes), program};
        words.insert(words.end(), arguments.begin(), arguments.end());
    }
    const auto [read, status] = runChild(started, words, false, take, waitLimitSeconds, cancel);
    ProgramEnd end;
    end.outOfTime = read == ReadEnd::OutOfTime;
    end.exited = read == ReadEnd::Closed && WIFEXITED(status);
    return end;
}

int ExecBounded(const char* parentId, int argc, char** argv) {
    if (argc < 3 || std::string(argv[0]) != kBoundedRun) return 2;
    char* end = nullptr;
    const unsigned long long bytes = std::strtoull(argv[1], &end, 10);
    if (*end != '\0' || bytes == 0 || !EnterReaderBounds(parentId, bytes)) return 2;
    ::execv(argv[2], argv + 2);
    return 127;
}

}  // namespace velm
