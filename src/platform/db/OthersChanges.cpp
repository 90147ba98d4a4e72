#include "OthersChanges.h"
#include "platform/FileStamp.h"
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <sqlite3.h>
#include <utility>
#include <vector>

namespace velm::db {

namespace {
// The engine's own threshold of its automatic checkpoint, in log pages.
constexpr int kAutoCheckpointPages = 1000;

struct WatchedFile {
    int connections = 0;
    quint64 ownCommits = 0;   // commits of every watched connection to the file
    quint64 othersSeen = 0;   // changes by others seen; kept when the last connection closes
    QString stamp;            // the file's stamp after the program's last write into it
};

struct WatchedConnection {
    QString key;
    quint64 ownCommits = 0;      // this connection's own commits
    qint64 version = -1;         // its data version when last read, -1 before the first read
    quint64 othersCommitsAt = 0; // the other watched connections' commits at that read
};

// Taken after the connection's own mutex, never before: a look at a connection from another
// thread holds that connection's mutex first.
QMutex& registryMutex() {
    static QMutex m;
    return m;
}
QHash<QString, WatchedFile>& files() {
    static QHash<QString, WatchedFile> f;
    return f;
}
QHash<sqlite3*, WatchedConnection>& connections() {
    static QHash<sqlite3*, WatchedConnection> c;
    return c;
}

QString keyOf(const QString& path) { return QFileInfo(path).absoluteFilePath(); }

// The program's handler of a change by others counted. Registry held.
std::function<void(const QString&)>& changeSeenHandler() {
    static std::function<void(const QString&)> handler;
    return handler;
}

// Tells the handler, outside the registry, of a change counted in the file at `key`.
void tellChangeSeen(const std::function<void(const QString&)>& handler, const QString& key) {
    if (handler) handler(key);
}

// The connection's data version, read on a read transaction of its own; -1 when it cannot be read
// so (a transaction or a statement of the connection is under way and holds an older state of the
// file) or the read failed (a page the disk refused).
qint64 readVersion(sqlite3* db) {
    if (!sqlite3_get_autocommit(db)) return -1;
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
        if (sqlite3_stmt_busy(st)) return -1;
    sqlite3_stmt* st = nullptr;
    qint64 version = -1;
    if (sqlite3_prepare_v2(db, "PRAGMA data_version", -1, &st, nullptr) == SQLITE_OK && sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return version;
}

// Which look at a connection: its first (as it opens), one between, or its last (as it closes).
enum class Look { First, Between, Last };

// A write into the file that no checkpoint of the program's made. Registry held.
void lookAtStamp(WatchedFile& f, const QString& key) {
    const QString stamp = FileStamp(key);
    if (stamp == f.stamp) return;
    ++f.othersSeen;
    f.stamp = stamp;
}

// Looks on `db`, whose mutex the caller holds or whose thread it is.
void look(sqlite3* db, Look which = Look::Between) {
    quint64 before = 0;
    {
        const QMutexLocker lock(&registryMutex());
        const auto c = connections().constFind(db);
        if (c == connections().cend()) return;
        before = files()[c->key].ownCommits;
    }
    const qint64 version = readVersion(db);
    QMutexLocker lock(&registryMutex());
    const auto c = connections().find(db);
    if (c == connections().end()) return;
    WatchedFile& f = files()[c->key];
    const quint64 seenBefore = f.othersSeen;
    // A commit of the program's made while the version was read may or may not be in it: that
    // read tells nothing, and the span goes on to the next.
    if (version >= 0 && f.ownCommits == before) {
        const quint64 othersCommits = f.ownCommits - c->ownCommits;
        // Changed with no commit of the program's other connections: another program's. With one
        // of theirs the change is theirs as far as can be told; their own looks cover their time.
        if (c->version >= 0 && version != c->version && othersCommits == c->othersCommitsAt) ++f.othersSeen;
        c->version = version;
        c->othersCommitsAt = othersCommits;
    } else if (which == Look::Last || (which == Look::First && c->version < 0)) {
        // A look that told nothing passes its span on to the next look; the first has no span
        // before it to carry, the last none after it to pass on to. What others committed there
        // is not known: it counts as a change, and the next open reads the file whole.
        ++f.othersSeen;
    }
    lookAtStamp(f, c->key);
    if (f.othersSeen == seenBefore) return;
    const QString key = c->key;
    const auto handler = changeSeenHandler();
    lock.unlock();
    tellChangeSeen(handler, key);
}

// Looks on every other watched connection to the file that any thread may call (a connection of
// one thread is looked at only by its own).
void lookAtOthers(sqlite3* db, const QString& key) {
    // Each one's mutex is taken while the registry holds it as watched, so that it cannot close
    // before it is looked at; never waited for (the thread that uses it may be waiting for this
    // one): one busy meanwhile is looked at later, its span the longer.
    std::vector<sqlite3*> others;
    {
        const QMutexLocker lock(&registryMutex());
        for (auto it = connections().cbegin(); it != connections().cend(); ++it)
            if (it.key() != db && it->key == key)
                if (sqlite3_mutex* mutex = sqlite3_db_mutex(it.key()); mutex && sqlite3_mutex_try(mutex) == SQLITE_OK)
                    others.push_back(it.key());
    }
    for (sqlite3* other : others) {
        look(other);
        sqlite3_mutex_leave(sqlite3_db_mutex(other));
    }
}

// Counted before the commit is made, while the connection holds the file's write lock: a change
// another connection of the program then sees is counted already.
int countCommit(void* arg) {
    auto* db = static_cast<sqlite3*>(arg);
    const QMutexLocker lock(&registryMutex());
    const auto c = connections().find(db);
    if (c != connections().end()) {
        ++c->ownCommits;
        ++files()[c->key].ownCommits;
    }
    return 0;
}

// The checkpoint itself, with the file's stamp looked at before and taken after. The connection's
// mutex is held by the caller, then the registry, so that no look reads the stamp halfway.
int checkpointChained(sqlite3* db, const char* name, int mode) {
    QMutexLocker lock(&registryMutex());
    const auto c = connections().find(db);
    WatchedFile* f = c == connections().end() ? nullptr : &files()[c->key];
    const quint64 seenBefore = f ? f->othersSeen : 0;
    if (f) lookAtStamp(*f, c->key);
    const int rc = sqlite3_wal_checkpoint_v2(db, name, mode, nullptr, nullptr);
    if (f) {
        f->stamp = FileStamp(c->key);
        // A checkpoint that starts the log anew (the compaction's) changes the data version the
        // program's other connections read, as a commit would: it is counted as the program's own.
        if (mode == SQLITE_CHECKPOINT_RESTART || mode == SQLITE_CHECKPOINT_TRUNCATE) {
            ++c->ownCommits;
            ++f->ownCommits;
        }
    }
    if (!f || f->othersSeen == seenBefore) return rc;
    const QString key = c->key;
    const auto handler = changeSeenHandler();
    lock.unlock();
    tellChangeSeen(handler, key);
    return rc;
}

// The engine's automatic checkpoint, as its own default makes it, chained.
int afterCommit(void*, sqlite3* db, const char* name, int logPages) {
    if (logPages >= kAutoCheckpointPages) checkpointChained(db, name, SQLITE_CHECKPOINT_PASSIVE);
    return SQLITE_OK;
}
}  // namespace

void WatchConnection(sqlite3* db, const QString& path) {
    if (!db) return;
    const QString key = keyOf(path);
    {
        const QMutexLocker lock(&registryMutex());
        WatchedFile& f = files()[key];
        if (f.connections++ == 0) f.stamp = FileStamp(key);
        connections().insert(db, WatchedConnection{key});
    }
    sqlite3_commit_hook(db, countCommit, db);
    sqlite3_wal_hook(db, afterCommit, nullptr);
    look(db, Look::First);
    lookAtOthers(db, key);
}

void UnwatchConnection(sqlite3* db) {
    QString key;
    {
        const QMutexLocker lock(&registryMutex());
        const auto c = connections().constFind(db);
        if (c == connections().cend()) return;
        key = c->key;
    }
    look(db, Look::Last);
    sqlite3_commit_hook(db, nullptr, nullptr);
    sqlite3_wal_autocheckpoint(db, kAutoCheckpointPages);
    {
        const QMutexLocker lock(&registryMutex());
        connections().remove(db);
        WatchedFile& f = files()[key];
        if (--f.connections == 0) f.stamp.clear();
    }
    lookAtOthers(db, key);
}

void OnChangeByOthersSeen(std::function<void(const QString& path)> seen) {
    const QMutexLocker lock(&registryMutex());
    changeSeenHandler() = std::move(seen);
}

quint64 ChangesByOthersSeen(const QString& path) {
    const QMutexLocker lock(&registryMutex());
    return files().value(keyOf(path)).othersSeen;
}

void LookForChangesByOthers(sqlite3* db) {
    if (!db) return;
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    look(db);
    sqlite3_mutex_leave(mutex);
}

int OwnCheckpoint(sqlite3* db, int mode) {
    sqlite3_mutex* mutex = sqlite3_db_mutex(db);
    sqlite3_mutex_enter(mutex);
    const int rc = checkpointChained(db, "main", mode);
    sqlite3_mutex_leave(mutex);
    return rc;
}

}  // namespace velm::db
