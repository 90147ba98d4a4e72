/*
 * Names the hidden work folders an export makes beside its target, and removes those folders, and
 * work files, left by processes that have ended.
 */
#include "ExportLeftovers.h"
#include "platform/WorkFile.h"
#include "platform/WorkFolders.h"

namespace velm::excel {

namespace {

const QString kWorkPrefix = QStringLiteral(".velm-export-");

}  // namespace

QString ExportWorkFolderTemplate(const QString& folder) { return WorkFolderTemplate(folder, kWorkPrefix); }

bool IsExportWorkName(const QString& fileName) {
    return fileName.startsWith(kWorkPrefix) || fileName.startsWith(WorkFilePrefix());
}

int RemoveExportLeftovers(const QString& folder) { return RemoveDeadWorkFolders(folder, kWorkPrefix) + RemoveDeadWorkFiles(folder); }

}  // namespace velm::excel
