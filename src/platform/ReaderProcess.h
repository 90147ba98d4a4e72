#pragma once
// Running a risky read - a parser library over an outside file - in a short-lived reader process,
// so that a crash, an overrun, an endless loop or a runaway allocation there costs this process
// nothing but an error.
//
// The reader is a fresh program (velm-reader, or velm-jet-reader for Jet files, installed beside
// the program), started with posix_spawn and exec: it inherits none of this process's threads,
// locks or heap, which a forked copy of a program with several threads would, and it bounds
// itself on start (EnterReaderBounds). It writes its results to descriptor kReaderOutputFd, a pipe read here.
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <system_error>
#include <vector>

namespace velm {

// How the reader ended.
struct ChildEnd {
    bool clean = false;  // it exited normally with status 0 within the time limit
    std::string reason;  // otherwise, in a few words for the user: "программа чтения остановлена сигналом 6"
};

// The descriptor the reader writes its results to; its standard output goes to the standard
// error of this process, so that whatever a library prints never mixes with the results.
constexpr int kReaderOutputFd = 3;

// The address space a reader may take: far more than the largest sheet a region needs, far less
// than a decompression bomb would grow to before the system's out-of-memory killer steps in.
constexpr std::uint64_t kReaderAddressSpaceBytes = std::uint64_t(3) << 30;

// The reader programs, installed beside the program: one for workbooks, one for Jet files. Each
// links only the libraries of its own files, which it loads and sets up at every start.
inline constexpr char kWorkbookReaderName[] = "velm-reader";
inline constexpr char kJetReaderName[] = "velm-jet-reader";

// The reader program `name` in the folder of this process's executable.
std::string ReaderProgram(const char* name = kWorkbookReaderName);

// Starts `program` with the arguments `<this process's id> arguments...` and hands the bytes it
// writes to kReaderOutputFd to `take` as they arrive, until it closes that descriptor. The reader
// may keep this process waiting for `waitLimitSeconds` in all (time spent in `take` does not
// count); then it is killed. When `take` throws, the reader is killed and reaped and the exception
// goes on. A raised `cancel` kills it within a tenth of a second ("чтение отменено").
// Throws std::system_error when no reader can be started.
ChildEnd RunReaderProcess(const std::string& program, const std::vector<std::string>& arguments,
                          const std::function<void(const char* data, std::size_t size)>& take, int waitLimitSeconds,
                          const std::atomic<bool>* cancel = nullptr);

// What the user is told when RunReaderProcess could not start `program`: a few words (UTF-8).
std::string CannotStartReader(const std::string& program, const std::system_error& e);

// The first thing a reader does, with the parent's id it was given as its first argument: it is
// killed when its parent dies (and ends at once if the parent is already gone), bounds its address
// space to `addressSpaceBytes` (not under AddressSanitizer, which reserves terabytes of shadow
// memory; there the readers' own size caps hold) and leaves no core image. False when the argument
// is not a process id or the parent is gone.
bool EnterReaderBounds(const char* parentId, std::uint64_t addressSpaceBytes = kReaderAddressSpaceBytes);

// How a program run by RunProgram ended.
struct ProgramEnd {
    bool exited = false;     // it ended by itself (whatever its status): not killed, not cancelled
    bool outOfTime = false;  // it was killed when its time ran out
};

// Starts any other `program` with `arguments` as a reader is started (posix_spawn, nothing on its
// standard input, no descriptor of this process but its output) and hands what it writes to its
// standard output and error to `take`, with the same time limit and cancel as RunReaderProcess.
// With `addressSpaceBytes` the program runs under that bound of address space, it and every
// process it starts: the workbook reader program is started, bounds itself (EnterReaderBounds) and
// becomes the program (ExecBounded).
// A program started so runs no code of this process between its start and its exec: Qt's process
// class runs its own there, in a child that shares this process's memory, which the thread
// sanitizer takes for a fork of this process and loses its records of this thread's locks.
// Throws std::system_error when the program cannot be started.
ProgramEnd RunProgram(const std::string& program, const std::vector<std::string>& arguments,
                      const std::function<void(const char* data, std::size_t size)>& take, int waitLimitSeconds,
                      const std::atomic<bool>* cancel = nullptr, std::uint64_t addressSpaceBytes = 0);

// The reader program's side of a bounded RunProgram, given its arguments after the parent's id:
// `bounded <bytes> <program> <arguments...>`. Bounds this process as a reader (the parent's id is
// `parentId`) and executes the program in its place; returns only when it cannot (2 for arguments
// that are not such, 127 when the program cannot be executed).
int ExecBounded(const char* parentId, int argc, char** argv);
inline constexpr char kBoundedRun[] = "bounded";

// Writes all the bytes to `fd`, going on after interrupts; false when the reader is gone.
bool WriteAll(int fd, const char* data, std::size_t size);

}  // namespace velm
