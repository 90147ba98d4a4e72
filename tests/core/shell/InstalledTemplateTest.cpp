// An installation for every user keeps the template of new projects in a folder of its own that
// the users may only read. A user who may not write there still makes a new project from it in a
// folder of their own: whatever journal mode the template was left in, as long as it holds the
// whole database by itself. One it cannot be read without (changes in a log beside it) is refused
// with the files it would need written and the folder that does not let them be.
#include "AsAnotherUser.h"
#include "FileContents.h"
#include "ShellProject.h"
#include "TempDir.h"
#include "TestProcess.h"
#include "core/shell/DatabaseFiles.h"
#include "platform/db/Connection.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// A user and group this process is not (the system's "nobody").
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// Runs `operation` as a user who may not write the installation's folder: this process, when it
// is not root (the folder's mode refuses it), else a child that has become another user (root
// writes every folder whatever its mode).
testsupport::AsUserOutcome asUserOfTheInstallation(const std::function<bool(QString*)>& operation) {
    if (::geteuid() != 0) {
        testsupport::AsUserOutcome outcome;
        outcome.done = operation(&outcome.reason);
        return outcome;
    }
    return testsupport::RunAsUser(kOtherUser, kOtherGroup, operation);
}

}  // namespace

TEST(InstalledTemplate, ANewProjectIsMadeFromATemplateTheUserMayOnlyRead) {
    TestDir dir;
    const QString root = QFileInfo(dir.dir.path()).canonicalFilePath();
    const QString made = QDir(root).filePath(QStringLiteral("made"));
    const QString installation = QDir(root).filePath(QStringLiteral("программа"));
    const QString projects = QDir(root).filePath(QStringLiteral("проекты"));
    ASSERT_TRUE(QDir().mkpath(made));
    ASSERT_TRUE(QDir().mkpath(installation));
    ASSERT_TRUE(QDir().mkpath(projects));
    testsupport::LetOthersThrough(root);
    ASSERT_EQ(::chmod(encoded(projects).constData(), 0777), 0);
    const QString templ = QDir(installation).filePath(QStringLiteral("Dediroz.mdb"));

    struct Case {
        const char* name;
        std::function<void(const QString& built)> leave;  // what became of the template once built
        bool made;                                        // the new project is made
    } cases[] = {
        {"the template as the build writes it", [](const QString&) {}, true},
        {"a template once opened as a project: write-ahead mode, nothing in a log",
         [](const QString& built) { db::Connection opened(built); }, true},
        {"a template with a change in a log beside it",
         [](const QString& built) {
             db::Connection opened(built);
             opened.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
             opened.exec(QStringLiteral("INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('note', 'x')"));
             // The file and its log as they stand while the change is only in the log.
             ASSERT_TRUE(QFile::copy(built + QStringLiteral("-wal"), built + QStringLiteral(".log")));
             ASSERT_TRUE(QFile::copy(built, built + QStringLiteral(".file")));
         },
         false},
    };
    int number = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString built = QDir(made).filePath(QStringLiteral("template%1.velm").arg(++number));
        CreateShellProject(built);
        c.leave(built);
        ASSERT_EQ(::chmod(encoded(installation).constData(), 0755), 0);
        for (const QString& name : QDir(installation).entryList(QDir::Files | QDir::Hidden))
            QFile::remove(QDir(installation).filePath(name));
        const bool withLog = QFileInfo::exists(built + QStringLiteral(".log"));
        ASSERT_TRUE(QFile::copy(withLog ? built + QStringLiteral(".file") : built, templ));
        if (withLog) ASSERT_TRUE(QFile::copy(built + QStringLiteral(".log"), templ + QStringLiteral("-wal")));
        for (const QString& name : QDir(installation).entryList(QDir::Files | QDir::Hidden))
            ASSERT_EQ(::chmod(encoded(QDir(installation).filePath(name)).constData(), 0444), 0);
        ASSERT_EQ(::chmod(encoded(installation).constData(), 0555), 0);
        const QStringList installed = QDir(installation).entryList(QDir::Files | QDir::Hidden);

        const QString target = QDir(projects).filePath(QStringLiteral("Новый%1.velm").arg(number));
        const testsupport::AsUserOutcome outcome = asUserOfTheInstallation([&](QString* error) {
            return CreateProjectFile(templ, target, {{QStringLiteral("KLADR"), QStringLiteral("6800000000000")}},
                                     error);
        });
        ASSERT_NE(outcome.reason, testsupport::kCannotBecomeUser);
        EXPECT_EQ(outcome.done, c.made) << outcome.reason.toStdString();
        if (c.made) {
            EXPECT_EQ(plotsOfWholeDatabase(target), 0);
        } else {
            EXPECT_FALSE(QFileInfo::exists(target));
            // The files it would need beside the template, and the folder that does not let them be written.
            for (const QString& named : {templ + QStringLiteral("-shm"), installation})
                EXPECT_NE(outcome.reason.indexOf(QDir::toNativeSeparators(named)), -1) << outcome.reason.toStdString();
        }
        EXPECT_EQ(QDir(installation).entryList(QDir::Files | QDir::Hidden), installed)
            << "nothing made beside the template";
    }
    ::chmod(encoded(installation).constData(), 0755);
}
