#include "DatabaseFileSwap.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <fcntl.h>
#include <unistd.h>

namespace velm::db {

namespace {

FileStepHook& stepHook() {
    static FileStepHook hook;
    return hook;
}

bool syncDescriptorOf(const QString& path, int flags) {
    const int fd = ::open(QFile::encodeName(path).constData(), flags | O_CLOEXEC);
    if (fd < 0) return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

const char* const kSidecars[] = {"-wal", "-shm", "-journal"};

// rename(2): replaces `to` in one step, or leaves both names as they were.
bool renameOver(const QString& from, const QString& to) {
    return ::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

}  // namespace

FileStepHook SetFileStepHook(FileStepHook hook) {
    FileStepHook previous = std::move(stepHook());
    stepHook() = std::move(hook);
    return previous;
}

void FileStepDone(const char* step) {
    if (stepHook()) stepHook()(step);
}

bool SyncFile(const QString& path) { return syncDescriptorOf(path, O_RDONLY); }

bool SyncFolderOf(const QString& path) {
    return syncDescriptorOf(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
}

void RemoveSidecars(const QString& databasePath) {
    for (const char* suffix : kSidecars) QFile::remove(databasePath + QLatin1String(suffix));
}

bool HasLiveJournal(const QString& databasePath) {
    return QFileInfo(databasePath + QStringLiteral("-wal")).size() > 0 ||
           QFileInfo(databasePath + QStringLiteral("-journal")).size() > 0;
}

bool ReplaceWithScratch(const QString& scratch, const QString& target, QString* error) {
    if (!SyncFile(scratch)) {
        QFile::remove(scratch);
        return fail(error, QStringLiteral("не удалось записать файл ") + scratch);
    }
    FileStepDone("scratch synced");
    RemoveSidecars(target);
    FileStepDone("target journals removed");
    if (!renameOver(scratch, target)) {
        QFile::remove(scratch);
        return fail(error, QStringLiteral("не удалось переименовать файл ") + scratch);
    }
    FileStepDone("renamed over the target");
    SyncFolderOf(target);
    FileStepDone("folder synced");
    return true;
}

bool KeepBackup(const QString& path, const QString& backup, QString* error) {
    const QString fresh = backup + QStringLiteral(".new");
    QFile::remove(fresh);
    if (::link(QFile::encodeName(path).constData(), QFile::encodeName(fresh).constData()) != 0) {
        if (!QFile::copy(path, fresh) || !SyncFile(fresh)) {
            QFile::remove(fresh);
            return fail(error, QStringLiteral("не удалось сохранить резервную копию ") + backup);
        }
    }
    FileStepDone("backup written");
    if (!renameOver(fresh, backup)) {
        QFile::remove(fresh);
        return fail(error, QStringLiteral("не удалось сохранить резервную копию ") + backup);
    }
    FileStepDone("backup in place");
    SyncFolderOf(backup);
    return true;
}

}  // namespace velm::db
