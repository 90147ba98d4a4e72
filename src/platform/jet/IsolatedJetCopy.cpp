#include "IsolatedJetCopy.h"
#include "JetDatabase.h"
#include "JetError.h"
#include "SqliteTableCopy.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <chrono>
#include <cstring>
#include <csignal>
#include <poll.h>
#include <sys/wait.h>
#include <vector>
#include <unistd.h>

namespace velm::jet {

namespace {

// The child's one-line report through the pipe: a kind letter, then the message.
constexpr char kCopied = 'C';
constexpr char kRefused = 'R';        // readable, but not what was asked for
constexpr char kDamaged = 'D';

void writeAll(int fd, const std::string& text) {
    const char* p = text.data();
    size_t left = text.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, p, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        p += n;
        left -= size_t(n);
    }
}

// Reads the Jet file into an in-memory database; returns the report for the parent: the
// database's serialised image after kCopied, or the reason after one of the other kinds.
std::string copyToImage(const QString& path, const QStringList& tables) {
    try {
        JetDatabase jet(path);
        for (const QString& t : tables)
            if (!jet.hasTable(t)) return kRefused + ("no table \"" + t.toStdString() + "\" in " + path.toStdString());
        db::Connection out(QString(), db::Connection::Mode::Memory);
        db::Transaction tx(out);
        for (const QString& t : tables)
            if (jet.copyTable(t, out, t) == 0)
                return kRefused + ("table \"" + t.toStdString() + "\" of " + path.toStdString() + " holds no rows");
        tx.commit();
        sqlite3_int64 size = 0;
        unsigned char* image = sqlite3_serialize(out.handle(), "main", &size, 0);
        if (!image) return kDamaged + std::string("out of memory");
        std::string report(1, kCopied);
        report.append(reinterpret_cast<const char*>(image), size_t(size));
        sqlite3_free(image);
        return report;
    } catch (const std::exception& e) {
        // The file has a Jet header: whatever stops the reader is damage.
        return kDamaged + std::string(e.what());
    } catch (...) {
        return std::string(1, kDamaged);
    }
}

// Makes the image the content of the schema `schema` of `dst` (SQLite then owns the buffer).
void takeImage(db::Connection& dst, const char* schema, const std::string& report) {
    const size_t size = report.size() - 1;
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(size));
    if (!buffer) throw std::bad_alloc();
    std::memcpy(buffer, report.data() + 1, size);
    const int rc = sqlite3_deserialize(dst.handle(), schema, buffer, sqlite3_int64(size), sqlite3_int64(size),
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) throw db::DbError("cannot take over the copy of the Jet file", rc);
}

// Runs in the child. Never returns.
[[noreturn]] void copyInChild(int report, const QString& path, const QStringList& tables) {
    writeAll(report, copyToImage(path, tables));
    ::close(report);
    // No destructors, no exit handlers: they belong to the parent's objects.
    ::_exit(0);
}

// Reads the child's report until it closes the pipe, the time limit passes or it dies.
std::string readReport(int fd, pid_t child, bool& timedOut) {
    std::string report;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kJetReaderTimeLimitSeconds);
    static constexpr size_t kChunk = 1 << 16;
    std::vector<char> buffer(kChunk);
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            ::kill(child, SIGKILL);
            return report;
        }
        pollfd p{fd, POLLIN, 0};
        const int ready = ::poll(&p, 1, int(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return report;
        if (ready <= 0) continue;
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return report;
        report.append(buffer.data(), size_t(n));
    }
}

std::string describeEnd(int status, bool timedOut) {
    if (timedOut) return "the reader did not finish in time";
    if (WIFSIGNALED(status)) return "the reader stopped on signal " + std::to_string(WTERMSIG(status));
    if (WIFEXITED(status)) return "the reader ended with status " + std::to_string(WEXITSTATUS(status));
    return "the reader ended abnormally";
}

}  // namespace

void CopyJetTablesIsolated(const QString& path, const QStringList& tables, db::Connection& dst) {
    int pipeFds[2];
    if (::pipe2(pipeFds, O_CLOEXEC) != 0) throw JetError("cannot start the reader of " + path.toStdString());
    const pid_t child = ::fork();
    if (child < 0) {
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        throw JetError("cannot start the reader of " + path.toStdString());
    }
    if (child == 0) {
        ::close(pipeFds[0]);
        copyInChild(pipeFds[1], path, tables);
    }
    ::close(pipeFds[1]);
    bool timedOut = false;
    const std::string report = readReport(pipeFds[0], child, timedOut);
    ::close(pipeFds[0]);
    int status = 0;
    while (::waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }

    const bool finished = !timedOut && WIFEXITED(status) && WEXITSTATUS(status) == 0 && !report.empty();
    if (!finished) throw JetFileDamaged(path.toStdString() + ": " + describeEnd(status, timedOut));
    if (report[0] == kRefused) throw JetError(report.substr(1));
    if (report[0] != kCopied) throw JetFileDamaged(path.toStdString() + ": " + report.substr(1));

    // An empty in-memory database - the usual reader of these files - simply becomes the copy.
    if (dst.path().isEmpty() && dst.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master")).toLongLong() == 0 &&
        !dst.inTransaction()) {
        takeImage(dst, "main", report);
        return;
    }
    const QString schema = QStringLiteral("jet_copy");
    dst.exec(QStringLiteral("ATTACH ':memory:' AS jet_copy"));
    try {
        takeImage(dst, "jet_copy", report);
    } catch (...) {
        dst.exec(QStringLiteral("DETACH jet_copy"));
        throw;
    }
    try {
        db::Transaction tx(dst);
        for (const QString& t : tables) CopyAttachedTable(schema, t, dst);
        tx.commit();
    } catch (...) {
        dst.exec(QStringLiteral("DETACH jet_copy"));
        throw;
    }
    dst.exec(QStringLiteral("DETACH jet_copy"));
}

}  // namespace velm::jet
