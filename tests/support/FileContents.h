#pragma once
// What a test reads of the files an operation left: a file's bytes, a database's plots, a link.
#include "platform/db/Connection.h"
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <gtest/gtest.h>
#include <sys/stat.h>

// A file's bytes; "<none>" when it cannot be read.
inline QByteArray bytesOf(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<none>");
}

inline void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

inline bool isLink(const QString& path) {
    struct stat s {};
    return ::lstat(QFile::encodeName(path).constData(), &s) == 0 && S_ISLNK(s.st_mode);
}

// The number of plots of a whole database, read with its log; -1 when the file is missing, empty
// or damaged.
inline qint64 plotsOfWholeDatabase(const QString& path) {
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() == 0) return -1;
    try {
        velm::db::Connection c(path, velm::db::Connection::Mode::ReadOnly);
        if (c.scalar(QStringLiteral("PRAGMA integrity_check")).toString() != QLatin1String("ok")) return -1;
        return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong();
    } catch (const std::exception&) {
        return -1;
    }
}
