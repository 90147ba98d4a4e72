/*
 * Checks the text import of the place classifier and the demo classifier file that the build puts
 * beside the program. Each import check writes a tab-separated file with write(), makes an empty
 * KLADR table in a memory database with CreateKladrTable, runs ImportKladrText on it and reads the
 * rows back with SQL. The demo check opens the built file read-only and requires that each code's
 * region, district and town codes are also present in it.
 */
#include "core/kladr/KladrTable.h"
#include "VelmTestPaths.h"
#include "platform/db/Connection.h"
#include "TempDir.h"
#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Truncate makes each call replace the whole file, so the text given is exactly what the import
// reads.
QString write(const TestDir& dir, const QString& text) {
    const QString path = dir.file("places.tsv");
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(text.toUtf8());
    return path;
}

// The six column names in the one order the import accepts; the refusal cases below show that a
// missing header or a reordered one fails.
const QString kHeader = QStringLiteral("NAME\tSOCR\tCODE\tINDEX\tOCATD\tSTATUS\n");

}  // namespace

TEST(KladrText, ReadsPlacesSkippingCommentsAndBlankLines) {
    TestDir dir;
    db::Connection c(QString(), db::Connection::Mode::Memory);
    CreateKladrTable(c);
    // A comment line, the header, a blank line and two places; the expected count of 2 means only
    // the place lines are read.
    const QString path = write(dir, "# a comment\n" + kHeader + "\n" +
                                        "Ёлкин\tх\t3400100000300\t\t18202816002\t0\n"
                                        "им. \"Кирова\"\tп\t3400400000100\t403010\t18205816001\t0\n");
    EXPECT_EQ(ImportKladrText(path, c), 2);
    // The empty INDEX cell is stored as empty text: were it NULL, the concatenation would be NULL
    // and would not read back as "Ёлкин|".
    EXPECT_EQ(c.scalar("SELECT NAME || '|' || \"INDEX\" FROM KLADR WHERE CODE = '3400100000300'").toString(), "Ёлкин|");
    EXPECT_EQ(c.scalar("SELECT NAME FROM KLADR WHERE CODE = '3400400000100'").toString(), "им. \"Кирова\"");
    EXPECT_EQ(c.columnNames("KLADR"), KladrColumns());
}

TEST(KladrText, RefusesMalformedLinesAndWritesNothing) {
    // A good line comes before the bad one, so that a failure must undo what was written.
    const QString good = kHeader + "Ларинский\tх\t3400100000200\t403246\t18202816001\t0\n";
    struct Case { const char* what; QString text; } cases[] = {
        {"no header", "Ларинский\tх\t3400100000200\t403246\t18202816001\t0\n"},
        {"columns out of order", "SOCR\tNAME\tCODE\tINDEX\tOCATD\tSTATUS\n"},
        {"empty file", ""},
        {"five cells", good + "Ёлкин\tх\t3400100000300\t\t18202816002\n"},
        {"twelve-digit code", good + "Ёлкин\tх\t340010000030\t\t18202816002\t0\n"},
        {"letters in the code", good + "Ёлкин\tх\t34001000003OO\t\t18202816002\t0\n"},
        {"name too long", good + QString(41, QChar(u'Я')) + "\tх\t3400100000300\t\t18202816002\t0\n"},
        {"no name", good + "\tх\t3400100000300\t\t18202816002\t0\n"},
    };
    for (const auto& tc : cases) {
        TestDir dir;
        db::Connection c(QString(), db::Connection::Mode::Memory);
        CreateKladrTable(c);
        EXPECT_THROW(ImportKladrText(write(dir, tc.text), c), std::runtime_error) << tc.what;
        // Zero rows means the good line imported before the bad one was undone as well.
        EXPECT_EQ(c.scalar("SELECT count(*) FROM KLADR").toInt(), 0) << tc.what;
    }
}

// The demo classifier built beside the program is an SQLite file whose every place sits under
// a district or town that the file also holds.
TEST(DemoClassifier, IsAConsistentSqliteClassifierOfOneRegion) {
    const QString path = QStringLiteral(VELM_BIN_DIR "/KLADR.mdb");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the build makes " << path.toStdString();
    EXPECT_TRUE(f.read(16).startsWith("SQLite format 3"));
    db::Connection c(path, db::Connection::Mode::ReadOnly);
    EXPECT_EQ(c.scalar("PRAGMA journal_mode").toString(), "delete");

    QSet<QString> codes;
    db::Statement st = c.prepare("SELECT CODE FROM KLADR");
    while (st.step()) codes << st.text(0);
    EXPECT_GT(codes.size(), 30);
    // All codes share their first two characters, so the file holds a single region.
    EXPECT_EQ(c.scalar("SELECT count(DISTINCT substr(CODE, 1, 2)) FROM KLADR").toInt(), 1);
    // For "3400100000300" the parents are "3400000000000" and "3400100000000" for both district
    // and town; characters 5 to 7 are "000", so the town check is skipped.
    for (const QString& code : codes) {
        const QString region = code.left(2) + "00000000000";
        const QString district = code.left(5) + "00000000";
        const QString town = code.left(8) + "00000";
        EXPECT_TRUE(codes.contains(region)) << code.toStdString();
        if (code.mid(2, 3) != "000") {
            EXPECT_TRUE(codes.contains(district)) << code.toStdString();
        }
        // The town must exist only for a place that lies below a town, that is, when both the town
        // part and the place part are non-zero.
        if (code.mid(5, 3) != "000" && code.mid(8, 3) != "000") {
            EXPECT_TRUE(codes.contains(town)) << code.toStdString();
        }
    }
}
