#include "ExportFile.h"
#include "ExportFileNames.h"
#include "ExportLeftovers.h"
#include "OfficeConverter.h"
#include "platform/FileErrorText.h"
#include "platform/WorkFile.h"
#include "platform/WriteTarget.h"
#include "platform/WorkFolders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QObject>
#include <cerrno>

namespace velm::excel {

ExportFileResult ExportGridFile(const ExportFileTask& task, const ExportProgress& progress) {
    ExportFileResult result;
    result.nextRow = task.firstRow;
    if (const QString refused = WriteTargetRefusal(task.path); !refused.isEmpty()) {
        result.error = refused;
        return result;
    }
    const QFileInfo target(task.path);
    const QString extension = QLatin1Char('.') + target.suffix().toLower();
    // The work folder sits beside the target so that the finished file is renamed, not copied.
    RemoveExportLeftovers(target.absolutePath());
    errno = 0;
    WorkFolder work(ExportWorkFolderTemplate(target.absolutePath()));
    if (!work.isValid()) {
        result.error = FileWriteFailure(task.path, SystemErrorReason(errno));
        return result;
    }
    const QString book = work.filePath(QStringLiteral("book.xlsx"));
    const int limit = RowLimitOf(extension);
    const qint64 records = qMax(0, task.rows->rowCount() - task.firstRow);
    const qint64 cells = (limit > 0 ? qMin<qint64>(records, limit) : records) * task.model->columnCount();
    XlsxWorkbook workbook(book, {.constantMemory = cells > task.constantMemoryCells, .tempFolder = work.path()});
    // The workbook is written to a work file: a failure names the file the user chose.
    if (!workbook.isOpen()) {
        result.error = FileWriteFailure(task.path, workbook.reason());
        return result;
    }
    XlsxSheet& sheet = workbook.addSheet(QStringLiteral("Лист1"));
    const GridSheetResult written =
        WriteGridSheet(sheet, *task.model, *task.rows, task.firstRow, limit, task.cancel, progress, task.callback);
    result.dataRows = written.dataRows;
    result.sheetRows = written.sheetRows;
    result.cutTexts = written.cutTexts;
    result.nextRow = task.firstRow + written.dataRows;
    if (progress) progress(written.sheetRows, written.sheetRows, QStringLiteral("Завершение... Может потребоваться несколько минут."));
    if (!workbook.close()) {
        result.error = FileWriteFailure(task.path, workbook.reason());
        return result;
    }
    QString finished = book;
    if (extension != QLatin1String(".xlsx")) {
        const ConversionResult converted = ConvertWorkbook(book, extension, work.path());
        if (!converted.ok) {
            result.error = QObject::tr("Не удалось записать файл \"%1\": %2")
                               .arg(QDir::toNativeSeparators(task.path), converted.error);
            return result;
        }
        finished = converted.outputPath;
    }
    // "Отмена" pressed while the workbook was closed or converted: the file would appear whole
    // after the user stopped it, so it is dropped with the work folder.
    if (!written.cancelled && task.cancel && task.cancel->load()) {
        result.status = ExportFileResult::Status::Cancelled;
        result.discarded = true;
        return result;
    }
    // The new file takes the name in one step, whole on disk; the name is asked again, since the
    // export may have taken minutes.
    if (const QString reason = PutFinishedFile(finished, task.path); !reason.isEmpty()) {
        result.error = FileWriteFailure(task.path, reason);
        return result;
    }
    result.status = written.cancelled ? ExportFileResult::Status::Cancelled : ExportFileResult::Status::Written;
    return result;
}

}  // namespace velm::excel
