/*
 * Writes the library's diagnostics as plain files named after the caller's log name. Format builds
 * each message in a fixed 512-byte buffer. LogLine appends the message as one line to
 * "<logname>log" and rotates that file once it grows past 8 MB. WriteRefusalDump writes the staged
 * Workspace arrays of a refused problem to "ERR_in_RezGet" in the log's folder. The functions
 * share no state, and each call opens and closes its own file.
 */
#include "RezLog.h"

#include "RezWorkspace.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace dud3 {

// The size is checked before each append, so the file can pass this limit by up to one line before
// it rotates.
constexpr off_t kLogSizeLimit = 8 * 1024 * 1024;

std::string Format(const char* fmt, ...) {
    char buffer[512];
    va_list args;
    va_start(args, fmt);
    const int n = std::vsnprintf(buffer, sizeof buffer, fmt, args);
    va_end(args);
    // A negative result is an encoding error. Longer results are cut to 511 characters, so a
    // 600-character message keeps its first 511.
    if (n < 0) return {};
    return std::string(buffer, std::min<size_t>(size_t(n), sizeof buffer - 1));
}

std::string LogPathOf(const char* logname) {
    // No separator is added: "runs/a" gives "runs/alog", and a null name gives "testlog".
    return std::string(logname ? logname : "test") + "log";
}

void LogLine(const char* logname, const char* caption, const std::string& text) {
    std::string line = std::string(caption) + ": " + text;
    while (!line.empty() && (line.back() == '\n' || line.back() == ' ')) line.pop_back();
    // Trailing newlines and spaces were stripped above, so each call writes exactly one
    // newline-terminated line.
    line += '\n';
    const std::string path = LogPathOf(logname);
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (fd < 0) return;
    // The log is appended to by every call of every run; past its size limit it moves to
    // "<name>.1" (replacing the previous one) and starts anew.
    struct stat status {};
    if (::fstat(fd, &status) == 0 && status.st_size > kLogSizeLimit) {
        ::close(fd);
        ::rename(path.c_str(), (path + ".1").c_str());
        fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (fd < 0) return;
    }
    [[maybe_unused]] const ssize_t written = ::write(fd, line.data(), line.size());
    ::close(fd);
}

// Keeps the trailing slash so a file name can be appended: "a/b/run" gives "a/b/", and a name
// without a slash gives an empty prefix, meaning the current folder.
static std::string FolderOf(const char* logname) {
    const char* name = logname ? logname : "test";
    const char* slash = std::strrchr(name, '/');
    if (!slash) return {};
    return std::string(name, size_t(slash - name) + 1);
}

std::string WriteRefusalDump(const char* logname, const Workspace& ws, int numcols, int numrows) {
    const std::string folder = FolderOf(logname);
    const std::string target = folder + "ERR_in_RezGet";
    // The process and thread ids make the temporary name distinct for each writer, so concurrent
    // dumps do not collide on O_EXCL.
    const std::string temporary =
        target + Format(".%ld.%ld", long(::getpid()), long(::syscall(SYS_gettid)));
    // Created new, never through a name someone else made there (a link planted at the name).
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    // Fails when the name already exists or is a link, and the caller then gets an empty path.
    if (fd < 0) return {};
    FILE* f = ::fdopen(fd, "w");
    if (!f) {
        ::close(fd);
        std::remove(temporary.c_str());
        return {};
    }
    std::fprintf(f, " nz = %d nz1 %d \n", 0, 0);
    for (int j = 0; j < numcols; ++j) {
        std::fprintf(f, " j %d matbeg  %d matcnt %d c %14.5f\n", j, ws.matbeg[j], ws.matcnt[j],
                     ws.obj[j]);
        // The positions of column j run from matbeg[j] up to matbeg[j + 1], so matbeg must hold
        // numcols + 1 entries; values are read at k + 1, following the Workspace layout.
        for (int k = ws.matbeg[j]; k < ws.matbeg[j + 1]; ++k)
            std::fprintf(f, " matval %14.5f matind %lld j1 %d \n", ws.matval[k + 1], ws.matind(k), k);
    }
    for (int i = 0; i < numrows; ++i) std::fprintf(f, "rhs sense %14.5f %c \n", ws.rhs[i], ws.sense[i]);
    // The data are flushed and synced before the rename, so the renamed file holds the complete
    // dump.
    const bool ok = std::fflush(f) == 0 && !std::ferror(f) && ::fsync(fd) == 0;
    const bool closed = std::fclose(f) == 0;
    // On any failure the temporary file is removed and no path is returned; a successful rename
    // replaces an earlier dump at the target.
    if (!ok || !closed || std::rename(temporary.c_str(), target.c_str()) != 0) {
        std::remove(temporary.c_str());
        return {};
    }
    return target;
}

}  // namespace dud3
