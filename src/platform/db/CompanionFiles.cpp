#include "CompanionFiles.h"
#include "platform/FileRights.h"
#include "platform/FilesHeldOpen.h"
#include <QDir>
#include <QFile>
#include <sqlite3.h>
#include <algorithm>
#include <cerrno>
#include <array>
#include <optional>
#include <cstring>
#include <string>
#include <vector>
#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace velm::db {

namespace {

// The files the engine keeps beside a database, in the order of their suffixes.
enum class Companion { Journal, Log, Index };
constexpr const char* kCompanionSuffixes[] = {"-journal", "-wal", "-shm"};

// The bytes that end a rollback journal whose last part names a super-journal.
constexpr std::array<unsigned char, 8> kJournalMagic = {0xd9, 0xd5, 0x05, 0xf9, 0x20, 0xa1, 0x63, 0xd7};
// The longest name the engine reads there (the system layer's longest path).
constexpr quint32 kLongestSuperName = 512;

QString shown(const QString& path) { return QStringLiteral("\"%1\"").arg(QDir::toNativeSeparators(path)); }

QString besideDatabase(const QString& name) { return QStringLiteral("рядом с базой данных находится %1").arg(shown(name)); }

// Whether the user `uid` may write the database at `database` anyway, so that a journal or log
// he made beside it changes nothing he could not change himself (FileRights.h): the engine rolls
// every journal back into the database and plays every valid frame of a log into it, whoever
// made them. Nobody else may write a database that is not there.
bool mayWriteAnyway(uid_t uid, const QByteArray& database) {
    struct stat file {};
    if (database.isEmpty() || ::stat(database.constData(), &file) != 0 || !S_ISREG(file.st_mode)) return false;
    return UserMay(uid, database, W_OK);
}

// Why the file the system sees as `file` is not the engine's own `kind` of file at `name`, beside
// the database at `database`. A file another user made is taken only from one who may write the
// database anyway. The refusal says what the user can do.
QString fileProblem(const QString& name, const struct stat& file, Companion kind, const QByteArray& database) {
    if (S_ISLNK(file.st_mode)) return besideDatabase(name) + QStringLiteral(" — символическая ссылка на другой файл");
    if (!S_ISREG(file.st_mode)) return besideDatabase(name) + QStringLiteral(", и это не файл");
    if (file.st_nlink > 1)
        return besideDatabase(name) + QStringLiteral(", у которого есть и другие имена (жёсткая ссылка на другой файл)");
    if (file.st_uid != ::geteuid() && !mayWriteAnyway(file.st_uid, database)) {
        const QString what = kind == Companion::Journal ? QStringLiteral("журнал")
                             : kind == Companion::Log   ? QStringLiteral("журнал изменений")
                                                      : QStringLiteral("индекс журнала изменений");
        return besideDatabase(name) + QStringLiteral(" — %1, ").arg(what) + MadeByOneWhoMayNotWrite(file.st_uid);
    }
    return {};
}

// The database beside which the engine keeps the file `name` of the kind `kind`; empty when the
// name is no such file's.
QByteArray databaseOf(const QByteArray& name, Companion kind) {
    const char* suffix = kCompanionSuffixes[int(kind)];
    return name.endsWith(suffix) ? name.chopped(int(std::strlen(suffix))) : QByteArray();
}

quint32 bigEndian32(const unsigned char* p) { return quint32(p[0]) << 24 | quint32(p[1]) << 16 | quint32(p[2]) << 8 | p[3]; }

// The super-journal the rollback journal open on `fd` names at its end, as the engine reads it
// there before it rolls the journal back; empty when it names none.
QByteArray superJournalNamed(int fd, qint64 size) {
    unsigned char tail[16];
    if (size < qint64(sizeof tail) || ::pread(fd, tail, sizeof tail, size - qint64(sizeof tail)) != qint64(sizeof tail))
        return {};
    const quint32 length = bigEndian32(tail);
    const quint32 sum = bigEndian32(tail + 4);
    if (std::memcmp(tail + 8, kJournalMagic.data(), kJournalMagic.size()) != 0 || length == 0 ||
        length > kLongestSuperName || qint64(length) > size - qint64(sizeof tail))
        return {};
    QByteArray name(int(length), '\0');
    if (::pread(fd, name.data(), length, size - qint64(sizeof tail) - length) != qint64(length)) return {};
    // Summed as the engine sums it: each byte as a `char` of this machine.
    quint32 check = 0;
    for (const char c : name) check += quint32(int(c));
    return check == sum ? name : QByteArray();
}

// The rollback journal at `name`, looked at on one descriptor that follows no link and does not
// wait for a fifo's writer.
QString journalProblem(const QString& name) {
    const int fd = ::open(QFile::encodeName(name).constData(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {};  // gone meanwhile, or unreadable: the engine says why when it meets it
    struct stat file {};
    QString problem;
    if (::fstat(fd, &file) == 0)
        problem = fileProblem(name, file, Companion::Journal, databaseOf(QFile::encodeName(name), Companion::Journal));
    if (problem.isEmpty() && S_ISREG(file.st_mode)) {
        const QByteArray super = superJournalNamed(fd, file.st_size);
        if (!super.isEmpty())
            problem = besideDatabase(name) +
                      QStringLiteral(" — журнал, созданный не этой программой (он ссылается на файл %1)")
                          .arg(shown(QFile::decodeName(super.constData())));
    }
    // A journal holds no lock of the engine's: closing this descriptor drops none.
    ::close(fd);
    return problem;
}

// The engine's file layer under the program: the system's own, with the refusals told in
// CompanionFiles.h. Its files are the system layer's files themselves (no layer of its own
// around each read or write).
sqlite3_vfs* systemLayer = nullptr;
sqlite3_vfs guardedLayer;

bool endsWith(const char* name, const char* suffix) {
    const size_t length = std::strlen(name), tail = std::strlen(suffix);
    return length >= tail && std::memcmp(name + length - tail, suffix, tail) == 0;
}

// The start of the system layer's record of a file it has open, up to what the program looks
// at, and of its record of a log's index (the system layer's own layout, which the program does
// not otherwise rely on). Taken only as a hint: a field counts once the system confirms it (the
// layer is the system's, the names are the very ones, the descriptor's file is the file at that
// name); on any doubt every descriptor of the process is looked at instead.
struct SharedIndexNode {
    void* locks;
    void* mutex;
    const char* name;
    int descriptor;
};
struct SharedIndexLink {
    const SharedIndexNode* node;
};
struct SystemFileHead {
    const sqlite3_io_methods* methods;
    sqlite3_vfs* layer;
    void* locks;
    int descriptor;
    unsigned char lockLevel;
    unsigned short flags;
    int lastErrno;
    void* lockingContext;
    void* unusedDescriptor;
    const char* path;
    const SharedIndexLink* index;
};

// The file open on `descriptor` when it is the very file lying at `name` now (a link there is
// not followed: the file looked at is the one at the name itself).
std::optional<struct stat> fileOpenedAs(int descriptor, const char* name) {
    if (descriptor < 0) return std::nullopt;
    struct stat file {}, lying {};
    if (::fstat(descriptor, &file) != 0 || ::lstat(name, &lying) != 0 || file.st_dev != lying.st_dev ||
        file.st_ino != lying.st_ino)
        return std::nullopt;
    return file;
}

// The system layer's record of `file`, when it is one (a layer a test puts over the engine keeps
// records of its own).
const SystemFileHead* systemRecord(const sqlite3_file* file) {
    if (!file || !file->pMethods || !systemLayer) return nullptr;
    const auto* head = reinterpret_cast<const SystemFileHead*>(file);
    return head->layer == systemLayer ? head : nullptr;
}

// Whether every descriptor of this process opened under `name` is the engine's own file there.
// The engine opens a journal under the database's full name with the suffix, as the system keeps
// it for the descriptor; none found (the name renamed or removed meanwhile) is no such file.
bool openedAsOwn(const sqlite3_file* file, const char* name, Companion kind) {
    const QByteArray database = databaseOf(name, kind);
    if (const SystemFileHead* head = systemRecord(file))
        if (const auto own = fileOpenedAs(head->descriptor, name))
            return fileProblem(QString(), *own, kind, database).isEmpty();
    const auto held = FilesOpenUnderAny({QByteArray(name)});
    if (held.empty()) return false;
    for (const auto& [index, file] : held)
        if (!fileProblem(QString(), file, kind, database).isEmpty()) return false;
    return true;
}

// The files the connection `db` has open beside its main database at `names` (its rollback
// journal, log and log's index, in that order), each with the index of its name, found through
// the engine's own records of them; none when a record cannot be confirmed.
std::optional<std::vector<std::pair<size_t, struct stat>>> openBesideByRecord(sqlite3* db, const char* databaseName,
                                                                             const std::vector<QByteArray>& names) {
    sqlite3_file* main = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_FILE_POINTER, &main) != SQLITE_OK) return std::nullopt;
    const SystemFileHead* head = systemRecord(main);
    if (!head || !head->path || std::strcmp(head->path, databaseName) != 0) return std::nullopt;
    std::vector<std::pair<size_t, struct stat>> files;
    sqlite3_file* journal = nullptr;
    if (sqlite3_file_control(db, "main", SQLITE_FCNTL_JOURNAL_POINTER, &journal) != SQLITE_OK) return std::nullopt;
    if (journal && journal->pMethods) {
        const SystemFileHead* record = systemRecord(journal);
        if (!record || !record->path) return std::nullopt;
        const size_t at = names[0] == record->path ? 0 : names[1] == record->path ? 1 : names.size();
        if (at == names.size()) return std::nullopt;
        const auto file = fileOpenedAs(record->descriptor, record->path);
        if (!file) return std::nullopt;
        files.emplace_back(at, *file);
    }
    if (head->index) {
        const SharedIndexNode* node = head->index->node;
        if (!node || !node->name || names[2] != node->name) return std::nullopt;
        const auto file = fileOpenedAs(node->descriptor, node->name);
        if (!file) return std::nullopt;
        files.emplace_back(2, *file);
    }
    return files;
}

// Whether what lies at `name` (not followed) may be opened as the engine's own file.
bool lyingAsOwn(const QByteArray& name, Companion kind) {
    struct stat seen {};
    return ::lstat(name.constData(), &seen) != 0 || fileProblem(QString(), seen, kind, databaseOf(name, kind)).isEmpty();
}

// A journal or log the engine has just opened beside a database keeps the database's group, as
// every copy of the database does (KeepGroup): in a folder that gives its new files another group,
// the file the engine made for this user would give that group the database's changes.
void keepDatabasesGroup(const sqlite3_file* file, const char* name, Companion kind) {
    const SystemFileHead* head = systemRecord(file);
    if (!head) return;
    const auto own = fileOpenedAs(head->descriptor, name);
    struct stat database {};
    if (!own || own->st_uid != ::geteuid() || ::stat(databaseOf(name, kind).constData(), &database) != 0) return;
    const mode_t mode = own->st_mode & 0777;
    const mode_t kept = KeepGroup(head->descriptor, "", own->st_gid, database.st_gid, mode);
    if (kept != mode) (void)::fchmod(head->descriptor, kept);
}

int guardedOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* file, int flags, int* outFlags) {
    file->pMethods = nullptr;
    // The program commits one database at a time and never writes a super-journal; the engine
    // opens one only to delete it after rolling back a journal that names it.
    if (flags & SQLITE_OPEN_SUPER_JOURNAL) return SQLITE_CANTOPEN;
    const bool journal = (flags & SQLITE_OPEN_MAIN_JOURNAL) != 0;
    const bool log = (flags & SQLITE_OPEN_WAL) != 0;
    if (!name || !(journal || log)) return systemLayer->xOpen(systemLayer, name, file, flags, outFlags);
    // What the file itself could not be is not even opened: a fifo would hold the open until
    // somebody writes into it, and the system layer, run by root, gives a journal or log it opens
    // (and whatever file has that second name) to the database's owner. The log's index is opened
    // by the system layer when the log is first read, and written at once: what lies there is
    // looked at with the log.
    const Companion kind = journal ? Companion::Journal : Companion::Log;
    if (!lyingAsOwn(name, kind)) return SQLITE_CANTOPEN;
    if (log && endsWith(name, "-wal")) {
        QByteArray index(name);
        index.chop(4);
        if (!lyingAsOwn(index + "-shm", Companion::Index)) return SQLITE_CANTOPEN;
    }
    const int rc = systemLayer->xOpen(systemLayer, name, file, flags, outFlags);
    // The file opened, before the engine reads or writes it: another name put there meanwhile
    // is never used.
    if (rc != SQLITE_OK) return rc;
    if (openedAsOwn(file, name, kind)) {
        keepDatabasesGroup(file, name, kind);
        return rc;
    }
    if (file->pMethods) file->pMethods->xClose(file);
    file->pMethods = nullptr;
    return SQLITE_CANTOPEN;
}

