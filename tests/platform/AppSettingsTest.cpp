// The user's settings are written whole or not at all: a disk that refuses any of the writes
// keeps the settings as they were, and the failure is told once; a copy of the settings that the
// library wrote wrong without a word (a nearly full temporary folder) never takes their place;
// what a killed write left goes with the next write.
#include "AnotherUser.h"
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "TempDir.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSettings>
#include <gtest/gtest.h>
#include <fcntl.h>
#include <functional>
#include <iostream>
#include <sched.h>
#include <sys/mount.h>
#include <unistd.h>

using namespace velm;

namespace {

QString userFile() { return QSettings(QSettings::IniFormat, QSettings::UserScope, "VELM", "VELM 3.1").fileName(); }

// Settings as a user has them after a while: a full recent list and choices of every kind.
void fillSettings() {
    QFile::remove(userFile());
    QStringList recent;
    for (int i = 1; i <= AppSettings::kMaxRecent; ++i) recent << QStringLiteral("/home/user/Проекты/район %1.sqlite").arg(i);
    AppSettings::SetRecentDatabases(recent);
    AppSettings::SetUserValue(QStringLiteral("Decimals"), 2);
    AppSettings::SetUserValue(QStringLiteral("Window/Geometry"), QByteArray(300, '\x7f'));
    AppSettings::SetUserValue(QStringLiteral("CleanlyClosedProjects"),
                              QStringList{QStringLiteral("/home/user/Проекты/район 1.sqlite\t1\t0\t5\ttables")});
}

}  // namespace

TEST(AppSettingsTest, AFullDiskAtAnyWriteKeepsTheSettingsAndIsToldOnce) {
    fillSettings();
    const QByteArray before = bytesOf(userFile());
    ASSERT_GT(before.size(), 1500);
    const QStringList recentBefore = AppSettings::RecentDatabases();
    QStringList told;
    const MessageBoxHook previous = SetMessageBoxHook([&](const QString& text, int) {
        told << text;
        return ID_OK;
    });
    // The disk full at every write of the settings: before the first byte, within the first
    // line, further on and halfway through the file.
    for (const rlim_t room : {rlim_t(0), rlim_t(1), rlim_t(100), rlim_t(1000), rlim_t(before.size() / 2)}) {
        SCOPED_TRACE(room);
        {
            const FileSizeLimit full(room);
            // What an open and a clean close write.
            AppSettings::SetUserValue(QStringLiteral("CleanlyClosedProjects"),
                                      QStringList{QStringLiteral("/home/user/Проекты/новый.sqlite\t\t0\t7\ttables")});
            AppSettings::SetRecentDatabases(QStringList{QStringLiteral("/home/user/Проекты/новый.sqlite")} + recentBefore.mid(0, 9));
            AppSettings::SetUserValue(QStringLiteral("CleanlyClosedProjects"),
                                      QStringList{QStringLiteral("/home/user/Проекты/новый.sqlite\tstamp\t0\t7\ttables")});
        }
        EXPECT_EQ(QString::fromUtf8(bytesOf(userFile())), QString::fromUtf8(before));
        EXPECT_EQ(AppSettings::RecentDatabases().join('|'), recentBefore.join('|'));
        EXPECT_EQ(AppSettings::UserValue(QStringLiteral("Decimals")).toInt(), 2);
    }
    SetMessageBoxHook(previous);
    // Once in the run, however many writes failed, and with the disk's reason.
    ASSERT_EQ(told.size(), 1) << told.join('\n').toStdString();
    EXPECT_TRUE(told[0].contains(QStringLiteral("Не удалось записать файл"))) << told[0].toStdString();
    // With room again, a write lands whole.
    AppSettings::SetUserValue(QStringLiteral("Decimals"), 3);
    EXPECT_EQ(AppSettings::UserValue(QStringLiteral("Decimals")).toInt(), 3);
    EXPECT_EQ(AppSettings::RecentDatabases().join('|'), recentBefore.join('|'));
}

namespace {

// A small file system of its own at `path` (a tmpfs of `bytes`), mounted in a mount namespace of
// this thread's alone, for as long as this lives; mounted() says whether the system let it be.
class SmallDisk {
public:
    SmallDisk(const QString& path, int bytes) : path_(QFile::encodeName(path)) {
        const QByteArray options = "size=" + QByteArray::number(bytes);
        mounted_ = ::geteuid() == 0 && ::unshare(CLONE_NEWNS) == 0 &&
                   ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) == 0 &&
                   ::mount("tmpfs", path_.constData(), "tmpfs", 0, options.constData()) == 0;
    }
    ~SmallDisk() {
        if (mounted_) ::umount2(path_.constData(), MNT_DETACH);
    }
    bool mounted() const { return mounted_; }

private:
    QByteArray path_;
    bool mounted_ = false;
};

// The temporary folder at `path` for as long as this lives.
class TemporaryFolderAt {
public:
    explicit TemporaryFolderAt(const QString& path) : saved_(qgetenv("TMPDIR")) {
        qputenv("TMPDIR", QFile::encodeName(path));
    }
    ~TemporaryFolderAt() { qputenv("TMPDIR", saved_); }

private:
    QByteArray saved_;
};

