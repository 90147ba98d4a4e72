#include "KladrLocation.h"
#include <QDir>
#include <QFileInfo>

namespace velm {

namespace {
bool isFile(const QString& path) { return QFileInfo(path).isFile(); }
}  // namespace

QString KladrFilePath(const QString& configuredFolder, const QString& programFolder) {
    // The folder is joined with the name properly, so that a setting with or without a
    // trailing separator names the same file.
    if (!configuredFolder.isNull()) return QDir(configuredFolder).filePath(kKladrFileName);
    QDir dir(programFolder);
    QString path = dir.filePath(kKladrFileName);
    for (int up = 0; up < 3 && !isFile(path); ++up) {
        if (!dir.cdUp()) break;
        path = dir.filePath(kKladrFileName);
    }
    return path;
}

}  // namespace velm
