// A file the program writes under a name is never written through a link, nor is another file
// written that another program put at that name: at every moment the engine takes up the name
// (in turn), another program exchanges a symbolic link, or a second name of another file, into
// it. The file the link leads to, or that has the second name, stays byte for byte; the project
// keeps its rows; the command is done with the right file written, or refused with a reason.
#include "FileContents.h"
#include "NameSwapVfs.h"
#include "TempDir.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/db/Connection.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include "SmallProject.h"

using namespace velm;
using velm::test::makeProject;
using velm::test::removeFiles;

namespace {

bool sameFile(const QString& a, const QString& b) {
    struct stat sa {}, sb {};
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 && ::stat(QFile::encodeName(b).constData(), &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

enum class Put { SymbolicLink, SecondName };

// What the other program does: `spare` is made a symbolic link to `victim`, or a second name of
// it, and is exchanged with `name` in one step; what stood at `name` is then at `spare`.
void exchangeInto(const QString& name, const QString& victim, Put put, const QString& spare) {
    const QByteArray s = QFile::encodeName(spare);
    ::unlink(s.constData());
    const int made = put == Put::SymbolicLink ? ::symlink(QFile::encodeName(victim).constData(), s.constData())
                                              : ::link(QFile::encodeName(victim).constData(), s.constData());
    ASSERT_EQ(made, 0);
    ASSERT_EQ(::renameat2(AT_FDCWD, s.constData(), AT_FDCWD, QFile::encodeName(name).constData(), RENAME_EXCHANGE), 0);
}

struct Victim {
    const char* name;
    QString path;
    std::function<void()> make;
};

}  // namespace

TEST(NameSwap, TheCompactionsBackupIsWrittenOnlyIntoAnEarlierBackup) {
    TestDir dir;
    const QString project = dir.file(QStringLiteral("Проект.velm"));
    const QString backup = CompactBackupName(project);
    const QString spare = dir.file(QStringLiteral("spare"));
    const QString earlier = dir.file(QStringLiteral("earlier.velm"));
    const QString full = dir.file(QStringLiteral("full.velm"));
    makeProject(earlier, 30);
    makeProject(full, 300);
    const QString otherProject = dir.file(QStringLiteral("другой.velm"));
    const QString notes = dir.file(QStringLiteral("заметки.txt"));
    const Victim victims[] = {
        {"another closed project", otherProject, [&] { makeProject(otherProject, 7); }},
        {"a user's text file", notes,
         [&] {
             QFile f(notes);
             ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
             f.write("Заметки\n");
         }},
    };
    const std::pair<Put, const char*> puts[] = {{Put::SymbolicLink, "a symbolic link"}, {Put::SecondName, "a second name"}};
    NameSwapVfs vfs;
    for (const Victim& victim : victims) {
        for (const auto& [put, putName] : puts) {
            int n = 1;
            for (;; ++n) {
                SCOPED_TRACE(std::string(putName) + " to " + victim.name + ", at the time the name is taken up: " +
                             std::to_string(n));
                victim.make();
                removeFiles(project);
                removeFiles(backup);
                ::unlink(QFile::encodeName(spare).constData());
                ASSERT_TRUE(QFile::copy(full, project));
                ASSERT_TRUE(QFile::copy(earlier, backup));
                const QByteArray victimBefore = bytesOf(victim.path);
                QString error;
                bool compacted = false;
                {
                    db::Connection open(project);
                    open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 100"));
                    vfs.watch(backup, n, [&] { exchangeInto(backup, victim.path, put, spare); });
                    compacted = CompactDatabase(open, &error);
                    vfs.stop();
                }
                EXPECT_EQ(bytesOf(victim.path), victimBefore) << "the file the other program put there is untouched";
                EXPECT_EQ(plotsOfWholeDatabase(project), 100);
                if (compacted) {
                    EXPECT_FALSE(isLink(backup));
                    EXPECT_FALSE(sameFile(backup, victim.path));
                    EXPECT_EQ(plotsOfWholeDatabase(backup), 100) << "the backup holds the project as it was compacted";
                } else {
                    EXPECT_FALSE(error.isEmpty());
                }
                if (!vfs.swapped()) break;
            }
            EXPECT_GE(n, 3) << "the name was taken up at least twice";
        }
    }
}

// A save as onto a link the user chose writes the project it leads to. Once the link is resolved,
// another program exchanges a symbolic link to another file into that project's name.
TEST(NameSwap, ASaveAsThroughALinkWritesNowhereElse) {
    TestDir dir;
    const QString source = dir.file(QStringLiteral("source.velm"));
    const QString target = dir.file(QStringLiteral("Проект.velm"));
    const QString chosen = dir.file(QStringLiteral("ссылка.velm"));
    const QString spare = dir.file(QStringLiteral("spare"));
    const QString otherProject = dir.file(QStringLiteral("другой.velm"));
    makeProject(source, 50);
    makeProject(target, 20);
    makeProject(otherProject, 7);
    ASSERT_TRUE(QFile::link(target, chosen));
    const QByteArray targetBefore = bytesOf(target);
    const QByteArray otherBefore = bytesOf(otherProject);
    NameSwapVfs vfs;
    db::Connection open(source);
    int n = 1;
    for (;; ++n) {
        SCOPED_TRACE("at the time the name is taken up: " + std::to_string(n));
        QString error;
        vfs.watch(target, n, [&] { exchangeInto(target, otherProject, Put::SymbolicLink, spare); });
        const bool saved = SaveDatabaseCopy(open, chosen, &error);
        vfs.stop();
        EXPECT_EQ(bytesOf(otherProject), otherBefore) << "the file the link put there leads to is untouched";
        if (!vfs.swapped()) {
            EXPECT_TRUE(saved) << error.toStdString();
            EXPECT_EQ(plotsOfWholeDatabase(target), 50);
            break;
        }
        EXPECT_FALSE(saved);
        EXPECT_FALSE(error.isEmpty());
        // The project the user chose, now at the spare name, as it was; it goes back under its name.
        EXPECT_EQ(bytesOf(spare), targetBefore);
        ASSERT_EQ(::rename(QFile::encodeName(spare).constData(), QFile::encodeName(target).constData()), 0);
    }
    EXPECT_GE(n, 3) << "the name was taken up at least twice";
}

// A project in a folder the user reached through a link: only the last part of a name is never
// followed. The compaction makes its backup new and then writes over the earlier one; a save as
// writes a new name and then over the project it made.
TEST(NameSwap, AFolderReachedThroughALinkIsFollowed) {
    TestDir dir;
    ASSERT_TRUE(QDir().mkdir(dir.file(QStringLiteral("папка"))));
    ASSERT_TRUE(QFile::link(dir.file(QStringLiteral("папка")), dir.file(QStringLiteral("ссылка"))));
    const QString project = dir.file(QStringLiteral("ссылка/Проект.velm"));
    const QString copy = dir.file(QStringLiteral("ссылка/Копия.velm"));
    makeProject(project, 50);
    db::Connection open(project);
    for (const int rows : {40, 30}) {
        SCOPED_TRACE(rows);
        open.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > %1").arg(rows));
        QString error;
        EXPECT_TRUE(CompactDatabase(open, &error)) << error.toStdString();
        EXPECT_EQ(plotsOfWholeDatabase(CompactBackupName(project)), rows);
        EXPECT_TRUE(SaveDatabaseCopy(open, copy, &error)) << error.toStdString();
        EXPECT_EQ(plotsOfWholeDatabase(copy), rows);
    }
}
