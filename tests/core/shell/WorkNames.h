#pragma once
// The names the program keeps for itself beside projects while it writes one: its work folders and
// the work files of an earlier version, as a folder lists them.
#include "platform/db/DatabaseTarget.h"
#include <QDir>
#include <QStringList>

namespace velm::test {

inline QStringList workFilesIn(const QString& folder) {
    return QDir(folder).entryList({db::DatabaseWorkFilePrefix() + QLatin1Char('*')},
                                  QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

}  // namespace velm::test