// The engine deletes a rollback journal when its transaction ends and a log when its last
// connection closes; any other name it would delete came from a journal's content.
int guardedDelete(sqlite3_vfs*, const char* name, int syncFolder) {
    if (!name || !(endsWith(name, "-journal") || endsWith(name, "-wal"))) return SQLITE_IOERR_DELETE;
    return systemLayer->xDelete(systemLayer, name, syncFolder);
}

}  // namespace

QString MadeByOneWhoMayNotWrite(uid_t uid, bool read) {
    const QString name = UserName(uid);
    return QStringLiteral(
               "созданный другим пользователем (%1), у которого нет права %2 проекта; удалите этот файл "
               "или попросите об этом пользователя %1")
        .arg(name, read ? QStringLiteral("на чтение и запись") : QStringLiteral("на запись"));
}

void PrepareEngine() {
    static const bool prepared = [] {
        // Accepted only before the engine starts; should something have started it earlier, it
        // refuses (SQLITE_MISUSE) and simply keeps its statistics.
        sqlite3_config(SQLITE_CONFIG_MEMSTATUS, 0);
        systemLayer = sqlite3_vfs_find(nullptr);
        if (!systemLayer) return false;
        guardedLayer = *systemLayer;
        guardedLayer.pNext = nullptr;
        guardedLayer.zName = "velm-guarded";
        guardedLayer.xOpen = &guardedOpen;
        guardedLayer.xDelete = &guardedDelete;
        return sqlite3_vfs_register(&guardedLayer, 1) == SQLITE_OK;
    }();
    (void)prepared;
}

