#pragma once
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velm {

// The program's settings, in place of the Windows registry key "SOFTWARE\VELM 3.1":
//  - user scope: the recent databases "DBPath1".."DBPath10", newest first;
//  - system scope (one file for every user of the computer): "DBPath", "DBName" (default
//    folder and file of the open dialog) and "KLADRPath" (folder of the address classifier).
// Both are INI files, "VELM/VELM 3.1.ini" under the user's and the system's configuration
// folders. Set VELM_SYSTEM_CONFIG_DIR to read the system file "VELM/VELM 3.1.conf" from
// another folder.
namespace AppSettings {

constexpr int kMaxRecent = 10;

QStringList RecentDatabases();
void SetRecentDatabases(const QStringList& paths);

// A value of the system scope; an absent value gives a null QString.
QString MachineValue(const QString& name);
void SetMachineValue(const QString& name, const QString& value);

// The folder of the user's settings file, where the program keeps what it may make again.
QString UserFolder();

// Any other user-scope value (window state and the like).
// The user's settings are written whole or not at all (SetRecentDatabases too): a write the disk
// refuses keeps the file as it was and is told once in a run, without stopping what wrote it.
QVariant UserValue(const QString& name, const QVariant& def = {});
void SetUserValue(const QString& name, const QVariant& value);

}  // namespace AppSettings
}  // namespace velm
