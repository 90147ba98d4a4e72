// The file choosers and the open project: on Linux closing any descriptor of a file drops every
// lock the process holds on it, so a chooser that opened the project, its log or its shared-memory
// index to guess their kind would leave the project unguarded, and the next SQLite program to open
// it would rebuild the index under the program's mapping. The real choosers are shown here, on the
// project's folder and on another one, and cancelled as a user cancels them.
#include "LiveFileSoak.h"
#include "ShellWindowFixture.h"
#include <QDir>
#include <QFileDialog>
#include <QProcess>
#include <QTreeView>

namespace {
// Another program asks for the project alone (leaving the log needs an exclusive lock) and is
// refused while the program holds it; its answer, or "refused".
QString exclusiveOpenByAnotherProgram(const QString& path) {
    QProcess shell;
    shell.start(QStringLiteral("sqlite3"), {path, QStringLiteral("PRAGMA journal_mode=DELETE;")});
    if (!shell.waitForFinished(60000)) return QStringLiteral("the sqlite3 shell did not run");
    const QString said = QString::fromUtf8(shell.readAllStandardOutput() + shell.readAllStandardError()).trimmed();
    return shell.exitCode() != 0 && said.contains(QStringLiteral("locked")) ? QStringLiteral("refused") : said;
}
}  // namespace

TEST_F(ShellWindowTest, ChoosersLeaveTheOpenProjectLockedAgainstOtherPrograms) {
    const QString project = createProject(QStringLiteral("Проект"));
    ASSERT_TRUE(dm->Connected());
    const QString other = folder() + QStringLiteral("другая/");
    for (const QString& where : {folder(), other}) {
        ASSERT_TRUE(QDir().mkpath(where + QStringLiteral("Архив")));   // a row for the folder chooser too
        QFile notes(where + QStringLiteral("заметки"));                // a file whose name tells no kind
        ASSERT_TRUE(notes.open(QIODevice::WriteOnly));
        notes.write("СПК Заря\n");
    }
    const QString index = project + QStringLiteral("-shm");
    const QStringList projectLocks = ProcessLocksOn(project);
    const QStringList indexLocks = ProcessLocksOn(index);
    ASSERT_FALSE(projectLocks.isEmpty()) << "the open project is locked";
    ASSERT_FALSE(indexLocks.isEmpty()) << "its shared-memory index is locked";

    const QString book = QStringLiteral("Файлы Excel 2007 (*.xlsx);;Все файлы (*)");
    const struct {
        const char* what;
        std::function<QString(const QString& where)> choose;
    } choosers[] = {
        {"open", [&](const QString& where) { return ChooseOpenFile(window.get(), where + QStringLiteral("нет.velm"), ProjectFileFilter()); }},
        {"open, all files", [&](const QString& where) { return ChooseOpenFile(window.get(), where, QStringLiteral("Все файлы (*)")); }},
        {"save", [&](const QString& where) { return ChooseSaveFile(window.get(), where + QStringLiteral("итог"), book, QStringLiteral("xlsx")); }},
        {"folder", [&](const QString& where) { return ChooseFolder(window.get(), QStringLiteral("Папка"), where); }},
    };
    const FileDialogHook answering = SetFileDialogHook({});
    for (const auto& c : choosers) {
        for (const QString& where : {folder(), other}) {
            SCOPED_TRACE(std::string(c.what) + " in " + where.toStdString());
            DialogScript s;
            s.then([&](QWidget* w) {
                auto* chooser = qobject_cast<QFileDialog*>(w);
                ASSERT_NE(chooser, nullptr);
                auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
                ASSERT_NE(view, nullptr);
                // The folder's listing comes back in one batch: a row shown means every name in it was seen.
                const QAbstractItemModel* files = view->model();
                for (int i = 0; i < 500 && files->rowCount(view->rootIndex()) < 1; ++i) QTest::qWait(10);
                EXPECT_GE(files->rowCount(view->rootIndex()), 1);
                QApplication::processEvents();
                QTest::keyClick(w, Qt::Key_Escape);
            });
            EXPECT_EQ(c.choose(where), QString());
            expectScriptDone(s);
            // Checked before another program comes: with the locks gone it would take the project.
            ASSERT_EQ(ProcessLocksOn(project), projectLocks);
            ASSERT_EQ(ProcessLocksOn(index), indexLocks);
            EXPECT_EQ(exclusiveOpenByAnotherProgram(project), QStringLiteral("refused"));
        }
    }
    SetFileDialogHook(answering);
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("PRAGMA quick_check")).toString(), QStringLiteral("ok"));
}

// The README's way of reading the live file: another program opens it read-only over and over
// while the program writes, reads back and shows its choosers. Nothing is lost on either side and
// the file stays whole. (bench_live_file_readers runs the same for minutes.)
TEST_F(ShellWindowTest, AnotherProgramReadingTheLiveFileOverAndOverLosesNothing) {
    const QString project = createProject(QStringLiteral("Проект"));
    ASSERT_TRUE(dm->Connected());
    const LiveFileSoakResult r = SoakTheLiveFile(dm->ADOConnection, LiveFileSoakPlan{30, 0, 20, 5});
    EXPECT_EQ(r.rounds, 30);
    EXPECT_EQ(r.chooserShows, 6);
    EXPECT_GE(r.readerAnswers, 2);
    EXPECT_EQ(r.mismatch, QString());
    EXPECT_EQ(r.readerErrors, QStringList());
    EXPECT_EQ(r.integrity, QStringLiteral("ok"));
    EXPECT_TRUE(r.locksKept);
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Zors")).toLongLong(), r.rowsWritten);
}
