// After its first read a connection looks once more at the log and the log's index it has open,
// before it writes: a second name given to either since the look before the open is found. Found
// alike through the engine's own records of its files and, under a layer of a test's own whose
// records the program does not know, through every descriptor of the process.
#include "AnotherUser.h"
#include "FaultyDiskVfs.h"
#include "TempDir.h"
#include "platform/db/CompanionFiles.h"
#include "platform/db/Connection.h"
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

TEST(CompanionLook, ASecondNameOfTheOpenLogOrIndexIsFound) {
    for (const bool layered : {false, true}) {
        for (const char* suffix : {"-wal", "-shm"}) {
            SCOPED_TRACE(std::string(layered ? "under a layer of the test's, " : "through the engine's records, ") + suffix);
            TestDir dir;
            const QString path = dir.file(QStringLiteral("p.db"));
            db::Connection(path, db::Connection::Mode::ReadWriteCreate).exec(QStringLiteral("CREATE TABLE t (a)"));
            std::optional<FaultyDisk> layer;
            if (layered) layer.emplace();
            db::Connection c(path, db::Connection::Mode::ReadWrite);
            c.scalar(QStringLiteral("SELECT COUNT(*) FROM t"));
            EXPECT_EQ(db::OpenCompanionProblem(c.handle()), QString());
            const QString other = dir.file(QStringLiteral("other"));
            ASSERT_EQ(::link(QFile::encodeName(path + QLatin1String(suffix)).constData(), QFile::encodeName(other).constData()), 0);
            const QString problem = db::OpenCompanionProblem(c.handle());
            EXPECT_TRUE(problem.contains(path + QLatin1String(suffix)) && problem.contains(QStringLiteral("другие имена")))
                << problem.toStdString();
            ASSERT_EQ(::unlink(QFile::encodeName(other).constData()), 0);
            EXPECT_EQ(db::OpenCompanionProblem(c.handle()), QString());
        }
    }
}

// The same look finds the log or index it has open given to another user since the look before
// the open, unless that user may write the database anyway (his group may write it, or anybody).
TEST(CompanionLook, AnOpenLogOrIndexOfAnotherUserIsFoundUnlessHeMayWriteTheDatabase) {
    const std::optional<AnotherUser> other = anotherUserToGiveFilesTo();
    if (!other) GTEST_SKIP() << kNoOtherUser;
    const struct {
        const char* what;
        mode_t mode;
        bool hisGroup;
        bool found;
    } cases[] = {
        {"a database of this user's alone", 0600, false, true},
        {"a database others may read", 0644, false, true},
        {"a database his group may write", 0660, true, false},
        {"a database anybody may write", 0666, false, false},
    };
    for (const bool layered : {false, true}) {
        for (const char* suffix : {"-wal", "-shm"}) {
            for (const auto& c : cases) {
                SCOPED_TRACE(std::string(layered ? "under a layer of the test's, " : "through the engine's records, ") +
                             suffix + ", " + c.what);
                TestDir dir;
                const QString path = dir.file(QStringLiteral("p.db"));
                db::Connection(path, db::Connection::Mode::ReadWriteCreate).exec(QStringLiteral("CREATE TABLE t (a)"));
                ASSERT_EQ(::chmod(QFile::encodeName(path).constData(), c.mode), 0);
                if (c.hisGroup) ASSERT_TRUE(AnotherUser::give(path, ::geteuid(), other->group));
                std::optional<FaultyDisk> layer;
                if (layered) layer.emplace();
                db::Connection open(path, db::Connection::Mode::ReadWrite);
                open.scalar(QStringLiteral("SELECT COUNT(*) FROM t"));
                ASSERT_EQ(db::OpenCompanionProblem(open.handle()), QString());
                ASSERT_TRUE(other->give(path + QLatin1String(suffix)));
                const QString problem = db::OpenCompanionProblem(open.handle());
                if (c.found)
                    EXPECT_TRUE(problem.contains(path + QLatin1String(suffix)) && problem.contains(other->name))
                        << problem.toStdString();
                else
                    EXPECT_EQ(problem, QString());
            }
        }
    }
}
