#include "Connection.h"
#include <QUrl>
#include "CompanionFiles.h"
#include "DatabaseFileSwap.h"
#include "DbError.h"
#include "DbSystemError.h"
#include "OthersChanges.h"
#include "LockWait.h"
#include "SqlFunctions.h"
#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutex>
#include <QThread>
#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <utility>

namespace velm::db {

namespace {
QMutex& leftMutex() {
    static QMutex m;
    return m;
}
QStringList& leftStatements() {
    static QStringList list;
    return list;
}

LockWait& windowsLockWait() {
    static LockWait wait;
    return wait;
}

// The workers' wait is read by any thread while the windows' thread may set another: each caller
// keeps the one it read for as long as it calls it.
QMutex& workersWaitMutex() {
    static QMutex m;
    return m;
}
std::shared_ptr<const LockWait>& workersLockWait() {
    static std::shared_ptr<const LockWait> wait;
    return wait;
}
std::shared_ptr<const LockWait> currentWorkersLockWait() {
    const QMutexLocker lock(&workersWaitMutex());
    return workersLockWait();
}

bool onWindowsThread() {
    const QCoreApplication* app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

// One more step of a wait for a lock that has lasted `ms`, the `tries`-th: false once the whole
// wait is over or the window's wait was stopped.
bool waitedOnceMore(qint64 ms, int tries) {
    if (ms >= kBusyWaitMs) return false;
    // Only the windows' own thread sets or reads the window's wait.
    if (onWindowsThread()) {
        if (windowsLockWait()) {
            if (!windowsLockWait()(int(ms))) return false;
            sqlite3_sleep(20);
            return true;
        }
    } else if (const auto watched = currentWorkersLockWait(); watched && *watched) {
        if (!(*watched)(int(ms))) return false;
        sqlite3_sleep(20);
        return true;
    }
    // The engine's own steps: a lock let go at once is taken at once, a long one is not polled.
    static constexpr int kSteps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    sqlite3_sleep(kSteps[std::min<std::size_t>(std::size_t(tries), std::size(kSteps) - 1)]);
    return true;
}

// The engine's busy handler: `tries` counts the calls of one wait for a lock, from 0.
int waitForLock(void*, int tries) {
    thread_local QElapsedTimer waited;
    if (tries == 0) waited.start();
    return waitedOnceMore(waited.elapsed(), tries) ? 1 : 0;
}

void reportStatementLeft(const QString& path, const QString& sql) {
    qCritical("a statement was still prepared when the connection to %s closed: %s", qPrintable(path), qPrintable(sql));
    const QMutexLocker lock(&leftMutex());
    leftStatements() << sql;
}
}  // namespace

QStringList TakeStatementsLeftAtClose() {
    const QMutexLocker lock(&leftMutex());
    return std::exchange(leftStatements(), {});
}

Connection::~Connection() {
    close();
    const auto owners = std::exchange(owners_, {});
    for (StatementOwner* o : owners) o->connectionDestroyed(*this);
}

void Connection::addStatementOwner(StatementOwner* owner) {
    if (owner && std::find(owners_.begin(), owners_.end(), owner) == owners_.end()) owners_.push_back(owner);
}

void Connection::removeStatementOwner(StatementOwner* owner) {
    owners_.erase(std::remove(owners_.begin(), owners_.end(), owner), owners_.end());
}

void Connection::open(const QString& path, Mode mode, Threads threads) { open(path, mode, threads, {}); }

void Connection::open(const QString& path, Mode mode, Threads threads,
                      const std::function<void(const Connection&)>& check) {
    close();
    PrepareEngine();
    int flags = threads == Threads::OneThread ? SQLITE_OPEN_NOMUTEX : SQLITE_OPEN_FULLMUTEX;
    QString target = path;
    switch (mode) {
    case Mode::ReadWrite: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadWriteCreate: flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE; break;
    case Mode::ReadOnly: flags |= SQLITE_OPEN_READONLY; break;
    case Mode::ReadOnlyHeld: flags |= SQLITE_OPEN_READWRITE; break;
    case Mode::ReadOnlyFileAlone:
        flags |= SQLITE_OPEN_READONLY | SQLITE_OPEN_URI;
        target = QStringLiteral("file:%1?immutable=1").arg(QString::fromLatin1(QUrl::toPercentEncoding(path, "/")));
        break;
    case Mode::Memory:
        flags |= SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY;
        if (target.isEmpty()) target = QStringLiteral(":memory:");
        break;
    }
    // Only a file with nothing beside it but the engine's own journals is opened (CompanionFiles.h).
    const bool companions = mode != Mode::Memory && mode != Mode::ReadOnlyFileAlone;
    if (companions)
        if (const QString problem = CompanionFileProblem(path); !problem.isEmpty())
            throw DbError(problem.toStdString());
    sqlite3* db = nullptr;
    const int rc = sqlite3_open_v2(target.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        std::string msg = db ? sqlite3_errmsg(db) : "cannot open database";
        const int systemError = db ? sqlite3_system_errno(db) : 0;
        sqlite3_close(db);
        ThrowEngineFailure(msg + ": " + path.toStdString(), rc, systemError);
    }
    db_ = db;
    path_ = path;
    WaitForLocks(db_);
    sqlite3_extended_result_codes(db_, 1);
    // A project travels between people: its views and triggers may call only the functions marked
    // harmless (SqlFunctions.cpp), and no statement may write the file's structure directly.
    sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
    sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
    registerSqlFunctions(db_);
    try {
        // Set before anything is read: the lock is taken, and the log opened, by the first read.
        if (mode == Mode::ReadOnlyHeld) exec(QStringLiteral("PRAGMA locking_mode=EXCLUSIVE; PRAGMA query_only=ON"));
        if (check) check(*this);
        if (mode == Mode::ReadWrite || mode == Mode::ReadWriteCreate) execWaitingForLocks("PRAGMA journal_mode=WAL");
        // Read by now: what the connection has open beside the file is looked at again, before it writes.
        if (companions)
            if (const QString problem = OpenCompanionProblem(db_); !problem.isEmpty())
                throw DbError(problem.toStdString());
        exec(QStringLiteral("PRAGMA foreign_keys=ON"));
        // What others commit to the file meanwhile, or write into it, is told apart from the
        // program's own writes from here on.
        if ((mode == Mode::ReadWrite || mode == Mode::ReadWriteCreate) && !path.isEmpty() &&
            path != QLatin1String(":memory:"))
            WatchConnection(db_, path);
    } catch (...) {
        close();
        throw;
    }
}

LockWait SetLockWait(LockWait wait) { return std::exchange(windowsLockWait(), std::move(wait)); }

LockWait SetWorkersLockWait(LockWait wait) {
    auto next = std::make_shared<const LockWait>(std::move(wait));
    const QMutexLocker lock(&workersWaitMutex());
    const std::shared_ptr<const LockWait> before = std::exchange(workersLockWait(), std::move(next));
    return before ? *before : LockWait();
}

void WaitForLocks(sqlite3* db) { sqlite3_busy_handler(db, waitForLock, nullptr); }

int ExecWaitingForLocks(sqlite3* db, const char* sql, char** error) {
    QElapsedTimer waited;
    waited.start();
    for (int tries = 0;; ++tries) {
        const int rc = sqlite3_exec(db, sql, nullptr, nullptr, error);
        // Refused at once, outside a transaction: nothing is held, the statement may run again.
        if ((rc & 0xff) != SQLITE_BUSY || !sqlite3_get_autocommit(db) || !waitedOnceMore(waited.elapsed(), tries))
            return rc;
        if (error) sqlite3_free(std::exchange(*error, nullptr));
    }
}

void Connection::close() {
    if (!db_) return;
    // An owner may unregister another while it closes (a lookup's dataset): asked from a copy,
    // each one still registered.
    const auto owners = owners_;
    for (StatementOwner* o : owners)
        if (std::find(owners_.begin(), owners_.end(), o) != owners_.end()) o->connectionClosing(*this);
    sqlite3* const db = std::exchange(db_, nullptr);
    UnwatchConnection(db);
    for (sqlite3_stmt* st = sqlite3_next_stmt(db, nullptr); st; st = sqlite3_next_stmt(db, st))
        reportStatementLeft(path_, QString::fromUtf8(sqlite3_sql(st)));
    // With every statement finalized the file is let go here. A statement someone still holds
    // cannot be finalized under its holder: the engine then closes the file once it is.
    if (sqlite3_close(db) != SQLITE_OK) sqlite3_close_v2(db);
}

Statement Connection::prepare(const QString& sql) const {
    if (!db_) throw DbError("the database is not open");
    return Statement(db_, sql);
}

void Connection::exec(const QString& sql) const {
    if (!db_) throw DbError("the database is not open");
    char* err = nullptr;
    const int rc = sqlite3_exec(db_, sql.toUtf8().constData(), nullptr, nullptr, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        ThrowEngineFailure(db_, msg, rc);
    }
}

void Connection::execWaitingForLocks(const char* sql) const {
    if (!db_) throw DbError("the database is not open");
    char* err = nullptr;
    const int rc = ExecWaitingForLocks(db_, sql, &err);
    if (rc != SQLITE_OK) {
        std::string msg = err ? err : sqlite3_errmsg(db_);
        sqlite3_free(err);
        ThrowEngineFailure(db_, msg, rc);
    }
}

int Connection::execList(const QString& sql, const QVariantList& params) const {
    Statement st = prepare(sql);
    for (int i = 0; i < params.size(); ++i) st.bind(i + 1, params[i]);
    return st.exec();
}

int Connection::exec(const QString& sql, std::initializer_list<QVariant> params) const {
    return execList(sql, QVariantList(params));
}

QVariant Connection::scalarList(const QString& sql, const QVariantList& params) const {
    Statement st = prepare(sql);
    for (int i = 0; i < params.size(); ++i) st.bind(i + 1, params[i]);
    return st.step() ? st.value(0) : QVariant();
}

QVariant Connection::scalar(const QString& sql, std::initializer_list<QVariant> params) const {
    return scalarList(sql, QVariantList(params));
}

qint64 Connection::lastInsertRowId() const { return sqlite3_last_insert_rowid(db_); }
bool Connection::inTransaction() const { return db_ && !sqlite3_get_autocommit(db_); }

bool Connection::tableExists(const QString& table) const {
    // A table is found in the schema the connection has parsed, without a statement; a view, or
    // a name that is neither, is asked of the schema table.
    if (db_ && sqlite3_table_column_metadata(db_, "main", table.toUtf8().constData(), nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr) == SQLITE_OK)
        return true;
    return scalar(QStringLiteral("SELECT 1 FROM sqlite_master WHERE type IN ('table','view') AND name = ?1 COLLATE NOCASE"),
                  {table})
        .isValid();
}

QStringList Connection::columnNames(const QString& table) const {
    QStringList names;
    Statement st = prepare(QStringLiteral("SELECT name FROM pragma_table_info(?1)"));
    st.bind(1, table);
    while (st.step()) names << st.text(0);
    return names;
}

void Connection::begin() { exec(QStringLiteral("BEGIN IMMEDIATE")); }
void Connection::commit() { exec(QStringLiteral("COMMIT")); }
void Connection::rollback() {
    if (inTransaction()) exec(QStringLiteral("ROLLBACK"));
}

static std::atomic<int> savepointCounter{0};

Transaction::Transaction(Connection& c) : c_(c) {
    if (c_.inTransaction()) {
        savepoint_ = QStringLiteral("sp%1").arg(++savepointCounter);
        c_.exec(QStringLiteral("SAVEPOINT ") + savepoint_);
    } else {
        c_.begin();
    }
}

Transaction::~Transaction() {
    if (done_) return;
    try {
        if (savepoint_.isEmpty()) {
            c_.rollback();
        } else {
            c_.exec(QStringLiteral("ROLLBACK TO ") + savepoint_);
            c_.exec(QStringLiteral("RELEASE ") + savepoint_);
        }
    } catch (...) {
        // A destructor must not throw; the engine has already ended the transaction.
    }
}

void Transaction::commit() {
    if (savepoint_.isEmpty())
        c_.commit();
    else
        c_.exec(QStringLiteral("RELEASE ") + savepoint_);
    done_ = true;
}

QString quoteIdentifier(const QString& name) {
    QString q = name;
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

}  // namespace velm::db
