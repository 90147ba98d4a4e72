/*
 * Tests the Jet reader: decoding of Jet4 text, telling a file's format by its header, refusing
 * files this process holds open, describing tables and columns, and copying tables into SQLite
 * with NULLs, empty texts and case-insensitive text kept. Data goes from a fixture or a file built
 * in a temporary directory, through JetDatabase or CopyTables, into an in-memory Connection, and
 * is read back by rowsOf as pipe-joined text. That format matches what mdb-export prints with a
 * "|" delimiter and no quote character, so its rows compare string for string.
 */
#include "platform/db/Connection.h"
#include "VelmTestPaths.h"
#include "platform/jet/DatabaseCopy.h"
#include "platform/jet/FileFormat.h"
#include "platform/jet/JetDatabase.h"
#include "platform/jet/JetError.h"
#include "platform/jet/JetText.h"
#include "TempDir.h"
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace velm;

namespace {

const QString kFixtures = QStringLiteral(VELM_FIXTURES_DIR "/jet/");

QString fixture(const char* name) { return kFixtures + QLatin1String(name); }

// Each int is narrowed to unsigned char so a case can list bytes above 0x7F as plain numbers, and
// DecodeJet4Text fills out with UTF-8.
std::string decode(std::initializer_list<int> bytes) {
    std::vector<unsigned char> b;
    for (int x : bytes) b.push_back(static_cast<unsigned char>(x));
    std::string out;
    jet::DecodeJet4Text(b.data(), b.size(), out);
    return out;
}

// Every row of a copied table as text, NULLs marked, in the table's own order.
QStringList rowsOf(const db::Connection& c, const QString& sql) {
    QStringList rows;
    db::Statement st = c.prepare(sql);
    while (st.step()) {
        QStringList cells;
        // NULL becomes the marker <NULL>, so a NULL and an empty text read differently:
        // "7|…|<NULL>|45.5|real" against the empty INDEX in "Ёлкин|х|3400100000300||…".
        for (int i = 0; i < st.columnCount(); ++i) cells << (st.isNull(i) ? QStringLiteral("<NULL>") : st.text(i));
        rows << cells.join(QLatin1Char('|'));
    }
    return rows;
}

}  // namespace

TEST(JetText, DecodesPlainAndCompressedUtf16) {
    // In the compressed cases 0xFF 0xFE opens one-byte mode and each 0x00 toggles the width. So
    // 'a', then 0x00 to two bytes, then 0x01 0x04 (U+0401 Ё), then 0x00 back to one byte, then 'b'
    // gives "aЁb". A high surrogate followed by 'A' becomes U+FFFD then 'A', and an odd trailing
    // byte is dropped.
    struct Case { const char* what; std::initializer_list<int> bytes; const char* expected; } cases[] = {
        {"empty", {}, ""},
        {"plain UTF-16LE Cyrillic", {0x01, 0x04, 0x36, 0x04}, "Ёж"},
        {"plain text keeps a zero low byte", {0x00, 0x04, 0x41, 0x00}, "\u0400A"},
        {"compressed one-byte characters", {0xFF, 0xFE, 'a', 'b', 'c'}, "abc"},
        {"compressed, switching to two bytes and back",
         {0xFF, 0xFE, 'a', 0x00, 0x01, 0x04, 0x00, 'b'}, "aЁb"},
        {"surrogate pair", {0x3D, 0xD8, 0x00, 0xDE}, "\U0001F600"},
        {"lone surrogate", {0x3D, 0xD8, 0x41, 0x00}, "\uFFFDA"},
        {"dangling half character", {0x41, 0x00, 0x42}, "A"},
    };
    for (const auto& c : cases) EXPECT_EQ(decode(c.bytes), c.expected) << c.what;
}

