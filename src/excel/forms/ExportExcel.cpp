#include "ExportExcel.h"
#include "GridSheetLayout.h"
#include "core/ChangeHistory.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formProgress.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "excel/export/ExportFile.h"
#include "grid/TavDBGrid.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/CountWords.h"
#include "platform/WriteTarget.h"
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QThread>
#include <unistd.h>

namespace velm::excel {

QString ExportFileExt = QStringLiteral(".xlsx");
QString ExportFilePath;

QString ExportFileFilter() {
    return QStringLiteral("Файлы Excel 2007 (*.xlsx);;Файлы Excel 97-2003 (*.xls);;Электронная таблица OpenDocument (*.ods)");
}

QString ExportFolderOfLastFile() {
    if (ExportFilePath.isEmpty()) return {};
    return QFileInfo(ExportFilePath).absolutePath() + QLatin1Char('/');
}

namespace {

// What one export action shares between its files.
struct GridExport {
    grid::TTavDBGrid* grid = nullptr;
    SheetModel model;
    std::unique_ptr<ExportRowSource> rows;
    bool opened = false;
    ExcelSheetCallback callback;
    int cutTexts = 0;   // texts cut to the longest a cell holds, over all files
};

// Said once at the end of the action, whatever its files: a text too long for a cell was cut.
void reportCutTexts(const GridExport& job) {
    if (job.cutTexts > 0)
        AppMessageBox(QStringLiteral("Текст длиннее %1 обрезан до этой длины (ячеек: %2): больше ячейка "
                                     "книги не вмещает.")
                          .arg(CountWords(kMaxCellTextLength, "знака", "знаков", "знаков"), QString::number(job.cutTexts)),
                      MB_INFO);
}

bool isKnownExtension(const QString& ext) {
    return ext == QLatin1String(".xlsx") || ext == QLatin1String(".xls") || ext == QLatin1String(".ods");
}

// Asks for the file; false when cancelled. Sets the folder, the stem and ExportFileExt.
bool askFile(QString& stem, QString& folder) {
    const QString chosen =
        ChooseSaveFile(QApplication::activeWindow(), ProposedExportFile(stem), ExportFileFilter(), QStringLiteral("xlsx"), true);
    if (chosen.isEmpty()) return false;
    const QFileInfo fi(chosen);
    folder = fi.absolutePath() + QLatin1Char('/');
    const QString ext = QLatin1Char('.') + fi.suffix().toLower();
    if (isKnownExtension(ext)) {
        ExportFileExt = ext;
        stem = fi.fileName().left(fi.fileName().size() - ext.size());
    } else {
        // Any other name is an .xlsx workbook under the name as typed plus the extension.
        ExportFileExt = QStringLiteral(".xlsx");
        stem = fi.fileName();
    }
    return true;
}

TfrmProgress& progressDialog(std::unique_ptr<TfrmProgress>& own) {
    if (frmProgress) return *frmProgress;
    own = std::make_unique<TfrmProgress>(QApplication::activeWindow());
    return *own;
}

void recordInHistory(int count, const QDateTime& start) {
    try {
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbExportExcel"), count, start);
    } catch (const std::exception&) {
        // The history is a record of work done; a failure to append it does not undo the file.
    }
}

// Whether an old file at `path` can be replaced by another file of that name: it is no folder
// and its folder takes new names.
bool replaceable(const QString& path) {
    const QFileInfo old(path);
    if (!old.exists() && !old.isSymLink()) return true;
    return !old.isDir() && ::access(QFile::encodeName(old.absolutePath()).constData(), W_OK | X_OK) == 0;
}

// One file of the action. `startRecord` (1-based, -1 without dataset) moves past the records
// written.
bool ExportGridToExcel(QString& stem, int part, GridExport& job, int& startRecord, QString& folder) {
    if (folder.isEmpty() && !askFile(stem, folder)) return false;
    if (ExportFileExt == QLatin1String(".xlsx")) part = -1;
    const QString path = QDir(folder).filePath(ExportFileName(stem, part, ExportFileExt));
    ExportFilePath = path;
    // Asked before anything is written: the name may be the open project's.
    if (const QString refused = WriteTargetRefusal(path); !refused.isEmpty()) {
        AppMessageBox(refused, 16);
        return false;
    }
    // An old file of that name is not removed first (a failed export would leave nothing): it
    // stays whole until the new file takes its name. One that could not be replaced is said now.
    if (!replaceable(path)) {
        AppMessageBox(QStringLiteral("Ошибка при перезаписи файла \"%1\". Возможно он открыт в приложении Excel.")
                          .arg(QDir::toNativeSeparators(path)),
                      16);
        return false;
    }
    std::unique_ptr<TfrmProgress> own;
    TfrmProgress& dialog = progressDialog(own);
    dialog.setWindowTitle(QStringLiteral("Выгрузка в файл: ") + QFileInfo(path).fileName());
    dialog.pb->setRange(1, 100);
    dialog.pb->setValue(1);
    dialog.Label->clear();

    ExportFileTask task;
    task.path = path;
    task.model = &job.model;
    task.rows = job.rows.get();
    task.firstRow = startRecord > 0 ? startRecord - 1 : 0;
    task.callback = job.callback;
    task.cancel = &dialog.Cancelled;
    ExportFileResult result;
    QString openError;
    const bool mustOpen = !job.opened;
    QPointer<TfrmProgress> target(&dialog);
    auto progress = [target](int position, int maximum, const QString& label) {
        QMetaObject::invokeMethod(qApp, [target, position, maximum, label] {
            if (!target) return;
            target->pb->setRange(1, qMax(1, maximum));
            target->pb->setValue(qBound(1, position, qMax(1, maximum)));
            target->Label->setText(label);
        }, Qt::QueuedConnection);
    };
    const QDateTime started = QDateTime::currentDateTime();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        if (mustOpen && !task.rows->open()) openError = task.rows->error();
        else result = ExportGridFile(task, progress);
        QMetaObject::invokeMethod(qApp, [target] {
            if (target) QCoreApplication::postEvent(target, new QEvent(QEvent::Type(WM_WORKER_DONE)));
        }, Qt::QueuedConnection);
    }));
    job.grid->viewport()->repaint();
    job.grid->SetFrozen(true);
    worker->start();
    dialog.exec();
    worker->wait();
    job.grid->SetFrozen(false);
    job.opened = true;

    if (!openError.isEmpty()) result.error = openError;
    if (result.status == ExportFileResult::Status::Failed) {
        AppMessageBox(result.error, 16);
        return false;
    }
    if (result.discarded) {
        ExcelExportBatch::NoteFile(path, ExcelExportBatch::FileEnd::Discarded);
        return false;
    }
    // The history counts the records written, not the header and footer rows around them.
    recordInHistory(result.dataRows, started);
    job.cutTexts += result.cutTexts;
    if (startRecord > 0) startRecord = result.nextRow + 1;
    if (result.status == ExportFileResult::Status::Cancelled) {
        ExcelExportBatch::NoteFile(path, ExcelExportBatch::FileEnd::Partial);
        return false;
    }
    ExcelExportBatch::NoteFile(path, ExcelExportBatch::FileEnd::Written);
    return true;
}

