// Whether a project file is whole is what the engine says after it has read the file with its
// log. A log cut short while it was being written back into a file that grew (a kill, a crash, a
// power loss, a full disk during the checkpoint after a large import, a compaction, a save as)
// leaves the file shorter than its first page says, with every page in the log: the window's
// check of a chosen file accepts it, the open opens it and every committed row is there. The same
// file without its log is damaged and refused.
#include "FileSizeLimit.h"
#include "ProjectFixture.h"
#include "core/ProjectFileCheck.h"
#include <sqlite3.h>
#include <string>

using namespace velm;

namespace {
// The number of pages a database file's first page states, and the number the file holds.
struct Pages {
    qint64 stated = 0, held = 0;
};
Pages pagesOf(const QString& path) {
    const QByteArray header = fileBytes(path).left(100);
    if (header.size() < 100) return {};
    const auto number = [&](int at, int bytes) {
        qint64 v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | quint8(header[at + i]);
        return v;
    };
    const qint64 pageSize = number(16, 2) == 1 ? 65536 : number(16, 2);
    return {number(28, 4), QFileInfo(path).size() / pageSize};
}

std::string plotsOf(const db::Connection& c) {
    return c.scalar(QStringLiteral("SELECT COUNT(*) || '/' || TOTAL(Area) FROM Parcels")).toString().toStdString();
}
}  // namespace

TEST(ProjectFileCheck, AProjectWhoseLogWasCutShortWhileWrittenBackOpensWithEveryRow) {
    ProjectFixture f;
    const QString path = f.path();
    std::string committed;
    {
        db::Connection c(path);
        c.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        c.exec(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5000) "
                              "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area) "
                              "SELECT '61:1:' || i, '61:1:' || i, 1, i FROM n"));
        committed = plotsOf(c);
        const qint64 pageSize = c.scalar(QStringLiteral("PRAGMA page_size")).toLongLong();
        // The log goes back into the file until the disk is full a few pages past the file's old
        // end, and the program is gone before room is made: its close finds the disk as full.
        const FileSizeLimit full(rlim_t(QFileInfo(path).size() + 8 * pageSize));
        EXPECT_NE(sqlite3_wal_checkpoint_v2(c.handle(), "main", SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr), SQLITE_OK);
        c.close();
    }
    const Pages pages = pagesOf(path);
    ASSERT_GT(pages.stated, pages.held) << "the file is as long as its first page says";
    ASSERT_GT(QFileInfo(path + QStringLiteral("-wal")).size(), 0);
    // The same file without its log: a copy of the file alone.
    const QString alone = f.dir.file(QStringLiteral("alone.velm"));
    ASSERT_TRUE(QFile::copy(path, alone));
    QFile(alone).setPermissions(QFile::ReadOwner | QFile::WriteOwner);

    EXPECT_EQ(ProjectFileProblem(path).toStdString(), "");
    {
        db::Connection c(path, db::Connection::Mode::ReadOnly);
        EXPECT_EQ(c.scalar(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        EXPECT_EQ(plotsOf(c), committed);
    }
    ASSERT_TRUE(f.open());
    EXPECT_EQ(plotsOf(f.db()), committed);
    EXPECT_TRUE(f.shown.empty()) << f.shown.front().toStdString();

    EXPECT_EQ(ProjectFileProblem(alone).toStdString(), "файл повреждён или не является базой данных проекта");
}
