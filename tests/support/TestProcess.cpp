#include "TestProcess.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <memory>

namespace testsupport {

namespace {
std::unique_ptr<QTemporaryDir>& root() {
    static std::unique_ptr<QTemporaryDir> dir;
    return dir;
}

QString madeFolder(const QString& name) {
    const QString path = QDir(root()->path()).filePath(name);
    QDir().mkpath(path);
    return path;
}

void setFolder(const char* variable, const QString& name) { qputenv(variable, QFile::encodeName(madeFolder(name))); }
}  // namespace

void UseFoldersOfItsOwn() {
    if (root()) return;
    // Made in the temporary folder the program was given, before that is replaced below.
    root() = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("velm-test-XXXXXX")));
    if (!root()->isValid()) qFatal("cannot make the test program's own folder");
    setFolder("HOME", QStringLiteral("home"));
    setFolder("XDG_CONFIG_HOME", QStringLiteral("config"));
    setFolder("XDG_DATA_HOME", QStringLiteral("data"));
    setFolder("XDG_CACHE_HOME", QStringLiteral("cache"));
    setFolder("XDG_STATE_HOME", QStringLiteral("state"));
    setFolder("TMPDIR", QStringLiteral("tmp"));
    // The runtime folder must be the user's alone, or Qt does not use it.
    setFolder("XDG_RUNTIME_DIR", QStringLiteral("run"));
    QFile::setPermissions(madeFolder(QStringLiteral("run")), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    // Both scopes set outright, whatever the settings already read: the system scope would
    // otherwise be the machine's, shared by every program run as the same user.
    for (const QSettings::Format format : {QSettings::NativeFormat, QSettings::IniFormat}) {
        QSettings::setPath(format, QSettings::UserScope, madeFolder(QStringLiteral("config")));
        QSettings::setPath(format, QSettings::SystemScope, madeFolder(QStringLiteral("system")));
    }
}

QString ProcessFolder() { return root() ? root()->path() : QString(); }

}  // namespace testsupport