// Every key of the settings file, with its value as text: read from a copy under a name of its
// own, since the settings library answers for a file it has read before from what it kept of it.
QMap<QString, QString> keysOf(const QString& file) {
    static int reads = 0;
    const TestDir dir;
    const QString copy = dir.file(QStringLiteral("read %1.ini").arg(++reads));
    writeBytes(copy, bytesOf(file));
    QMap<QString, QString> keys;
    const QSettings s(copy, QSettings::IniFormat);
    for (const QString& key : s.allKeys()) {
        const QVariant v = s.value(key);
        keys.insert(key, v.typeId() == QMetaType::QStringList ? v.toStringList().join('|') : v.toString());
    }
    return keys;
}

}  // namespace

// The settings' copy is written in the temporary folder: the disk there nearly full (room for the
// copy, not for the library's rewrite of it), or a write the disk refuses past the copy, leaves the
// settings as they were, byte for byte, or writes them whole with the new values, never emptied or
// cut. A small disk is mounted where the test may (root); elsewhere the refused write is injected.
TEST(AppSettingsTest, ANearlyFullTemporaryFolderNeverEmptiesTheSettings) {
    const MessageBoxHook previous = SetMessageBoxHook([](const QString&, int) { return ID_OK; });
    const QByteArray big(3000, 'x');
    const auto change = [&] { AppSettings::SetUserValue(QStringLiteral("Window/Geometry"), big); };
    // The settings written as they were meant to be.
    fillSettings();
    const QByteArray before = bytesOf(userFile());
    change();
    const QMap<QString, QString> meant = keysOf(userFile());
    ASSERT_EQ(meant.value(QStringLiteral("Window/Geometry")), QString::fromLatin1(big));
    const auto expectKeptOrWhole = [&] {
        const QByteArray now = bytesOf(userFile());
        if (now != before)
            EXPECT_EQ(keysOf(userFile()), meant) << "neither kept nor written whole: " << now.size() << " bytes";
    };

    constexpr int kDisk = 64 * 1024;
    bool mountedOnce = false;
    for (const int free : {0, 4096, 8192, 12288, 16384, 24576}) {
        SCOPED_TRACE(free);
        TestDir tmp;
        const SmallDisk disk(tmp.dir.path(), kDisk);
        if (!disk.mounted()) break;
        mountedOnce = true;
        writeBytes(tmp.file(QStringLiteral("filler")), QByteArray(kDisk - free, '\0'));
        fillSettings();
        {
            const TemporaryFolderAt temporary(tmp.dir.path());
            change();
        }
        expectKeptOrWhole();
        EXPECT_EQ(QDir(tmp.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                  QStringList{QStringLiteral("filler")})
            << "nothing of the write is left in the temporary folder";
    }
    if (!mountedOnce) std::cout << "[ SKIPPED  ] the small disk: needs root and a mount namespace of its own\n";

    // The library's own rewrite refused past the copy of the old file, which fits.
    fillSettings();
    {
        const FileSizeLimit limit(rlim_t(before.size() + 16));
        change();
    }
    expectKeptOrWhole();
    SetMessageBoxHook(previous);
}

// A write killed midway leaves its work file beside the settings and its work folder in the
// temporary folder (as an earlier version named it, too); the next write removes them, only the
// user's own: another user's folder there stays.
TEST(AppSettingsTest, WhatAKilledWriteLeftGoesWithTheNextWrite) {
    TestDir tmp;
    const TemporaryFolderAt temporary(tmp.dir.path());
    const QString settingsFolder = QFileInfo(userFile()).absolutePath();
    ASSERT_TRUE(QDir().mkpath(settingsFolder));
    const QString part = QDir(settingsFolder).filePath(QStringLiteral(".velm-part-999999999-AbCdEfGhIj"));
    writeBytes(part, "[General]\nDecimals=");
    QStringList leftovers = {QStringLiteral("velm-settings-999999999-AbC123"), QStringLiteral("velm-settings-XyZ789")};
    for (const QString& name : leftovers) {
        ASSERT_TRUE(QDir().mkdir(tmp.file(name)));
        writeBytes(tmp.file(name + QStringLiteral("/settings.ini")), "[General]\nDecimals=2\n");
    }
    QStringList stays;
    if (const std::optional<AnotherUser> other = anotherUserToGiveFilesTo()) {
        const QString his = tmp.file(QStringLiteral("velm-settings-999999998-QwE456"));
        ASSERT_TRUE(QDir().mkdir(his));
        writeBytes(his + QStringLiteral("/settings.ini"), "[General]\nDecimals=5\n");
        ASSERT_TRUE(other->give(his + QStringLiteral("/settings.ini")));
        ASSERT_TRUE(other->give(his));
        stays << QFileInfo(his).fileName();
    } else {
        std::cout << "[ SKIPPED  ] another user's folder: " << kNoOtherUser << '\n';
    }

    AppSettings::SetUserValue(QStringLiteral("Decimals"), 4);

    EXPECT_EQ(AppSettings::UserValue(QStringLiteral("Decimals")).toInt(), 4);
    EXPECT_FALSE(QFileInfo::exists(part)) << "the work file beside the settings";
    EXPECT_EQ(QDir(tmp.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), stays);
}
