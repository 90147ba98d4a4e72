#include "DatabaseTarget.h"
#include "CompanionFiles.h"
#include "DatabaseCheck.h"
#include "DatabaseFileSwap.h"
#include "DbErrorText.h"
#include "DbSystemError.h"
#include "LockWait.h"
#include "platform/FileCalls.h"
#include "platform/FileErrorText.h"
#include "platform/FileRights.h"
#include "platform/FilesHeldOpen.h"
#include "platform/WorkFile.h"
#include "platform/WorkFolders.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QRegularExpression>
#include <QUrl>
#include <sqlite3.h>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::db {

namespace {

// The journals the engine keeps beside a database, named after it.
constexpr const char* kJournalSuffixes[] = {"-wal", "-shm", "-journal"};

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

bool fail(QString* error, const QString& text) {
    if (error) *error = text;
    return false;
}

// Whether `name` is a journal of a database beside it: refused whatever its size, since a
// database written there is read as that database's log or index.
bool isJournalName(const QString& name) {
    for (const char* suffix : kJournalSuffixes)
        if (name.endsWith(QLatin1String(suffix)) && QFileInfo::exists(name.chopped(int(qstrlen(suffix))))) return true;
    return false;
}

bool sameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

// Whether this process holds the file at `path` (under any name) as the journal of a database
// it has open: the open project's log or index, whatever they are called through a link. Looks
// only at the names of the process's own descriptors; opens nothing.
bool heldAsJournal(const QString& path) {
    struct stat target {};
    if (::stat(encoded(path).constData(), &target) != 0) return false;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot)) {
        struct stat held {};
        const QString link = fds.filePath(fd);
        if (::stat(encoded(link).constData(), &held) != 0 || !sameFile(held, target)) continue;
        const QString name = QFileInfo(link).symLinkTarget();
        for (const char* suffix : kJournalSuffixes)
            if (name.endsWith(QLatin1String(suffix))) return true;
    }
    return false;
}

// The program's own folder that holds a work file and what the engine keeps beside it: "<work
// file's name>.d".
constexpr const char* kOwnFolderSuffix = ".d";

// What a run puts in its own folder: the work file `work` and what the engine keeps beside it.
WorkFolderContents ownFolderContents(const QString& work) {
    QStringList own = {work};
    for (const char* suffix : kJournalSuffixes) own << work + QLatin1String(suffix);
    return {[own](const QString& name) { return own.contains(name); }, false};
}

// The same file, unchanged: a user's file looked at before the copy and right before it is replaced.
bool unchanged(const struct stat& a, const struct stat& b) {
    return sameFile(a, b) && a.st_size == b.st_size && a.st_mtim.tv_sec == b.st_mtim.tv_sec &&
           a.st_mtim.tv_nsec == b.st_mtim.tv_nsec && a.st_mode == b.st_mode;
}

// A new database under a fresh name of the program's own, in a folder of the program's own made
// for it in the folder of the name it is meant for (one file system, so that it is put there in
// one step). The folder is made new (mode 0700): nobody else can put a name in it, so the log and
// index the engine opens by name beside the work file, when its copied first page says
// write-ahead mode, are the engine's own. Nobody else knows the work file's name or has it open:
// removing it and what the engine kept beside it renames or removes nobody's database. The folder
// is locked from its creation until the work file has left it and it is gone (WorkFolders.h), so
// that another run, whatever it makes of this process's id, removes it only as a leftover.
// The work file is made with the permissions of the database it is a copy of (`rights`, see
// `CopyPermissions`), narrowed by the umask as every new file is, and with its group (`CopyGroup`):
// from its first byte it is readable and writable by nobody the source does not let read and
// write, whatever name it takes. A new database of the user's own is made as any new file is.
class WorkDatabase {
public:
    WorkDatabase(const QString& folder, const NewFileRights& rights)
        : folder_(folder), mode_(rights.mode), group_(rights.group) {}
    ~WorkDatabase() { discard(); }
    WorkDatabase(const WorkDatabase&) = delete;
    WorkDatabase& operator=(const WorkDatabase&) = delete;

    const QString& path() const { return path_; }

