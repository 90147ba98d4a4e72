/*
 * Tests how LogOperation records an operation into the Logs table. HistoryFixture opens a project
 * and sets the computer, Windows and database user names and a fresh CurrentOperation whose object
 * is aParcels. Each test starts the operation with Begin, calls LogOperation, then reads Logs back
 * through rows and lastRow. Whether a row is written or not, CurrentOperation's start time and
 * count must afterwards be reset.
 */
#include "ProjectFixture.h"
#include "core/ChangeHistory.h"
#include <gtest/gtest.h>

using namespace velm;

namespace {
struct HistoryFixture : ProjectFixture {
    HistoryFixture() {
        EXPECT_TRUE(open());
        ComputerName = "COMP";
        WindowsUserName = "ivanov";
        DatabaseUserName = "admin";
        CurrentOperation = BASE_OPERATION();
        CurrentOperation.ObjectProgName = "aParcels";
    }
    // Counts every row in Logs, so each case needs a fresh fixture to start from zero.
    int rows() { return db().scalar("SELECT COUNT(*) FROM Logs").toInt(); }
    QString lastRow() {
        // Joins the Objects and Operations tables to turn the row's IDs back into names, and takes
        // the newest row by rowid.
        return db().scalar("SELECT o.ProgName || '/' || p.ProgName || '/' || l.\"Count\" || '/' || l.Comp || '/' || l.BaseUser "
                           "FROM Logs l JOIN Objects o ON o.ID = l.ObjectID JOIN Operations p ON p.ID = l.OperationID "
                           "ORDER BY l.rowid DESC LIMIT 1").toString();
    }
};
}  // namespace

TEST(ChangeHistory, WritesOnlyStartedOperationsWithListedNames) {
    struct Case {
        const char* object;     // passed object name ("" keeps the shell's)
        const char* operation;
        bool begin;
        const char* expected;   // "" = nothing written
    } cases[] = {
        {"", "tbAdd", true, "aParcels/tbAdd/1/COMP/admin"},
        {"aNewBase", "frmNewDB", true, "aNewBase/frmNewDB/1/COMP/admin"},
        {"", "tbAdd", false, ""},             // never begun: no start time
        {"", "tbNoSuchButton", true, ""},     // operation not in the vocabulary
        {"aNoSuchAction", "tbAdd", true, ""}, // object not in the vocabulary
        {"", "TBADD", true, ""},              // names match case-sensitively
    };
    for (const auto& tc : cases) {
        // A new fixture per case resets CurrentOperation, so a case's leftovers cannot reach the
        // next one.
        HistoryFixture f;
        if (tc.begin) CurrentOperation.Begin(QDateTime::currentDateTime());
        LogOperation(CurrentOperation, tc.object, tc.operation, 1);
        // An empty expected string means no row may be written.
        if (*tc.expected) {
            ASSERT_EQ(f.rows(), 1) << tc.object << tc.operation;
            EXPECT_EQ(f.lastRow(), tc.expected);
        } else {
            EXPECT_EQ(f.rows(), 0) << tc.object << tc.operation;
        }
        // The passed object name applies to one row only; the counters are reset either way.
        EXPECT_EQ(CurrentOperation.ObjectProgName, "aParcels");
        EXPECT_FALSE(CurrentOperation.Start.isValid());
        EXPECT_EQ(CurrentOperation.Count, 0);
    }
}

TEST(ChangeHistory, PostsAreCountedAndIdentitiesTruncated) {
    HistoryFixture f;
    ComputerName = QString(40, QLatin1Char('C'));
    CurrentOperation.Begin(QDateTime::currentDateTime());
    // Each of the ten calls adds one to Count, so the logged count is 10.
    for (int i = 0; i < 10; ++i) LogAterPost();
    EXPECT_EQ(CurrentOperation.Count, 10);
    LogOperation(CurrentOperation, "", "tbEdit", CurrentOperation.Count);
    EXPECT_EQ(f.db().scalar("SELECT \"Count\" FROM Logs").toInt(), 10);
    // The 40-character computer name is stored as its first 29 characters.
    EXPECT_EQ(f.db().scalar("SELECT Comp FROM Logs").toString(), QString(29, QLatin1Char('C')));
    EXPECT_EQ(CurrentOperation.OperationProgName, "tbEdit");  // the operation name stays
}

TEST(ChangeHistory, NothingIsWrittenWithoutHistoryTables) {
    ProjectFixture f(false);
    ASSERT_TRUE(f.open());
    CurrentOperation = BASE_OPERATION();
    CurrentOperation.ObjectProgName = "aParcels";
    CurrentOperation.Begin(QDateTime::currentDateTime());
    // LogOperation must not throw on this project and must still reset the count.
    EXPECT_NO_THROW(LogOperation(CurrentOperation, "", "tbAdd", 1));
    EXPECT_EQ(CurrentOperation.Count, 0);
}
