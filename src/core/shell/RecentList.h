#pragma once
#include <QString>
#include <QStringList>

namespace velm {

// Puts the database just opened (folder + name) at the top of the recent list. Entries are
// compared without regard to letter case; an equal entry further down moves to the top in the
// letter case just used, and an entry already at the top leaves the list untouched. Nothing is
// added while folder or name is empty.
void PromoteRecent(QStringList& list, const QString& dir, const QString& name);

// The folder (with its trailing separator) and the file name of a full path.
QString FolderOf(const QString& path);
QString FileNameOf(const QString& path);

}  // namespace velm
