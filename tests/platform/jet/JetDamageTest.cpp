// Damaged Jet files: every one is either read or refused with a message naming it, and none
// takes the program down, whatever the reader library does with it.
#include "platform/db/Connection.h"
#include "VelmTestPaths.h"
#include "platform/jet/DatabaseCopy.h"
#include "platform/jet/IsolatedJetCopy.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetError.h"
#include "TempDir.h"
#include <QFile>
#include <QRegularExpression>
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
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("из таблицы \"KLADR\" прочитано 0 строк из 33 объявленных"))) << e.what();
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
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("таблица \"KLADR\" не содержит ни одной строки"))) << e.what();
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

// Whatever stops the reading of a classifier or buildings file, the user is told in Russian
// which file it was and why: no English words of the reader library reach the message.
TEST(JetDamage, RefusalsAreRussianAndNameTheFile) {
    TestDir dir;
    const QByteArray genuine = readFixture("KLADR.mdb");
    writeFile(dir.file("text.mdb"), "just some text, not a database at all");
    writeFile(dir.file("cut.mdb"), genuine.left(3 * kPage + 100));
    QByteArray zeroed = genuine;
    zeroed.replace(lastDataPage(zeroed), kPage, QByteArray(kPage, '\0'));
    writeFile(dir.file("zeroed.mdb"), zeroed);
    writeFile(dir.file("whole.mdb"), genuine);

    const QStringList kladr{QStringLiteral("KLADR")};
    struct Case {
        const char* what;
        QString path;
        QStringList tables;
        const char* program;  // the reader to start, when not the installed one
        QString says;
    } cases[] = {
        {"missing file", dir.file("absent.mdb"), kladr, nullptr, QStringLiteral("не найден")},
        {"not a database", dir.file("text.mdb"), kladr, nullptr, QStringLiteral("не является базой данных")},
        {"cut short", dir.file("cut.mdb"), kladr, nullptr, QStringLiteral("повреждён: файл обрезан")},
        {"rows lost", dir.file("zeroed.mdb"), kladr, nullptr, QStringLiteral("прочитано 0 строк из 33")},
        {"no such table", dir.file("whole.mdb"), {QStringLiteral("Streets")}, nullptr, QStringLiteral("нет таблицы \"Streets\"")},
        {"reader program missing", dir.file("whole.mdb"), kladr, VELM_BIN_DIR "/no-such-reader",
         QStringLiteral("программа чтения " VELM_BIN_DIR "/no-such-reader не найдена")},
    };
    static const QRegularExpression latinWord(QStringLiteral("[A-Za-z]{2,}"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        db::Connection memory(QString(), db::Connection::Mode::Memory);
        QString message;
        try {
            if (c.program)
                jet::CopyJetTablesIsolated(c.path, c.tables, memory, c.program);
            else
                jet::CopyTables(c.path, c.tables, memory);
            ADD_FAILURE() << "loaded";
        } catch (const jet::JetError& e) {
            message = QString::fromUtf8(e.what());
        }
        EXPECT_TRUE(message.startsWith(QStringLiteral("Файл \"%1\" ").arg(c.path))) << message.toStdString();
        EXPECT_TRUE(message.contains(c.says)) << message.toStdString();
        // Apart from the names of the file, the table and the reader, only the formats' names are Latin.
        QString words = message;
        words.remove(c.path).remove(QStringLiteral(VELM_BIN_DIR "/no-such-reader"));
        for (const QString& t : c.tables) words.remove(t);
        words.remove(QStringLiteral(".mdb")).remove(QStringLiteral("SQLite"));
        EXPECT_FALSE(words.contains(latinWord)) << message.toStdString();
    }
}
