/*
 * Keeps the recent-database list in most-recent-first order, matching entries without regard to
 * letter case, and splits a full path into folder and file name through QFileInfo.
 */
#include "RecentList.h"
#include <QDir>
#include <QFileInfo>

namespace velm {

void PromoteRecent(QStringList& list, const QString& dir, const QString& name) {
    const QString current = dir + name;
    const bool complete = !dir.isEmpty() && !name.isEmpty();
    const QString key = current.toUpper();
    if (list.isEmpty()) {
        if (complete) list.append(current);
        return;
    }
    // A match further down still moves to the top when folder or name is empty; only a new entry
    // needs both.
    if (list.first().toUpper() == key) return;
    for (int i = 1; i < list.size(); ++i) {
        if (list[i].toUpper() == key) {
            list.removeAt(i);
            list.prepend(current);
            return;
        }
    }
    if (complete) list.prepend(current);
}

QString FolderOf(const QString& path) {
    const QString dir = QFileInfo(path).path();
    // path() keeps a trailing slash only for a root such as "/"; a bare "base.db" gives "." and so
    // "./".
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

QString FileNameOf(const QString& path) { return QFileInfo(path).fileName(); }

}  // namespace velm