namespace {
// In place from the start of the process, before any layer a test puts over it for a while.
[[maybe_unused]] const bool kPreparedAtStart = (PrepareEngine(), true);
}  // namespace

QString CompanionFileProblem(const QString& databasePath) {
    const QByteArray database = QFile::encodeName(databasePath);
    for (const Companion kind : {Companion::Journal, Companion::Log, Companion::Index}) {
        const QString name = databasePath + QLatin1String(kCompanionSuffixes[int(kind)]);
        struct stat seen {};
        if (::lstat(QFile::encodeName(name).constData(), &seen) != 0) continue;
        if (QString problem = fileProblem(name, seen, kind, database); !problem.isEmpty()) return problem;
        if (kind == Companion::Journal)
            if (QString problem = journalProblem(name); !problem.isEmpty()) return problem;
    }
    return {};
}

QString CompanionWriteProblem(const QString& databasePath) {
    for (const char* suffix : kCompanionSuffixes) {
        const QString name = databasePath + QLatin1String(suffix);
        const QByteArray encoded = QFile::encodeName(name);
        struct stat seen {};
        if (::lstat(encoded.constData(), &seen) != 0 || !S_ISREG(seen.st_mode)) continue;
        if (::faccessat(AT_FDCWD, encoded.constData(), W_OK, AT_EACCESS) == 0 || (errno != EACCES && errno != EPERM))
            continue;
        const QString maker = UserName(seen.st_uid);
        if (seen.st_uid == ::geteuid())
            return besideDatabase(name) +
                   QStringLiteral(", доступный только для чтения; дайте себе право записи в него");
        return besideDatabase(name) +
               QStringLiteral(
                   ", который вы не можете записывать (его создал пользователь %1); попросите пользователя %1 "
                   "закрыть проект или дать вам право записи в этот файл")
                   .arg(maker);
    }
    return {};
}

QString OpenCompanionProblem(sqlite3* db) {
    const char* file = db ? sqlite3_db_filename(db, "main") : nullptr;
    if (!file || !*file) return {};
    std::vector<QByteArray> names;
    for (const char* suffix : kCompanionSuffixes) names.push_back(QByteArray(file) + suffix);
    // The engine's records name the connection's own descriptors at once; listing every
    // descriptor of the process costs tens of microseconds an open.
    const auto byRecord = openBesideByRecord(db, file, names);
    for (const auto& [index, held] : byRecord ? *byRecord : FilesOpenUnderAny(names))
        if (QString problem = fileProblem(QFile::decodeName(names[index]), held, Companion(index), file);
            !problem.isEmpty())
            return problem;
    return {};
}

}  // namespace velm::db