TEST(JetFileFormat, ToldByTheHeaderNotTheName) {
    // The names mislead on purpose: a SQLite database named .mdb, text that begins like a Jet
    // header, and an empty .oks. Only the header may decide.
    TestDir dir;
    {
        db::Connection sqlite(dir.file("kladr.mdb"), db::Connection::Mode::ReadWriteCreate);
        sqlite.exec("CREATE TABLE t(a)");
    }
    QFile text(dir.file("notes.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("Standard Jet DB? no, just text");
    text.close();
    QFile empty(dir.file("empty.oks"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();

    struct Case { QString path; jet::FileFormat expected; } cases[] = {
        {fixture("KLADR.mdb"), jet::FileFormat::Jet},
        {fixture("buildings.oks"), jet::FileFormat::Jet},
        {dir.file("kladr.mdb"), jet::FileFormat::Sqlite},
        {dir.file("notes.mdb"), jet::FileFormat::Unknown},
        {dir.file("empty.oks"), jet::FileFormat::Unknown},
        {dir.file("absent.mdb"), jet::FileFormat::Missing},
        {dir.file(""), jet::FileFormat::Missing},
    };
    // An empty file is Unknown rather than Missing, and an empty path counts as Missing.
    for (const auto& c : cases) EXPECT_EQ(jet::DetectFileFormat(c.path), c.expected) << c.path.toStdString();
}

// The locks this process holds on a file, as /proc/locks lists them.
static QStringList locksOfThisProcessOn(const QString& path) {
    // Returns an empty list when /proc/locks cannot be read or the file cannot be stat'ed, so a
    // caller comparing two lists must first check one is non-empty.
    QFile locks(QStringLiteral("/proc/locks"));
    if (!locks.open(QIODevice::ReadOnly)) return {};
    const QString pid = QString::number(QCoreApplication::applicationPid());
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    const QString inode = QString::number(st.st_ino);
    QStringList held;
    for (const QByteArray& line : locks.readAll().split('\n')) {
        // After simplified() and a split on spaces, field 4 is the owner's pid and field 5 is
        // major:minor:inode, whose third section is the inode. The leading ordinal is dropped, so
        // two reads compare by the locks themselves.
        const QStringList f = QString::fromLatin1(line).simplified().split(QLatin1Char(' '));
        if (f.size() > 5 && f[4] == pid && f[5].section(QLatin1Char(':'), 2) == inode) held << f.mid(1).join(QLatin1Char(' '));
    }
    return held;
}

// The open project, its log or its index picked by mistake as a file to read is not opened a second
// time: closing that descriptor would drop every lock the process holds on it.
TEST(FileFormat, AFileThisProcessHoldsOpenIsNotReadAndKeepsItsLocks) {
    TestDir dir;
    const QString project = dir.file("p.velm");
    db::Connection open(project, db::Connection::Mode::ReadWriteCreate);
    // WAL mode and a written row make SQLite create the -wal log and the -shm index beside the
    // project and lock the index, which gives three files the process holds open.
    open.exec("PRAGMA journal_mode=WAL");
    open.exec("CREATE TABLE t(a)");
    open.exec("INSERT INTO t VALUES (1)");
    const QString index = project + QStringLiteral("-shm");
    const QStringList held = locksOfThisProcessOn(index);
    ASSERT_FALSE(held.isEmpty()) << "the index of a database in WAL mode is locked while it is open";
    for (const QString& file : {project, project + QStringLiteral("-wal"), index}) {
        ASSERT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_EQ(jet::DetectFileFormat(file), jet::FileFormat::InUse) << file.toStdString();
        // A fresh target for each file, so a refusal on one file cannot leave a table behind for
        // the next.
        db::Connection buildings(dir.file("b.sqlite"), db::Connection::Mode::ReadWriteCreate);
        EXPECT_THROW(jet::CopyTables(file, {QStringLiteral("Buildings")}, buildings), jet::JetError) << file.toStdString();
    }
    // The locks must be exactly as before, which holds only if no descriptor on these files was
    // opened and closed along the way.
    EXPECT_EQ(locksOfThisProcessOn(index), held);
    open.close();
    EXPECT_EQ(jet::DetectFileFormat(project), jet::FileFormat::Sqlite) << "once closed it is read as any file";
}

TEST(JetDatabase, DescribesTablesAndColumns) {
    jet::JetDatabase kladr(fixture("KLADR.mdb"));
    EXPECT_EQ(kladr.tableNames(), QStringList{"KLADR"});
    // Table lookup ignores case, and the Jet system table is hidden even when asked for by name.
    EXPECT_TRUE(kladr.hasTable("kladr"));
    EXPECT_FALSE(kladr.hasTable("MSysObjects"));
    QStringList described;
    for (const auto& c : kladr.columns("KLADR")) described << c.name + ' ' + c.sqlType();
    // Every text column is given a declared length and COLLATE NOCASE.
    EXPECT_EQ(described, (QStringList{"NAME VARCHAR(40) COLLATE NOCASE", "SOCR VARCHAR(10) COLLATE NOCASE",
                                      "CODE VARCHAR(13) COLLATE NOCASE", "INDEX VARCHAR(6) COLLATE NOCASE",
                                      "OCATD VARCHAR(11) COLLATE NOCASE", "STATUS VARCHAR(1) COLLATE NOCASE"}));

    jet::JetDatabase oks(fixture("buildings.oks"));
    const auto cols = oks.columns("Buildings");
    ASSERT_EQ(cols.size(), 5u);
    EXPECT_TRUE(cols[0].autoNumber);
    EXPECT_EQ(cols[0].sqlType(), "INTEGER");
    EXPECT_EQ(cols[4].sqlType(), "DOUBLE");
    EXPECT_FALSE(cols[1].autoNumber);
}

TEST(JetDatabase, CopiesBuildingsWithNullsIntact) {
    db::Connection mem(QString(), db::Connection::Mode::Memory);
    jet::JetDatabase oks(fixture("buildings.oks"));
    // copyTable returns the number of rows copied.
    EXPECT_EQ(oks.copyTable("Buildings", mem), 8);
    // The query the building-data loader runs.
    const QStringList rows = rowsOf(mem, "SELECT ID, CadastralNo, BuildingName, Assignation, Area, typeof(Area) "
                                         "FROM Buildings ORDER BY CadastralNo");
    // Sorting by CadastralNo as text puts ID 8 (34:04…) before 6 (34:28…). Area keeps type real
    // even for whole values such as 24.0, and a missing area stays a real NULL.
    EXPECT_EQ(rows, (QStringList{
                        "1|34:01:0000123:0005|Жилой дом|Жилое|120.5|real",
                        "2|34:01:0000123:0006|Гараж|Нежилое|24.0|real",
                        "3|34:01:0000123:0007|Сарай «Старый»|Нежилое|<NULL>|null",
                        "4|34:02:0000456:0100|Магазин|Нежилое|350.25|real",
                        "5|34:02:0000456:0101|Склад|Нежилое|80.0|real",
                        "8|34:04:0000777:0012|Ёмкость для воды|Сооружение|0.0|real",
                        "6|34:28:0000001:0001|Дом культуры|Нежилое|1200.0|real",
                        "7|34:28:0000001:0002|Котельная|<NULL>|45.5|real",
                    }));
}

TEST(JetDatabase, CopiesKladrWithCyrillicQuotesAndEmptyTextsIntact) {
    db::Connection mem(QString(), db::Connection::Mode::Memory);
    jet::JetDatabase jet(fixture("KLADR.mdb"));
    // The third argument names the target table, here Copy rather than KLADR.
    EXPECT_EQ(jet.copyTable("KLADR", mem, "Copy"), 33);
    const QStringList rows = rowsOf(mem, "SELECT NAME, SOCR, CODE, \"INDEX\", OCATD, STATUS FROM Copy "
                                         "WHERE CODE IN ('3400100000300', '3400400000100', '3401000100000', "
                                         "'3400100000499', '3400100000000') ORDER BY CODE");
    EXPECT_EQ(rows, (QStringList{
                        "Алексеевский|р-н|3400100000000||18202000000|0",
                        "Ёлкин|х|3400100000300||18202816002|0",
                        "Упразднённый|х|3400100000499||18202816004|0",
                        "им. \"Кирова\"|п|3400400000100|403010|18205816001|0",
                        "Калач-на-Дону|г|3401000100000|404507|18216501000|1",
                    }));
    // An empty index is an empty text, not a NULL; text compares without regard to case.
    EXPECT_EQ(mem.scalar("SELECT count(*) FROM Copy WHERE \"INDEX\" IS NULL").toInt(), 0);
    EXPECT_EQ(mem.scalar("SELECT count(*) FROM Copy WHERE \"INDEX\" = ''").toInt(), 13);
    // Uppercase 'ЁЛКИН' has to find 'Ёлкин', so the collation these columns get must fold Cyrillic
    // case, which SQLite's built-in NOCASE does only for ASCII letters.
    EXPECT_EQ(mem.scalar("SELECT CODE FROM Copy WHERE NAME = 'ЁЛКИН'").toString(), "3400100000300");
}

// The whole of both KLADR fixtures agrees with what mdb-export prints, row for row.
TEST(JetDatabase, AgreesWithMdbExportOnEveryRow) {
    const QString tool = QStandardPaths::findExecutable("mdb-export");
    if (tool.isEmpty()) GTEST_SKIP() << "mdb-export is not installed";
    // The classifier of a whole country lies outside the repository; the small one is always checked.
    const QString large = OutsideTestData(QStringLiteral("fixtures/jet/KLADR_large.mdb"));
    QStringList files{fixture("KLADR.mdb")};
    if (QFileInfo::exists(large)) files << large;
    for (const QString& file : files) {
        const std::string name = QFileInfo(file).fileName().toStdString();
        QProcess p;
        // -H leaves out the header line, -d "|" sets the delimiter and -q "" turns quoting off,
        // which gives lines in rowsOf's format.
        p.start(tool, {"-H", "-d", "|", "-q", "", file, "KLADR"});
        // The long timeout allows for exporting the country-wide classifier.
        ASSERT_TRUE(p.waitForFinished(60000));
        QStringList expected = QString::fromUtf8(p.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);

        db::Connection mem(QString(), db::Connection::Mode::Memory);
        jet::JetDatabase jet(file);
        EXPECT_EQ(jet.copyTable("KLADR", mem), expected.size()) << name;
        // Rowid order is the order of insertion, which must follow the file's own row order for
        // the rows to line up with mdb-export's.
        const QStringList rows = rowsOf(mem, "SELECT NAME, SOCR, CODE, \"INDEX\", OCATD, STATUS FROM KLADR ORDER BY rowid");
        ASSERT_EQ(rows.size(), expected.size()) << name;
        for (qsizetype i = 0; i < rows.size(); ++i) ASSERT_EQ(rows[i], expected[i]) << name << " row " << i;
    }
    // The skip comes only after the small fixture has been checked, so a missing large file still
    // reports as skipped, not as passed.
    if (!QFileInfo::exists(large)) GTEST_SKIP() << OutsideTestDataMissing(QStringLiteral("fixtures/jet/KLADR_large.mdb"));
}

TEST(CopyTables, ReadsJetAndSqliteFilesAlike) {
    TestDir dir;
    const QString sqliteCopy = dir.file("KLADR.mdb");
    {
        db::Connection file(sqliteCopy, db::Connection::Mode::ReadWriteCreate);
        jet::CopyTables(fixture("KLADR.mdb"), {"KLADR"}, file);
        // Rollback-journal mode leaves the copy as a single ordinary SQLite file when it is opened
        // again by path.
        file.exec("PRAGMA journal_mode=DELETE");
    }
    for (const QString& path : {fixture("KLADR.mdb"), sqliteCopy}) {
        db::Connection mem(QString(), db::Connection::Mode::Memory);
        // The table is asked for in lower case, yet the copy keeps the source's spelling KLADR, as
        // the column check shows.
        jet::CopyTables(path, {"kladr"}, mem);
        EXPECT_EQ(mem.scalar("SELECT count(*) FROM KLADR").toInt(), 33) << path.toStdString();
        EXPECT_EQ(mem.scalar("SELECT NAME FROM KLADR WHERE NAME = 'упразднённый'").toString(), "Упразднённый");
        EXPECT_EQ(mem.columnNames("kladr"), (QStringList{"NAME", "SOCR", "CODE", "INDEX", "OCATD", "STATUS"}));
    }
}

TEST(CopyTables, SqliteFileWithPlainColumnsGetsCaseInsensitiveText) {
    TestDir dir;
    const QString path = dir.file("b.oks");
    {
        db::Connection f(path, db::Connection::Mode::ReadWriteCreate);
        // Only CadastralNo is declared as text. Note has no type at all and holds a blob.
        f.exec("CREATE TABLE Buildings (ID INTEGER, CadastralNo VARCHAR(40), Area DOUBLE, Note)");
        f.exec("INSERT INTO Buildings VALUES (1, '34:01:0000001:0001', NULL, x'00ff')");
        f.exec("PRAGMA journal_mode=DELETE");
    }
    db::Connection mem(QString(), db::Connection::Mode::Memory);
    jet::CopyTables(path, {"Buildings"}, mem);
    EXPECT_EQ(rowsOf(mem, "SELECT ID, CadastralNo, Area, hex(Note) FROM Buildings"),
              QStringList{"1|34:01:0000001:0001|<NULL>|00FF"});
    const QString ddl = mem.scalar("SELECT sql FROM sqlite_master WHERE name = 'Buildings'").toString();
    // A SQLite source gets the same NOCASE text as a Jet one, while DOUBLE stays as declared and
    // the blob passes through byte for byte (00FF).
    EXPECT_TRUE(ddl.contains("\"CadastralNo\" VARCHAR(40) COLLATE NOCASE")) << ddl.toStdString();
    EXPECT_TRUE(ddl.contains("\"Area\" DOUBLE,")) << ddl.toStdString();
}

TEST(CopyTables, RefusesMissingFilesUnknownFormatsAndMissingTables) {
    TestDir dir;
    QFile text(dir.file("text.mdb"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("hello");
    text.close();
    // A missing file, text that is no database, and two real files each asked for the other's
    // table.
    struct Case { QString path; QString table; } cases[] = {
        {dir.file("absent.mdb"), "KLADR"},
        {dir.file("text.mdb"), "KLADR"},
        {fixture("KLADR.mdb"), "Buildings"},
        {fixture("buildings.oks"), "KLADR"},
    };
    for (const auto& c : cases) {
        db::Connection mem(QString(), db::Connection::Mode::Memory);
        EXPECT_THROW(jet::CopyTables(c.path, {c.table}, mem), jet::JetError) << c.path.toStdString();
        EXPECT_FALSE(mem.tableExists(c.table)) << "nothing is left half-copied";
    }
    // Opening a non-Jet file throws in the constructor, before any table is read.
    EXPECT_THROW(jet::JetDatabase(dir.file("text.mdb")), jet::JetError);
}
