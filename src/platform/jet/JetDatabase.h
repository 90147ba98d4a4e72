#pragma once
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

namespace velm::db {
class Connection;
}

namespace velm::jet {

// One column of a Jet table, as the file declares it.
struct JetColumn {
    QString name;
    int type = 0;             // libmdb's type code (MDB_TEXT, MDB_DOUBLE, ...)
    int size = 0;             // characters for text columns, bytes for the others
    bool autoNumber = false;
    // The declared type the column gets in SQLite: sizes stay readable ("VARCHAR(40)"), and
    // text compares case-insensitively as it did in Jet.
    QString sqlType() const;
};

// A Jet 3/4 database file opened read-only through libmdb. Its tables are not queried in
// place: copyTable() hands their rows to SQLite, where the program's SQL runs.
class JetDatabase {
public:
    // Throws JetError when the file cannot be opened as a Jet database. Messages are for the user
    // (Russian) and leave the file to be named by whoever reports them.
    explicit JetDatabase(const QString& path);
    ~JetDatabase();
    JetDatabase(const JetDatabase&) = delete;
    JetDatabase& operator=(const JetDatabase&) = delete;

    QString path() const;
    // The user tables (system tables left out), in catalog order.
    QStringList tableNames() const;
    // Table names compare case-insensitively, as Jet compares them.
    bool hasTable(const QString& table) const;
    std::vector<JetColumn> columns(const QString& table) const;

    // Creates `target` (by default the table's own name) in `dst` with the table's columns and
    // copies every row into it, in one transaction through one prepared insert. NULLs stay
    // NULL, text arrives as UTF-8, dates as "yyyy-MM-dd HH:mm:ss". Returns the rows copied.
    // Throws JetError for an unknown table and db::DbError when SQLite refuses.
    qint64 copyTable(const QString& table, db::Connection& dst, const QString& target = QString()) const;

private:
    struct Impl;
    std::unique_ptr<Impl> d_;
};

}  // namespace velm::jet