    bool create(QString* error) {
        const QString stem = QDir(folder_).filePath(DatabaseWorkFilePrefix() +
                                                    QString::number(QCoreApplication::applicationPid()) + QLatin1Char('-'));
        for (int attempt = 0; attempt < 64; ++attempt) {
            const QString work = stem + RandomNameText(10);
            const QString own = work + QLatin1String(kOwnFolderSuffix);
            // A name that exists already, whatever it is (a link among them), is never used.
            if (::mkdir(encoded(own).constData(), 0700) != 0) {
                if (errno == EEXIST) continue;
                return fail(error, SystemErrorReason(errno));
            }
            // One that another run locked to remove in the moment before is left to that run.
            const int dir = ::open(encoded(own).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            if (dir < 0 || !LockNewWork(dir, own)) {
                if (dir >= 0) ::close(dir);
                continue;
            }
            dir_ = dir;
            ownFolder_ = own;
            name_ = QFileInfo(work).fileName();
            const int fd =
                ::openat(dir_, encoded(name_).constData(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode_);
            if (fd < 0) return fail(error, SystemErrorReason(errno));
            int known = ::fstat(fd, &made_) == 0 ? 0 : errno;
            // The copy's group is its source's, or it has no rights for its group, before a byte is in it.
            const mode_t kept = known ? 0 : KeepGroup(fd, "", made_.st_gid, group_, made_.st_mode & 0777);
            if (!known && kept != (made_.st_mode & 0777) && ::fchmod(fd, kept) != 0) known = errno;
            // Nor does it get any later, put in place of a user's file.
            if ((kept & S_IRWXG) == 0) mode_ &= ~mode_t(S_IRWXG);
            if (!known && ::fstat(fd, &made_) != 0) known = errno;
            ::close(fd);
            if (known != 0) return fail(error, SystemErrorReason(known));
            path_ = QDir(own).filePath(name_);
            FileStepDone("work file made");
            return true;
        }
        return fail(error, SystemErrorReason(EEXIST));
    }

    // Copies the main database of `source` into the work file and runs `finish` on it; the file
    // is then closed, with nothing of the engine's left beside it, and synced.
    bool fill(sqlite3* source, const NewDatabaseStep& finish, QString* error) {
        sqlite3* db = nullptr;
        int rc = sqlite3_open_v2(encoded(path_).constData(), &db,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOFOLLOW | SQLITE_OPEN_NOMUTEX, nullptr);
        QString reason;
        if (rc == SQLITE_OK) {
            sqlite3_extended_result_codes(db, 1);
            // The connection keeps the file to itself; in write-ahead mode that also keeps the
            // log's index in memory, so no shared-memory file is made beside it. The copy into
            // the empty file needs no rollback journal on the disk (a work file that is not
            // finished is thrown away), and one there would be left beside the file once the
            // copied first page turns it to write-ahead mode.
            rc = sqlite3_exec(db, "PRAGMA locking_mode=EXCLUSIVE; PRAGMA journal_mode=MEMORY; PRAGMA synchronous=FULL;",
                              nullptr, nullptr, nullptr);
        }
        if (rc == SQLITE_OK && !engineHoldsOwnFiles(db)) reason = ChangedMeanwhileReason();
        if (rc == SQLITE_OK && reason.isEmpty()) {
            rc = BackupMainDatabase(db, source);
            // A failure of the copy's own reading is told by the source's connection.
            if (rc == SQLITE_INTERRUPT) reason = CopyStoppedReason();
            else if (rc != SQLITE_OK) reason = EngineCopyFailure(sqlite3_errcode(db) != SQLITE_OK ? db : source, rc);
        } else if (rc != SQLITE_OK) {
            reason = EngineCopyFailure(db, rc);
        }
        if (reason.isEmpty() && finish && !finish(db, &reason)) {
            // The copied first page may say write-ahead mode: the engine then opened a log beside
            // the work file by name, and refused what was put there.
            if (const QString problem = CompanionFileProblem(path_); !problem.isEmpty()) reason = problem;
            if (reason.isEmpty()) reason = QStringLiteral("база данных не записана");
        }
        // The log the engine opened by name is the one in the program's own folder.
        if (reason.isEmpty() && !engineHoldsOwnFiles(db)) reason = ChangedMeanwhileReason();
        const int closed = sqlite3_close(db);
        if (reason.isEmpty() && closed != SQLITE_OK) reason = EngineCopyFailure(nullptr, closed);
        if (!reason.isEmpty()) return fail(error, reason);
        // The last connection's close wrote the log back and removed it: the file is a whole
        // database by itself. Anything still beside it means it is not.
        for (const char* suffix : kJournalSuffixes) {
            struct stat left {};
            if (::fstatat(dir_, encoded(name_ + QLatin1String(suffix)).constData(), &left, AT_SYMLINK_NOFOLLOW) == 0)
                return fail(error, SystemErrorReason(EIO));
        }
        const int fd = ::openat(dir_, encoded(name_).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        struct stat now {};
        if (fd < 0 || ::fstat(fd, &now) != 0 || !sameFile(now, made_)) {
            if (fd >= 0) ::close(fd);
            return fail(error, SystemErrorReason(ENOENT));
        }
        const int synced = ::fsync(fd) == 0 ? 0 : errno;
        ::close(fd);
        if (synced != 0) return fail(error, SystemErrorReason(synced));
        FileStepDone("work copy written");
        return true;
    }

    // Puts the work file at `name` only while nothing is there (not even a link).
    bool putAtFreeName(const QString& name, QString* error) {
        int rc = RenameToFreeName(dir_, name_, name);
        if (rc != 0 && rc != EEXIST) {
            // A file system that cannot rename without replacing: a second name, which fails the
            // same way when the name is taken, then the work name goes.
            rc = AddSecondName(dir_, name_, name);
            if (rc == 0) ::unlinkat(dir_, encoded(name_).constData(), 0);
            // Nor second names (a FAT file system): over a claim of our own on the name.
            else if (rc != EEXIST) rc = putOverClaim(name);
        }
        if (rc != 0) return fail(error, SystemErrorReason(rc));
        return placed(name, error);
    }

    // Puts the work file at `name` in place of the user's file looked at as `seen`, only while
    // it is still that file, unchanged.
    // It keeps the permissions of that file, as an editor keeps them, as far as the source's
    // permissions let it: never wider than those.
    bool putOverUserFile(const QString& name, const struct stat& seen, QString* error) {
        (void)::fchmodat(dir_, encoded(name_).constData(), seen.st_mode & mode_, 0);
        struct stat now {};
        if (::lstat(encoded(name).constData(), &now) != 0 || !unchanged(now, seen))
            return fail(error, QStringLiteral("файл изменён другой программой во время записи"));
        if (::renameat(dir_, encoded(name_).constData(), AT_FDCWD, encoded(name).constData()) != 0)
            return fail(error, SystemErrorReason(errno));
        return placed(name, error);
    }

    void discard() {
        if (dir_ < 0) return;
        if (!name_.isEmpty()) {
            ::unlinkat(dir_, encoded(name_).constData(), 0);
            for (const char* suffix : kJournalSuffixes)
                ::unlinkat(dir_, encoded(name_ + QLatin1String(suffix)).constData(), 0);
            name_.clear();
        }
        path_.clear();
        RemoveLeftoverFolder(ownFolder_, dir_,
                             ownFolderContents(QFileInfo(ownFolder_).fileName().chopped(qstrlen(kOwnFolderSuffix))));
        ::close(dir_);
        dir_ = -1;
    }

private:
    // Whether the files the engine holds open under the work file's names (the file itself, a log
    // beside it) are those in the program's own folder. Another program may rename that folder
    // and put one of its own at its name, where the engine opens a log by name.
    bool engineHoldsOwnFiles(sqlite3* db) const {
        const char* file = sqlite3_db_filename(db, "main");
        if (!file || !*file) return false;
        std::vector<QByteArray> names = {QByteArray(file)};
        for (const char* suffix : kJournalSuffixes) names.push_back(QByteArray(file) + suffix);
        bool main = false;
        for (const auto& [index, held] : FilesOpenUnderAny(names)) {
            struct stat own {};
            const QByteArray name = encoded(name_) + (index == 0 ? "" : kJournalSuffixes[index - 1]);
            if (::fstatat(dir_, name.constData(), &own, AT_SYMLINK_NOFOLLOW) != 0 || !sameFile(own, held) ||
                (index == 0 && !sameFile(held, made_)))
                return false;
            main = main || index == 0;
        }
        return main;
    }

    // Where a rename can only replace: the free name is claimed with an empty file made new there
    // (nothing that appeared at the name meanwhile is replaced; the claim is nobody's database),
    // and the work file is renamed over the claim only while the name still holds it, empty and
    // unchanged. Returns the error number; a claim left unreplaced goes again, and only it.
    int putOverClaim(const QString& name) {
        const int fd = ::open(encoded(name).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd < 0) return errno;
        struct stat claim {};
        const int known = ::fstat(fd, &claim) == 0 ? 0 : errno;
        ::close(fd);
        if (known != 0) return known;
        FileStepDone("free name claimed");
        struct stat now {};
        if (::lstat(encoded(name).constData(), &now) != 0 || !unchanged(now, claim) || !S_ISREG(now.st_mode) ||
            now.st_size != 0)
            return EEXIST;  // somebody else's now: it stays as they left it
        if (::renameat(dir_, encoded(name_).constData(), AT_FDCWD, encoded(name).constData()) == 0) return 0;
        const int failure = errno;
        if (::lstat(encoded(name).constData(), &now) == 0 && unchanged(now, claim) && now.st_size == 0)
            ::unlink(encoded(name).constData());
        return failure;
    }

    // The work file has taken the name and left the program's folder, which goes: the copy is
    // done once the folder holding the name is synced (that also makes the folder's removal
    // last). A failed sync is told as such; the new file stands under the name and stays (the
    // old content, if any, is gone from it already).
    bool placed(const QString& name, QString* error) {
        name_.clear();
        FileStepDone("work copy moved out");
        discard();
        if (const int failure = SyncFolderOf(name)) return fail(error, UnconfirmedNameReason(failure));
        FileStepDone("work copy placed");
        return true;
    }

    QString folder_;
    mode_t mode_;
    gid_t group_;
    QString ownFolder_;  // the program's own folder in `folder_`, holding the work file
    QString name_;       // the work file's name in it, until it has left
    QString path_;
    int dir_ = -1;  // open on the program's own folder, holding its lock, from its creation to its removal
    struct stat made_ {};
};

// What a new file holding a copy of the database open on `source` is made with: the source's
// permissions and group for a copy, those of any new file of the user's for a new database.
NewFileRights rightsFor(sqlite3* source, MadeAs as) {
    if (as == MadeAs::NewFileOfUser) return {0666, gid_t(-1)};
    return {CopyPermissions(source), CopyGroup(source)};
}

bool writeWhole(sqlite3* source, const NewDatabaseStep& finish, WorkDatabase& work, QString* error) {
    return work.create(error) && work.fill(source, finish, error);
}

}  // namespace

QString DatabaseWorkFilePrefix() { return QStringLiteral(".velm-db-"); }

QString DatabaseTargetProblem(const QString& target) {
    if (target.isEmpty()) return SystemErrorReason(ENOENT);
    const QFileInfo info(target);
    if (isJournalName(info.absoluteFilePath())) return QStringLiteral("файл является журналом базы данных");
    if (info.isSymLink() && isJournalName(info.symLinkTarget())) return QStringLiteral("файл является журналом базы данных");
    if (!info.exists()) return {};
    // The open project's log and index under any name (a hard link among them). A database this
    // process holds is the engine's to refuse, on the target's own connection.
    if (heldAsJournal(target)) return QStringLiteral("файл является журналом базы данных");
    if (!info.isFile()) return QStringLiteral("это не файл");
    return {};
}

bool WriteDatabaseAtFreeName(sqlite3* source, const QString& name, QString* error) {
    if (!source) return fail(error, QStringLiteral("база данных не открыта"));
    const QString folder = QFileInfo(name).absolutePath();
    RemoveDeadDatabaseWorkFiles(folder);
    WorkDatabase work(folder, rightsFor(source, MadeAs::CopyOfSource));
    return writeWhole(source, {}, work, error) && work.putAtFreeName(name, error);
}

bool WriteDatabaseAt(sqlite3* source, const QString& target, const NewDatabaseStep& finish, QString* error, MadeAs as) {
    if (!source) return fail(error, QStringLiteral("база данных не открыта"));
    if (const QString problem = DatabaseTargetProblem(target); !problem.isEmpty()) return fail(error, problem);
    // A symbolic link the user chose stands for the file it leads to, as in an editor. It is
    // resolved here once, with the folder: from then on no link at the name is followed.
    QString name = NameInResolvedFolder(target);
    if (QFileInfo(target).isSymLink()) {
        name = QFileInfo(target).canonicalFilePath();
        if (name.isEmpty()) return fail(error, QStringLiteral("ссылка ведёт к несуществующему файлу"));
    }
    const QString folder = QFileInfo(name).absolutePath();
    // What lies beside the name is the engine's own: a database there is read with it, and a new
    // one is opened with it once it has the name.
    if (const QString problem = CompanionFileProblem(name); !problem.isEmpty()) return fail(error, problem);
    RemoveDeadDatabaseWorkFiles(folder);
    struct stat seen {};
    if (::lstat(encoded(name).constData(), &seen) != 0) {
        if (errno != ENOENT) return fail(error, SystemErrorReason(errno));
        WorkDatabase work(folder, rightsFor(source, as));
        return writeWhole(source, finish, work, error) && work.putAtFreeName(name, error);
    }
    if (!S_ISREG(seen.st_mode)) return fail(error, QStringLiteral("это не файл"));
    bool database = false;
    if (seen.st_size == 0) {
        // An empty file may be a database another program has just made and holds.
        if (HeldByAnotherConnection(name)) return fail(error, HeldDatabaseReason());
    } else if (HeldOpenByThisProcess(name)) {
        // A file this process holds is the engine's (a journal was refused above); it is never
        // opened beside the engine, since closing a descriptor of ours would drop its locks.
        database = true;
    } else {
        const int fd = ::open(encoded(name).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return fail(error, errno == ELOOP ? ChangedMeanwhileReason() : SystemErrorReason(EACCES));
        char start[16];
        const ssize_t got = ::pread(fd, start, sizeof start, 0);
        struct stat now {};
        const bool same = ::fstat(fd, &now) == 0 && sameFile(now, seen);
        ::close(fd);
        if (!same) return fail(error, ChangedMeanwhileReason());
        database = got > 0 && HasSqliteHeader(QByteArray(start, int(got)));
    }
    if (database) {
        // A database keeps its own file: the copy goes into it on the target's own connection,
        // which has opened the very file looked at here.
        const CopyTarget sameDatabase{true, [&seen](sqlite3* opened) {
                                          struct stat now {};
                                          return OpenDatabaseFile(opened, &now) && sameFile(now, seen)
                                                     ? QString()
                                                     : ChangedMeanwhileReason();
                                      }};
        if (!finish) return CopyDatabaseInto(source, name, error, sameDatabase);
        WorkDatabase work(folder, rightsFor(source, as));
        return writeWhole(source, finish, work, error) && CopyDatabaseFileInto(work.path(), name, error, sameDatabase);
    }
    WorkDatabase work(folder, rightsFor(source, as));
    return writeWhole(source, finish, work, error) && work.putOverUserFile(name, seen, error);
}

namespace {

QString shown(const QString& path) { return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)); }

// Opens the closed database file `source` read-only on `*db` and reads its first page. `alone`
// reads the file by itself, without the log and index the engine keeps beside a file in
// write-ahead mode, and without its locks.
int openClosedFile(const QString& source, bool alone, sqlite3** db) {
    const QString name =
        alone ? QStringLiteral("file:%1?immutable=1").arg(QString::fromLatin1(QUrl::toPercentEncoding(source, "/")))
              : source;
    int rc = sqlite3_open_v2(encoded(name).constData(), db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX | (alone ? SQLITE_OPEN_URI : 0), nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_extended_result_codes(*db, 1);
        WaitForLocks(*db);
        rc = sqlite3_exec(*db, "PRAGMA schema_version", nullptr, nullptr, nullptr);
    }
    return rc;
}

// Whether the engine's failure `rc` to read a file may be for want of the files it keeps beside
// one in write-ahead mode (its log and its index), which it makes there on the first read.
bool wantsFilesBeside(int rc) { return (rc & 0xff) == SQLITE_READONLY || (rc & 0xff) == SQLITE_CANTOPEN; }

}  // namespace

bool WriteDatabaseFileAt(const QString& source, const QString& target, const NewDatabaseStep& finish, QString* error,
                         MadeAs as) {
    if (!QFileInfo(source).isFile()) return fail(error, QStringLiteral("нет файла ") + source);
    sqlite3* db = nullptr;
    int rc = openClosedFile(source, false, &db);
    // A file in write-ahead mode in a folder the user may only read (the template of an
    // installation for every user): the engine cannot make its index there. With nothing in a
    // log beside it, the file holds the whole database by itself, and is read so.
    struct stat log {};
    const bool noLog = ::lstat(encoded(source + QStringLiteral("-wal")).constData(), &log) != 0
                           ? errno == ENOENT
                           : S_ISREG(log.st_mode) && log.st_size == 0;
    if (wantsFilesBeside(rc) && noLog) {
        sqlite3_close(db);
        db = nullptr;
        rc = openClosedFile(source, true, &db);
    }
    QString reason;
    const bool written = rc == SQLITE_OK ? WriteDatabaseAt(db, target, finish, &reason, as) : false;
    const QString folder = QFileInfo(source).absolutePath();
    if (rc != SQLITE_OK)
        reason =
            wantsFilesBeside(rc) && ::faccessat(AT_FDCWD, encoded(folder).constData(), W_OK, AT_EACCESS) != 0
                ? QStringLiteral("файл %1 не прочитан: ему нужны рядом файлы %2 и %3, а в папку %4 нет права записи")
                      .arg(shown(source), shown(source + QStringLiteral("-wal")),
                           shown(source + QStringLiteral("-shm")), shown(folder))
                : QStringLiteral("%1: %2").arg(shown(source), EngineCopyFailure(db, rc));
    sqlite3_close(db);
    return written || fail(error, reason);
}

int RemoveDeadDatabaseWorkFiles(const QString& folder) {
    static const QRegularExpression ours(QStringLiteral("^(\\.velm-db-[1-9][0-9]*-[A-Za-z0-9]{10})(-wal|-shm|-journal)?$"));
    static const QRegularExpression ownFolder(QStringLiteral("^(\\.velm-db-[1-9][0-9]*-[A-Za-z0-9]{10})\\.d$"));
    const QDir dir(folder);
    int removed = 0;
    // The program's own folders, each with a work file in it: locked by their run until they are gone.
    const QDir::Filters folders = QDir::Dirs | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks;
    for (const QString& name : dir.entryList({DatabaseWorkFilePrefix() + QLatin1Char('*')}, folders)) {
        const QRegularExpressionMatch m = ownFolder.match(name);
        if (!m.hasMatch() || !IsLeftoverWorkName(m.captured(1), DatabaseWorkFilePrefix())) continue;
        const int lock = TakeLeftover(dir.filePath(name), true);
        if (lock < 0) continue;
        removed += RemoveLeftoverFolder(dir.filePath(name), lock, ownFolderContents(m.captured(1)));
        ::close(lock);
    }
    // The work files an earlier version made beside the name, with what the engine kept beside each.
    QMap<QString, QStringList> leftovers;
    const QDir::Filters filters = QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot;
    for (const QString& name : dir.entryList({DatabaseWorkFilePrefix() + QLatin1Char('*')}, filters)) {
        const QRegularExpressionMatch m = ours.match(name);
        if (!m.hasMatch() || !IsLeftoverWorkName(m.captured(1), DatabaseWorkFilePrefix())) continue;
        struct stat s {};
        if (::lstat(encoded(dir.filePath(name)).constData(), &s) != 0 || !S_ISREG(s.st_mode)) continue;
        leftovers[m.captured(1)] << name;
    }
    for (auto it = leftovers.cbegin(); it != leftovers.cend(); ++it) {
        const QString base = dir.filePath(it.key());
        // A run that still makes it holds its lock (wherever that run's process id means
        // something); an older run that does not lock holds the engine's lock while it writes.
        // What the engine kept beside a work file that is gone is nobody's.
        int lock = -1;
        if (it.value().contains(it.key()) && (lock = TakeLeftover(base, false)) < 0) continue;
        if (!HeldByAnotherConnection(base)) {
            for (const QString& name : it.value())
                if (::unlink(encoded(dir.filePath(name)).constData()) == 0) ++removed;
        }
        if (lock >= 0) ::close(lock);
    }
    return removed;
}

}  // namespace velm::db
