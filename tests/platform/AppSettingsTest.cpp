// The user's settings are written whole or not at all: a disk that refuses any of the writes
// keeps the settings as they were, and the failure is told once.
#include "FileContents.h"
#include "FileSizeLimit.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include <QFile>
#include <QSettings>
#include <gtest/gtest.h>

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
