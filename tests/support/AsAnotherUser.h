#pragma once
// Running a step of a test as another user of the system, as a second person at the same
// computer would run the program: in a child process that has become that user (possible only
// for root, as in CI). The folders of the test are made passable for him first.
#include "TestProcess.h"
#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <functional>
#include <grp.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

namespace testsupport {

// Lets other users pass through the folders from `path` up to the test program's own folder,
// without listing them, so that another user reaches the folders of the test.
inline void LetOthersThrough(const QString& path) {
    const QString top = QFileInfo(ProcessFolder()).canonicalFilePath();
    for (QString folder = QFileInfo(path).canonicalFilePath(); !folder.isEmpty(); folder = QFileInfo(folder).path()) {
        struct stat s {};
        const QByteArray name = QFile::encodeName(folder);
        if (::stat(name.constData(), &s) != 0 || s.st_uid != ::geteuid()) break;
        ::chmod(name.constData(), (s.st_mode & 07777) | 0011);
        if (folder == top || folder == QLatin1String("/")) break;
    }
}

struct AsUserOutcome {
    bool done = false;
    QString reason;
};

// What a child that could not become the user says.
inline const QString kCannotBecomeUser = QStringLiteral("cannot become another user");

// Runs `operation` in a child process that has become the user `uid` of the group `gid` (with no
// other groups), under the umask `mask` where one is given (else this process's); its answer and
// reason come back through a pipe.
inline AsUserOutcome RunAsUser(uid_t uid, gid_t gid, const std::function<bool(QString*)>& operation,
                               mode_t mask = mode_t(-1)) {
    int channel[2];
    if (::pipe(channel) != 0) return {false, QStringLiteral("no pipe")};
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        QByteArray said = "0" + kCannotBecomeUser.toUtf8();
        if (::setgroups(0, nullptr) == 0 && ::setgid(gid) == 0 && ::setuid(uid) == 0) {
            if (mask != mode_t(-1)) ::umask(mask);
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

}  // namespace testsupport
