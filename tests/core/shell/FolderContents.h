#pragma once
// What a folder holds, to be compared before and after a command that must leave it as it was.
#include "FileContents.h"
#include <QByteArray>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QString>

namespace velm::test {

// Every name under `path`, not following a link in it, with what each is (a file's bytes, a
// link's target, or a folder) and whose.
inline QMap<QString, QByteArray> contentsOf(const QString& path) {
    QMap<QString, QByteArray> seen;
    QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString name = it.next();
        const QFileInfo info(name);
        seen[name] = (info.isSymLink() ? "link to " + QFile::encodeName(info.symLinkTarget())
                      : info.isDir()   ? QByteArray("folder")
                                       : bytesOf(name)) +
                     " of " + QByteArray::number(info.ownerId());
    }
    return seen;
}

}  // namespace velm::test
