#pragma once
// A small closed project in write-ahead mode for the file tests of one program: a few plots beside
// the tables by which the program knows a project (and the compaction an earlier backup of one).
#include "platform/db/Connection.h"
#include <QFile>
#include <QString>

namespace velm::test {

inline void removeFiles(const QString& path) {
    for (const char* suffix : {"-wal", "-shm", "-journal", ""}) QFile::remove(path + QLatin1String(suffix));
}

inline void makeProject(const QString& path, int rows) {
    removeFiles(path);
    db::Connection c(path, db::Connection::Mode::ReadWriteCreate);
    c.exec(QStringLiteral("CREATE TABLE ProjectData2 (VarName TEXT, VarValue TEXT)"));
    c.exec(QStringLiteral("CREATE TABLE ZorPochvy (ID INTEGER PRIMARY KEY)"));
    c.exec(QStringLiteral("CREATE TABLE Parcels (ID INTEGER PRIMARY KEY, Pad BLOB)"));
    c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                          "INSERT INTO Parcels SELECT i, zeroblob(300) FROM n")
               .arg(rows));
}

}  // namespace velm::test
