#pragma once
// A user other than the test's, to whom a test gives the files it made, as if he had made them:
// possible only where the test may give files away (run by root, as in CI).
#include <QFile>
#include <QString>
#include <optional>
#include <pwd.h>
#include <sys/types.h>
#include <unistd.h>

struct AnotherUser {
    uid_t uid;
    gid_t group;  // his own group in the system's user database
    QString name;

    // Gives the file at `path` (a link itself, not followed) to `uid` and the group `gid`.
    static bool give(const QString& path, uid_t uid, gid_t gid) {
        return ::lchown(QFile::encodeName(path).constData(), uid, gid) == 0;
    }
    bool give(const QString& path) const { return give(path, uid, group); }
};

// What a test says when it cannot have another user.
inline const char* const kNoOtherUser = "needs a user other than the test's to give files to: run as root, as in CI";

// "nobody" of the system's user database, when the test may give files to him.
inline std::optional<AnotherUser> anotherUserToGiveFilesTo() {
    if (::geteuid() != 0) return std::nullopt;
    const passwd* user = ::getpwnam("nobody");
    if (!user || user->pw_uid == ::geteuid()) return std::nullopt;
    return AnotherUser{user->pw_uid, user->pw_gid, QString::fromLocal8Bit(user->pw_name)};
}