// The files of a grid over a dataset: numbered .xls parts of at most kXlsRowLimit records.
bool ExportRecords(QString& stem, QString& folder, int records, GridExport& job) {
    int part = records >= kXlsRowLimit ? 1 : -1;
    int start = 1;
    while (start <= records) {
        const int before = start;
        if (!ExportGridToExcel(stem, part, job, start, folder)) return false;
        if (start <= before) {
            // A file that took none of the records would be asked for again without end.
            AppMessageBox(QStringLiteral("Выгрузка остановлена: в файл не записано ни одной строки."), 16);
            return false;
        }
        ++part;
    }
    return true;
}

}  // namespace

bool ExportToExcel(const QString& stem, grid::TTavDBGrid* grid, const QString& folder, int /*rowFilter*/,
                   const ExcelSheetCallback& callback) {
    if (!grid) return false;
    QString s = stem, f = folder;
    grid::GridDataSet* ds = grid->GetDataSource();
    if (ds && ds->state() != grid::DataSetState::Browse && ds->state() != grid::DataSetState::Inactive) {
        // The file is read from the database: a pending edit is saved first.
        try {
            ds->post();
        } catch (const grid::SilentAbort&) {
            return false;
        }
    }
    GridExport job;
    job.grid = grid;
    job.model = SheetModelOfGrid(*grid);
    job.callback = callback;
    if (!ds) {
        job.rows = RowSourceOfGrid(*grid);
        int start = -1;
        const bool ok = ExportGridToExcel(s, -1, job, start, f);
        reportCutTexts(job);
        return ok;
    }
    const int records = ds->recordCount();
    if (records == 0) return true;
    job.rows = RowSourceOfGrid(*grid);
    const bool ok = ExportRecords(s, f, records, job);
    reportCutTexts(job);
    return ok;
}

}  // namespace velm::excel
