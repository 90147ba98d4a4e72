#pragma once
// A small closed project in write-ahead mode for the file tests: a few plots beside the tables by
// which the program knows a project (and the compaction an earlier backup of one).
#include "FileContents.h"
#include "TempDir.h"
#include "platform/db/Connection.h"
#include <sqlite3.h>
#include <QFile>
#include <QString>
#include <optional>

namespace velm::test {

inline void removeFiles(const QString& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) QFile::remove(path + QLatin1String(suffix));
}

// How a small project's plots are made: each with `plotBytes` bytes (zeros, or random ones that
// no page compresses away), and, when given, a generation that tells one project's plots from
// another's.
struct SmallProjectShape {
    int plotBytes = 300;
    bool randomBytes = false;
    std::optional<int> generation;
};

inline void makeProject(const QString& path, int rows, const SmallProjectShape& shape = {}) {
    removeFiles(path);
    db::Connection c(path, db::Connection::Mode::ReadWriteCreate);
    c.exec(QStringLiteral("CREATE TABLE ProjectData2 (VarName TEXT, VarValue TEXT)"));
    c.exec(QStringLiteral("CREATE TABLE ZorPochvy (ID INTEGER PRIMARY KEY)"));
    const bool generation = shape.generation.has_value();
    c.exec(QStringLiteral("CREATE TABLE Parcels (ID INTEGER PRIMARY KEY, %1Pad BLOB)")
               .arg(generation ? QStringLiteral("Generation INTEGER, ") : QString()));
    c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO Parcels SELECT i, %2%3(%4) FROM n")
               .arg(rows)
               .arg(generation ? QString::number(*shape.generation) + QStringLiteral(", ") : QString())
               .arg(shape.randomBytes ? QStringLiteral("randomblob") : QStringLiteral("zeroblob"))
               .arg(shape.plotBytes));
}

// A log of valid frames for the database at `path`: a copy of it with `change` made, read while
// the engine still holds the change in the copy's log. It fits the database as any log of the same
// page size does, as another user makes one from a copy or from the program's template.
inline QByteArray logOfChanged(const QString& path, const char* change) {
    TestDir apart;
    const QString copy = apart.file(QStringLiteral("копия.velm"));
    if (!QFile::copy(path, copy)) return {};
    sqlite3* db = nullptr;
    QByteArray log;
    if (sqlite3_open_v2(copy.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_exec(db, "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0", nullptr, nullptr, nullptr) ==
            SQLITE_OK &&
        sqlite3_exec(db, change, nullptr, nullptr, nullptr) == SQLITE_OK)
        log = bytesOf(copy + QStringLiteral("-wal"));
    sqlite3_close(db);
    return log;
}

// Reads the project's plots through the engine's own file layer, with no look before.
inline bool plotsThroughEngine(const QString& project, qint64* plots, QString* reason) {
    sqlite3* db = nullptr;
    sqlite3_stmt* count = nullptr;
    const bool read =
        sqlite3_open_v2(QFile::encodeName(project).constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
        sqlite3_prepare_v2(db, "SELECT COUNT(*) FROM Parcels", -1, &count, nullptr) == SQLITE_OK &&
        sqlite3_step(count) == SQLITE_ROW;
    if (read)
        *plots = sqlite3_column_int64(count, 0);
    else
        *reason = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(count);
    sqlite3_close(db);
    return read;
}

}  // namespace velm::test
