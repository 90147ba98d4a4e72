// An installation for every user keeps the template of new projects in a folder of its own that
// the users may only read. A user who may not write there still makes a new project from it in a
// folder of their own: whatever journal mode the template was left in, as long as it holds the
// whole database by itself. One it cannot be read without (changes in a log beside it) is refused
// with the files it would need written and the folder that does not let them be.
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
#include <grp.h>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm;

namespace {

QByteArray encoded(const QString& path) { return QFile::encodeName(path); }

// A user and group this process is not (the system's "nobody").
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;

// Lets other users pass through the folders from `path` up to the test program's own folder,
// without listing them, so that another user reaches the folders of the test.
void letOthersThrough(const QString& path) {
    const QString top = QFileInfo(testsupport::ProcessFolder()).canonicalFilePath();
    for (QString folder = QFileInfo(path).canonicalFilePath(); !folder.isEmpty(); folder = QFileInfo(folder).path()) {
        struct stat s {};
        if (::stat(encoded(folder).constData(), &s) != 0 || s.st_uid != ::geteuid()) break;
        ::chmod(encoded(folder).constData(), (s.st_mode & 07777) | 0011);
        if (folder == top || folder == QLatin1String("/")) break;
    }
}

struct Outcome {
    bool done = false;
    QString reason;
};

// Runs `operation` as a user who may not write the installation's folder: this process, when it
// is not root (the folder's mode refuses it), else a child that has become another user (root
// writes every folder whatever its mode).
Outcome asUserOfTheInstallation(const std::function<bool(QString*)>& operation) {
    if (::geteuid() != 0) {
        Outcome outcome;
        outcome.done = operation(&outcome.reason);
        return outcome;
    }
    int channel[2];
    if (::pipe(channel) != 0) return {false, QStringLiteral("no pipe")};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray said = "0cannot become another user";
        if (::setgroups(0, nullptr) == 0 && ::setgid(kOtherGroup) == 0 && ::setuid(kOtherUser) == 0) {
            QString reason;
            const bool done = operation(&reason);
            said = QByteArray(done ? "1" : "0") + reason.toUtf8();
        }
        (void)!::write(channel[1], said.constData(), size_t(said.size()));
        ::_exit(0);
    }
    ::close(channel[1]);
    QByteArray said;
    char part[4096];
    for (ssize_t got; (got = ::read(channel[0], part, sizeof part)) > 0;) said.append(part, int(got));
    ::close(channel[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return {said.startsWith('1'), QString::fromUtf8(said.mid(1))};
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
    letOthersThrough(root);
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
        const Outcome outcome = asUserOfTheInstallation([&](QString* error) {
            return CreateProjectFile(templ, target, {{QStringLiteral("KLADR"), QStringLiteral("6800000000000")}},
                                     error);
        });
        ASSERT_NE(outcome.reason, QStringLiteral("cannot become another user"));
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
