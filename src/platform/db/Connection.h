#pragma once
#include "Statement.h"
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <sqlite3.h>
#include <vector>

namespace velm::db {

class Connection;

// Something that keeps statements prepared on a connection from one call to the next (a dataset
// with its window reads). It lets go of them when the connection closes: a statement still
// prepared would keep the engine's hold on the file after the close.
class StatementOwner {
public:
    // The connection is about to close: every statement prepared on it is finalized here.
    virtual void connectionClosing(Connection& c) = 0;
    // The connection object itself is going away: it is not to be used any more.
    virtual void connectionDestroyed(Connection& c) = 0;

protected:
    ~StatementOwner() = default;
};

// One SQLite connection. Every connection registers the functions that give the
// project's SQL the semantics it was written for (Cyrillic-folding LIKE/UPPER/LOWER,
// half-to-even ROUND, ...). Several connections may be open on one file: workers open
// their own.
class Connection {
public:
    // ReadOnlyFileAlone: the file by itself, as it lies: no lock taken, no log or journal read or
    // made beside it. Only for judging a file that has no journal beside it: nothing then holds a
    // part of it elsewhere, and nothing is left beside a file that turns out not to be a database.
    // ReadOnlyHeld: only read, with the file held by this connection from its first read to its
    // close (the engine's exclusive locking mode), so that no other program writes it meanwhile.
    // A file in write-ahead mode gets its log from the engine for that time, with the log's index
    // in memory: no index file is made, and the engine removes the log it made when it closes,
    // still holding the file. The engine holds a file alone only for a connection that may write:
    // this one is opened so, its log mode is left as it is and it refuses every statement that
    // writes (query_only); as any connection that may write, it has the engine roll back the
    // journal of a transaction cut short before it reads. For reading a file with no log beside
    // it, where a read-only connection would leave one.
    enum class Mode { ReadWrite, ReadWriteCreate, ReadOnly, ReadOnlyFileAlone, ReadOnlyHeld, Memory };
    // Which threads may call the connection. AnyThread (the default): SQLite serialises every
    // call on the connection's own mutex. OneThread: no such mutex, each call is cheaper; the
    // connection, its statements and its transactions must then be used by a single thread at
    // a time, as a worker does with the connection it opens for itself.
    enum class Threads { AnyThread, OneThread };

    Connection() = default;
    explicit Connection(const QString& path, Mode mode = Mode::ReadWrite, Threads threads = Threads::AnyThread) {
        open(path, mode, threads);
    }
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    void open(const QString& path, Mode mode = Mode::ReadWrite, Threads threads = Threads::AnyThread);
    // Opens as open() does, but first runs `check` on the bare connection, before its set-up
    // (the log mode, the foreign keys) can write anything to the file. A check that throws leaves
    // the connection closed and its exception passes on.
    void open(const QString& path, Mode mode, Threads threads, const std::function<void(const Connection&)>& check);
    // Closes the connection for good: its statement owners let go of their statements first, and
    // the engine then closes the file. A statement still prepared at that point is a fault: it is
    // reported (see StatementsLeftAtClose) and the engine closes the file once it is finalized.
    void close();
    bool isOpen() const { return db_ != nullptr; }

    // Statement owners told of the close; an owner registers once and unregisters before it goes.
    void addStatementOwner(StatementOwner* owner);
    void removeStatementOwner(StatementOwner* owner);
    QString path() const { return path_; }

    Statement prepare(const QString& sql) const;
    // Runs one or more statements without parameters.
    void exec(const QString& sql) const;
    // Runs one statement with positional parameters; returns the number of changed rows.
    int exec(const QString& sql, std::initializer_list<QVariant> params) const;
    int execList(const QString& sql, const QVariantList& params) const;
    // First column of the first row, or a null QVariant when there is no row.
    QVariant scalar(const QString& sql, std::initializer_list<QVariant> params = {}) const;
    QVariant scalarList(const QString& sql, const QVariantList& params) const;

    qint64 lastInsertRowId() const;
    bool inTransaction() const;
    // A table or view of the main database by that name, in any case of ASCII letters.
    bool tableExists(const QString& table) const;
    QStringList columnNames(const QString& table) const;

    void begin();
    void commit();
    void rollback();

    sqlite3* handle() const { return db_; }

private:
    // exec() through ExecWaitingForLocks (LockWait.h).
    void execWaitingForLocks(const char* sql) const;
    sqlite3* db_ = nullptr;
    QString path_;
    std::vector<StatementOwner*> owners_;
};

// The text of every statement found still prepared when a connection closed, since the last
// call; the list is emptied. A program without faults of that kind always gets an empty list.
QStringList TakeStatementsLeftAtClose();

// RAII transaction: rolls back unless committed. Nested use joins the outer transaction
// through a savepoint, so a helper that needs atomicity can be called inside a larger one.
class Transaction {
public:
    explicit Transaction(Connection& c);
    ~Transaction();
    void commit();
    Transaction(const Transaction&) = delete;
    Transaction& operator=(const Transaction&) = delete;

private:
    Connection& c_;
    QString savepoint_;
    bool done_ = false;
};

// Holds a connection's own mutex for a loop of many steps and column reads. A connection opened
// for any thread takes that mutex in every call; held around the loop, each call re-enters it as
// its owner (no atomic operation), and no other thread uses the connection in between. Nothing
// for a connection of one thread.
class HeldConnection {
public:
    explicit HeldConnection(const Connection& c) : HeldConnection(c.handle()) {}
    explicit HeldConnection(sqlite3* db) : mutex_(sqlite3_db_mutex(db)) { sqlite3_mutex_enter(mutex_); }
    ~HeldConnection() { sqlite3_mutex_leave(mutex_); }
    HeldConnection(const HeldConnection&) = delete;
    HeldConnection& operator=(const HeldConnection&) = delete;

private:
    sqlite3_mutex* mutex_;
};

// Quotes an identifier for SQL ("Index" -> "\"Index\""). Only use with names that come
// from the program's own lists, never with text typed by the user.
QString quoteIdentifier(const QString& name);

}  // namespace velm::db
