// A change of a project's journal mode while another program writes it and lets readers in: the
// engine refuses it at once, without its own wait. The program's connections wait for it as for
// any lock, on the windows' thread and on a worker alike: the other program's end lets it go on,
// a wait stopped is refused at once as a held file.
#include "TempDir.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/DbError.h"
#include "platform/db/LockWait.h"
#include <QFile>
#include <sqlite3.h>
#include <atomic>
#include <gtest/gtest.h>
#include <thread>

using namespace velm::db;

namespace {

// A database in rollback-journal mode, and another program's connection writing it.
struct WrittenByAnother {
    sqlite3* other = nullptr;
    explicit WrittenByAnother(const QString& path) {
        EXPECT_EQ(sqlite3_open_v2(QFile::encodeName(path).constData(), &other,
                                  SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr),
                  SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(other,
                               "PRAGMA journal_mode=DELETE; CREATE TABLE t (x); INSERT INTO t VALUES (1); "
                               "BEGIN IMMEDIATE; UPDATE t SET x = 2;",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK)
            << sqlite3_errmsg(other);
    }
    ~WrittenByAnother() {
        if (!sqlite3_get_autocommit(other)) sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
        sqlite3_close(other);
    }
};

enum class Where { WindowsThread, Worker };

}  // namespace

TEST(LockWait, AnOpenForWritingMeetingAWriterWaitsAndAStoppedWaitIsRefusedAtOnce) {
    const struct {
        const char* what;
        bool otherEnds;  // the other program commits during the wait; else the wait is stopped
        Where where;
    } cases[] = {
        {"open for writing, the writer ends, windows' thread", true, Where::WindowsThread},
        {"open for writing, the wait stopped, windows' thread", false, Where::WindowsThread},
        {"open for writing, the writer ends, a worker", true, Where::Worker},
        {"open for writing, the wait stopped, a worker", false, Where::Worker},
    };
    int n = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TestDir dir;
        const QString path = dir.file(QStringLiteral("p%1.velm").arg(++n));
        WrittenByAnother writer(path);
        std::atomic<int> waits{0};
        // The wait lets the other program end its write at its third try, or stops there.
        const LockWait wait = [&](int) {
            if (++waits < 3) return true;
            if (!c.otherEnds) return false;
            sqlite3_exec(writer.other, "COMMIT", nullptr, nullptr, nullptr);
            return true;
        };
        int failure = SQLITE_OK;
        QString mode;
        const auto open = [&] {
            try {
                Connection opened(path);
                mode = opened.scalar(QStringLiteral("PRAGMA journal_mode")).toString();
            } catch (const DbError& e) {
                failure = e.code();
            }
        };
        if (c.where == Where::WindowsThread) {
            const LockWait before = SetLockWait(wait);
            open();
            SetLockWait(before);
        } else {
            const LockWait before = SetWorkersLockWait(wait);
            std::thread(open).join();
            SetWorkersLockWait(before);
        }
        EXPECT_GE(waits.load(), 3) << "the change was refused without a wait";
        if (c.otherEnds) {
            EXPECT_EQ(failure, SQLITE_OK);
            EXPECT_EQ(mode, QStringLiteral("wal"));
        } else {
            EXPECT_TRUE(IsHeldFailure(failure)) << failure;
            EXPECT_EQ(waits.load(), 3) << "a stopped wait went on";
        }
    }
}
