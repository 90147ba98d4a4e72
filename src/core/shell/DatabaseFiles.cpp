#include "DatabaseFiles.h"
#include "platform/db/Connection.h"
#include "platform/FileErrorText.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DbErrorText.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

namespace velm {

namespace {
QString scratchFor(const QString& target) { return target + QStringLiteral(".part"); }

// VACUUM INTO writes a compact, consistent snapshot of everything committed, into a file that
// is not there. A failed one leaves neither the file nor the journal the engine kept while
// writing it.
bool vacuumInto(const db::Connection& c, const QString& file, QString* error) {
    if (QFileInfo::exists(file) && !QFile::remove(file)) {
        if (error) *error = QStringLiteral("не удалось удалить временный файл: ") + SystemErrorReason(errno);
        return false;
    }
    try {
        c.exec(QStringLiteral("VACUUM INTO ?1"), {file});
    } catch (const std::exception& e) {
        RemoveDatabaseFile(file);
        if (error) *error = db::CopyFailureReason(e);
        return false;
    }
    return true;
}

// Copies a closed file's bytes into a new file; 0, or the system's error number of the step
// that failed (a full disk shows only when the bytes are written).
int copyContent(const QString& from, const QString& to) {
    const int in = ::open(QFile::encodeName(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in < 0) return errno;
    const int out = ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (out < 0) {
        const int failure = errno;
        ::close(in);
        return failure;
    }
    int failure = 0;
    char buffer[1 << 16];
    for (;;) {
        const ssize_t got = ::read(in, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) failure = errno;
            break;
        }
        for (ssize_t done = 0; done < got && !failure;) {
            const ssize_t put = ::write(out, buffer + done, size_t(got - done));
            if (put < 0 && errno == EINTR) continue;
            if (put < 0) failure = errno;
            else done += put;
        }
        if (failure) break;
    }
    ::close(in);
    if (::close(out) != 0 && !failure) failure = errno;
    return failure;
}

// Found before the copy is written, so that the user is not kept waiting for a refusal; the
// replacement itself asks again right before the rename.
bool refuseHeldTarget(const QString& target, QString* error) {
    if (!db::HeldByAnotherConnection(target)) return false;
    if (error) *error = db::HeldDatabaseReason();
    return true;
}
}  // namespace

void RemoveDatabaseFile(const QString& path) {
    QFile::remove(path);
    db::RemoveSidecars(path);
}

bool SameFile(const QString& a, const QString& b) {
    const QString ca = QFileInfo(a).canonicalFilePath();
    return !ca.isEmpty() && ca == QFileInfo(b).canonicalFilePath();
}

bool CopyDatabaseFile(const QString& from, const QString& to, QString* error) {
    if (!QFileInfo(from).isFile()) {
        if (error) *error = QStringLiteral("нет файла ") + from;
        return false;
    }
    if (SameFile(from, to)) {
        if (error) *error = QStringLiteral("файл копируется сам в себя");
        return false;
    }
    if (refuseHeldTarget(to, error)) return false;
    const QString scratch = scratchFor(to);
    QFile::remove(scratch);
    if (const int failure = copyContent(from, scratch)) {
        QFile::remove(scratch);
        if (error) *error = SystemErrorReason(failure);
        return false;
    }
    db::FileStepDone("copy written");
    QFile(scratch).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
    return db::ReplaceWithScratch(scratch, to, error);
}

bool SaveDatabaseCopy(const db::Connection& c, const QString& to, QString* error) {
    if (!c.isOpen()) {
        if (error) *error = QStringLiteral("база данных не открыта");
        return false;
    }
    if (SameFile(c.path(), to)) {
        if (error) *error = QStringLiteral("файл копируется сам в себя");
        return false;
    }
    // Replacing a file another program has open would delete its log, and with it every change
    // it has not yet written into the file itself.
    if (refuseHeldTarget(to, error)) return false;
    const QString scratch = scratchFor(to);
    if (!vacuumInto(c, scratch, error)) return false;
    db::FileStepDone("copy written");
    return db::ReplaceWithScratch(scratch, to, error);
}

bool CompactDatabase(db::Connection& c, QString* error) {
    if (!c.isOpen()) {
        if (error) *error = QStringLiteral("база данных не открыта");
        return false;
    }
    const QString path = c.path();
    const QString scratch = CompactScratchName(path);
    const QString backup = CompactBackupName(path);
    // What an earlier compaction that was stopped left goes first; the scratch file is then held
    // until the end, so that another program opening the project meanwhile leaves it alone.
    RecoverInterruptedCompaction(path);
    const CompactionClaim claim(path);
    if (!claim.held()) {
        if (error) *error = claim.busy() ? db::HeldDatabaseReason() : SystemErrorReason(claim.error());
        return false;
    }
    // The program's own connection lets go, and the project is then claimed from every other
    // connection from before the copy is read until the copy has replaced it: whatever another
    // program wrote in between would otherwise be in the old file only, and lost with it.
    c.close();
    db::FileStepDone("database closed");
    // A refusal leaves the project open under its own name, as it was given.
    const auto failed = [&c, &path] {
        try {
            c.open(path);
        } catch (const std::exception&) {
        }
        return false;
    };
    {
        const db::DatabaseClaim project(path, true);
        if (!project.claimed()) {
            if (error) *error = project.held() ? db::HeldDatabaseReason() : QStringLiteral("файл проекта не удаётся открыть");
            return failed();
        }
        db::FileStepDone("project claimed");
        try {
            project.vacuumInto(scratch);
        } catch (const std::exception& e) {
            RemoveDatabaseFile(scratch);
            if (error) *error = db::CopyFailureReason(e);
            return failed();
        }
        db::FileStepDone("compacted copy written");
        if (!db::KeepBackup(path, backup, error)) {
            QFile::remove(scratch);
            return failed();
        }
        if (db::ReplaceClaimedWithScratch(scratch, path, error)) return true;
    }
    // The project stays as it was: the backup just made is only another name of it.
    RemoveBackupThatIsTheProject(path);
    return failed();
}

}  // namespace velm
