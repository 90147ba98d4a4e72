#include "ExportLeftovers.h"
#include "platform/WorkFolders.h"
#include <QDir>
#include <QFile>

namespace velm::excel {

namespace {

const QString kWorkPrefix = QStringLiteral(".velm-export-");
const QLatin1String kPartSuffix(".xml.part");

}  // namespace

QString ExportWorkFolderTemplate(const QString& folder) { return WorkFolderTemplate(folder, kWorkPrefix); }

bool IsExportWorkName(const QString& fileName) {
    return fileName.startsWith(kWorkPrefix) || fileName.endsWith(kPartSuffix, Qt::CaseInsensitive);
}

int RemoveExportLeftovers(const QString& folder) {
    int removed = RemoveDeadWorkFolders(folder, kWorkPrefix);
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QLatin1Char('*') + kPartSuffix}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot | QDir::NoSymLinks))
        if (QFile::remove(dir.filePath(name))) ++removed;
    return removed;
}

}  // namespace velm::excel
