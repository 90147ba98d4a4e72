// Damaged Jet files: every one is either read or refused with a message naming it, and none
// takes the program down, whatever the reader library does with it.
#include "platform/db/Connection.h"
#include "VelmTestPaths.h"
#include "platform/jet/DatabaseCopy.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetError.h"
#include "TempDir.h"
#include <QFile>
#include <gtest/gtest.h>
#include <random>

using namespace velm;

namespace {

constexpr qsizetype kPage = 4096;

QByteArray readFixture(const char* name) {
    QFile f(QStringLiteral(VELM_FIXTURES_DIR "/jet/") + QLatin1String(name));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// Offset of the last data page (type 1): the one holding the user table's rows in the fixtures.
qsizetype lastDataPage(const QByteArray& file) {
    qsizetype found = -1;
    for (qsizetype page = 0; page + kPage <= file.size(); page += kPage)
        if (file[page] == 1 && file[page + 1] == 1) found = page;
    return found;
}

void putUint16(QByteArray& bytes, qsizetype at, unsigned value) {
    bytes[at] = char(value & 0xff);
    bytes[at + 1] = char(value >> 8);
}

// One random change of the kinds damage takes: bytes flipped, a 16-bit value replaced, the file
// cut short, a page zeroed or overwritten by another.
QByteArray mutate(const QByteArray& genuine, std::mt19937& random) {
    QByteArray bytes = genuine;
    const auto pick = [&](qsizetype n) { return qsizetype(std::uniform_int_distribution<long long>(0, n - 1)(random)); };
    const qsizetype pages = bytes.size() / kPage;
    switch (pick(6)) {
    case 0:
        for (int k = 0, n = int(pick(8)) + 1; k < n; ++k) bytes[pick(bytes.size())] = char(pick(256));
        break;
    case 1: {
        const qsizetype at = pick(bytes.size() - 1);
        putUint16(bytes, at, unsigned(pick(65536)));
        break;
    }
    case 2: bytes.truncate(pick(bytes.size())); break;
    case 3: bytes.replace(pick(pages) * kPage, kPage, QByteArray(kPage, '\0')); break;
    case 4: {
        const qsizetype from = pick(pages) * kPage, to = pick(pages) * kPage;
        bytes.replace(to, kPage, genuine.mid(from, kPage));
        break;
    }
    default: {  // a lie in the table's own data page, where the values are read
        const qsizetype page = lastDataPage(bytes);
        bytes[page + 8 + pick(kPage - 8)] = char(pick(256));
        break;
    }
    }
    return bytes;
}

}  // namespace

// A data page whose row count is raised reads its row offsets from the page's free space and
// its values from wherever those point: every value is checked against the page first.
TEST(JetDamage, RowCountLiesAreRefusedInProcess) {
    const QByteArray genuine = readFixture("KLADR.mdb");
    const qsizetype page = lastDataPage(genuine);
    ASSERT_GT(page, 0);
    TestDir dir;
    for (const unsigned rows : {34u, 40u, 100u, 800u, 1000u, 2041u, 2042u, 0xffffu}) {
        SCOPED_TRACE(rows);
        QByteArray bytes = genuine;
        putUint16(bytes, page + 12, rows);
        const QString path = dir.file(QStringLiteral("lie%1.mdb").arg(rows));
        writeFile(path, bytes);
        jet::JetDatabase jet(path);
        db::Connection memory(QString(), db::Connection::Mode::Memory);
        EXPECT_THROW(jet.copyTable(QStringLiteral("KLADR"), memory), jet::JetFileDamaged);
    }
}

TEST(JetDamage, FewerRowsThanDeclaredAreRefused) {
    // The table's data page zeroed: the catalog still declares 33 rows.
    QByteArray bytes = readFixture("KLADR.mdb");
    const qsizetype page = lastDataPage(bytes);
    bytes.replace(page, kPage, QByteArray(kPage, '\0'));
    TestDir dir;
    writeFile(dir.file("KLADR.mdb"), bytes);
    db::Connection memory(QString(), db::Connection::Mode::Memory);
    try {
        jet::CopyTables(dir.file("KLADR.mdb"), {QStringLiteral("KLADR")}, memory);
        ADD_FAILURE() << "loaded";
    } catch (const jet::JetFileDamaged& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("yields 0 of the 33 rows"))) << e.what();
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(dir.file("KLADR.mdb"))) << e.what();
    }
    EXPECT_FALSE(memory.tableExists(QStringLiteral("KLADR")));
}

TEST(JetDamage, TableWithoutRowsIsReported) {
    // The rows' page zeroed and the definition (page 24, row count at 16) agreeing: no damage
    // to show, but a table that yields nothing is not loaded silently either.
    QByteArray bytes = readFixture("KLADR.mdb");
    bytes.replace(lastDataPage(bytes), kPage, QByteArray(kPage, '\0'));
    ASSERT_EQ(bytes[24 * kPage], char(2));
    bytes.replace(24 * kPage + 16, 4, QByteArray(4, '\0'));
    TestDir dir;
    writeFile(dir.file("KLADR.mdb"), bytes);
    db::Connection memory(QString(), db::Connection::Mode::Memory);
    try {
        jet::CopyTables(dir.file("KLADR.mdb"), {QStringLiteral("KLADR")}, memory);
        ADD_FAILURE() << "loaded";
    } catch (const jet::JetFileDamaged& e) {
        ADD_FAILURE() << "called damaged: " << e.what();
    } catch (const jet::JetError& e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("holds no rows"))) << e.what();
    }
}

// A few hundred mutants of each fixture, from a fixed seed: each is read or refused with a
// message, and this process goes on.
TEST(JetDamage, MutantsAreReadOrRefusedNeverFatal) {
    struct Fixture { const char* file; const char* table; } fixtures[] = {{"KLADR.mdb", "KLADR"}, {"buildings.oks", "Buildings"}};
    std::mt19937 random(20261212);
    TestDir dir;
    for (const Fixture& fixture : fixtures) {
        const QByteArray genuine = readFixture(fixture.file);
        ASSERT_FALSE(genuine.isEmpty());
        int loaded = 0, refused = 0;
        for (int n = 0; n < 150; ++n) {
            const QString path = dir.file(QStringLiteral("mutant%1").arg(n));
            writeFile(path, mutate(genuine, random));
            db::Connection memory(QString(), db::Connection::Mode::Memory);
            try {
                jet::CopyTables(path, {QString::fromLatin1(fixture.table)}, memory);
                ++loaded;
                EXPECT_TRUE(memory.tableExists(QString::fromLatin1(fixture.table)));
            } catch (const jet::JetError& e) {
                ++refused;
                EXPECT_TRUE(QString::fromUtf8(e.what()).contains(path)) << e.what();
            }
            QFile::remove(path);
        }
        EXPECT_EQ(loaded + refused, 150) << fixture.file;
        EXPECT_GT(refused, 0) << fixture.file;
    }
}
