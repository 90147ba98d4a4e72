// The classifier's copy kept beside the settings: taken while the file stays as it was, made
// anew when the file changed or the kept copy is damaged.
#include "platform/db/Connection.h"
#include "VelmTestPaths.h"
#include "platform/jet/JetError.h"
#include "platform/jet/KeptCopy.h"
#include "platform/FileStamp.h"
#include "TempDir.h"
#include <QDateTime>
#include <QFile>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <cstdint>
#include <functional>
#include <vector>
#include <zlib.h>

using namespace velm;

namespace {

const QStringList kTables = {QStringLiteral("KLADR")};

QString copyOf(const char* fixture, const QString& to) {
    QFile::remove(to);
    EXPECT_TRUE(QFile::copy(QStringLiteral(VELM_FIXTURES_DIR "/jet/") + QLatin1String(fixture), to));
    QFile(to).setPermissions(QFile::ReadOwner | QFile::WriteOwner);
    return to;
}

qint64 kladrRows(const QString& source, const QString& kept) {
    db::Connection c(QString(), db::Connection::Mode::Memory);
    jet::CopyTablesKept(source, kTables, c, kept);
    return c.scalar(QStringLiteral("SELECT count(*) FROM KLADR")).toLongLong();
}

// Garbage of the file's own size and time: only a read of the file itself would notice.
void spoilKeepingSizeAndTime(const QString& path) {
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    const qint64 size = f.size();
    f.write(QByteArray(size, 'x'));
    f.close();
    ASSERT_TRUE(f.open(QIODevice::ReadWrite));
    ASSERT_TRUE(f.setFileTime(modified, QFileDevice::FileModificationTime));
}

}  // namespace

