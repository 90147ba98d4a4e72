#pragma once
// SQL run on a connection of SQLite's own, without anything of the program's (its collation, its
// file layer, its hooks), as another program such as the sqlite3 shell would run it.
#include <QFile>
#include <QString>
#include <gtest/gtest.h>
#include <sqlite3.h>

inline void OtherProgramSql(const QString& path, const char* sql) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READWRITE, nullptr), SQLITE_OK);
    sqlite3_busy_timeout(db, 5000);
    char* error = nullptr;
    EXPECT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, &error), SQLITE_OK) << (error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
}