// Only an unchanged source is trusted: the kept copy is then taken as it is and not written
// again. A source changed in any way - in place with its modification time put back too - is
// read again, and here refused as the damaged file it has become.
TEST(KeptCopy, TheSourceIsReadAgainWhenItChangedInAnyWay) {
    const struct {
        const char* what;
        std::function<void(const QString&)> change;
        bool readAgain;
    } cases[] = {
        {"left as it was", [](const QString&) {}, false},
        {"changed in place with its size and modification time put back", &spoilKeepingSizeAndTime, true},
        {"damaged with a new modification time",
         [](const QString& path) {
             QFile f(path);
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             f.seek(4096);
             f.write(QByteArray(40960, '\xff'));
             f.close();
             ASSERT_TRUE(f.open(QIODevice::ReadWrite));
             ASSERT_TRUE(f.setFileTime(QDateTime::currentDateTime().addSecs(60), QFileDevice::FileModificationTime));
         },
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString source = copyOf("KLADR.mdb", dir.file(QStringLiteral("KLADR.mdb")));
        const QString kept = dir.file(QStringLiteral("settings/KLADR.copy"));
        const qint64 rows = kladrRows(source, kept);
        ASSERT_GT(rows, 0);
        const QString keptStamp = FileStamp(kept);
        ASSERT_FALSE(keptStamp.isEmpty());
        c.change(source);
        if (c.readAgain) {
            EXPECT_THROW(kladrRows(source, kept), jet::JetError);
        } else {
            EXPECT_EQ(kladrRows(source, kept), rows);
            EXPECT_EQ(FileStamp(kept), keptStamp) << "the kept copy was taken, not made anew";
        }
    }
}

// The copy is counted through a cache of a few pages when it is taken; the classifier's queries
// after it have the cache a connection has from SQLite.
TEST(KeptCopy, TakingTheCopyLeavesTheConnectionSQLitesOwnCache) {
    TestDir dir;
    const QString source = copyOf("KLADR.mdb", dir.file(QStringLiteral("KLADR.mdb")));
    const QString kept = dir.file(QStringLiteral("KLADR.copy"));
    ASSERT_GT(kladrRows(source, kept), 0);
    const QString keptStamp = FileStamp(kept);
    db::Connection c(QString(), db::Connection::Mode::Memory);
    const QVariant fresh = c.scalar(QStringLiteral("PRAGMA cache_size"));
    jet::CopyTablesKept(source, kTables, c, kept);
    ASSERT_EQ(FileStamp(kept), keptStamp) << "the kept copy was taken";
    EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA cache_size")), fresh);
    EXPECT_GT(c.scalar(QStringLiteral("SELECT count(*) FROM KLADR")).toLongLong(), 0);
}

// The taken image's memory lasts as long as SQLite reads it: a statement still open when the
// connection is closed reads on to its end, and a copy taken again on the same connection lets
// the first one's memory go only once the database reading it has been replaced.
TEST(KeptCopy, TheTakenImageLastsWhileSQLiteReadsIt) {
    TestDir dir;
    const QString source = copyOf("KLADR.mdb", dir.file(QStringLiteral("KLADR.mdb")));
    const QString kept = dir.file(QStringLiteral("KLADR.copy"));
    const qint64 rows = kladrRows(source, kept);
    ASSERT_GT(rows, 1);
    db::Connection c(QString(), db::Connection::Mode::Memory);
    jet::CopyTablesKept(source, kTables, c, kept);
    jet::CopyTablesKept(source, kTables, c, kept);
    sqlite3_stmt* codes = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(c.handle(), "SELECT CODE, NAME FROM KLADR", -1, &codes, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(codes), SQLITE_ROW);
    c.close();
    // Left open on purpose here; the close reports it as it reports every such statement.
    EXPECT_EQ(db::TakeStatementsLeftAtClose(), QStringList{QStringLiteral("SELECT CODE, NAME FROM KLADR")});
    qint64 read = 1;
    std::size_t textBytes = 0;
    for (int rc; (rc = sqlite3_step(codes)) != SQLITE_DONE; ++read) {
        ASSERT_EQ(rc, SQLITE_ROW);
        textBytes += std::size_t(sqlite3_column_bytes(codes, 0) + sqlite3_column_bytes(codes, 1));
    }
    sqlite3_finalize(codes);
    EXPECT_EQ(read, rows);
    EXPECT_GT(textBytes, std::size_t(rows));
}

TEST(KeptCopy, ADamagedKeptCopyIsMadeAnew) {
    struct Case {
        const char* name;
        std::function<void(QByteArray&)> damage;
    };
    const std::vector<Case> cases = {
        {"cut short", [](QByteArray& b) { b.truncate(b.size() / 2); }},
        {"pages overwritten", [](QByteArray& b) { b.replace(4096, 8192, QByteArray(8192, '\x5a')); }},
        {"not a copy at all", [](QByteArray& b) { b = "KLADR"; }},
    };
    TestDir dir;
    const QString source = copyOf("KLADR.mdb", dir.file(QStringLiteral("KLADR.mdb")));
    const QString kept = dir.file(QStringLiteral("KLADR.copy"));
    const qint64 rows = kladrRows(source, kept);
    const auto keptBytes = [&] {
        QFile f(kept);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray sound = keptBytes();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QFile f(kept);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        QByteArray bytes = f.readAll();
        f.close();
        c.damage(bytes);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        EXPECT_EQ(kladrRows(source, kept), rows);
        EXPECT_TRUE(keptBytes() == sound);  // made anew
    }
}

TEST(KeptCopy, TheChecksumOfALargeCopySummedInPartsIsZlibsOfTheWhole) {
    // Sizes about the parts' bounds: one part, parts of unequal length, more parts than cores.
    const long long sizes[] = {0, 1, (4LL << 20) - 1, 4LL << 20, (8LL << 20) + 3, (12LL << 20) + 1, (21LL << 20) + 7, 40LL << 20};
    std::vector<unsigned char> bytes(std::size_t(40LL << 20));
    std::uint32_t x = 12345;
    for (unsigned char& b : bytes) b = static_cast<unsigned char>((x = x * 1664525U + 1013904223U) >> 24);
    for (long long size : sizes)
        EXPECT_EQ(jet::KeptCopyChecksum(bytes.data(), size), crc32_z(0, bytes.data(), z_size_t(size))) << size;
}
