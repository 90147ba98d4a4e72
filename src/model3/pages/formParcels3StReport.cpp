// The modelling report of the modelling page: the workbook of the chosen subgroup's models.
#include "core/shell/MainWindow.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "excel/export/ExportLeftovers.h"
#include "excel/export/OfficeConverter.h"
#include "formParcels3St.h"
#include "model3/report/ModellingReport.h"
#include "platform/AppMessageBox.h"
#include "platform/FileErrorText.h"
#include "platform/WorkFile.h"
#include "platform/WriteTarget.h"
#include "platform/WorkFolders.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QRadioButton>
#include <QTreeWidget>
#include <cerrno>

namespace velm {

using namespace model3;

namespace {

// Writes the report at `path`: an .xls name gets the workbook converted by the office suite.
bool writeReport(const QString& path, const ModelState& state, std::optional<ModelKind> selected, QString* error) {
    if (const QString refused = WriteTargetRefusal(path); !refused.isEmpty()) {
        if (error) *error = refused;
        return false;
    }
    if (QFileInfo(path).suffix().compare(QLatin1String("xls"), Qt::CaseInsensitive) != 0)
        return WriteModellingReport(path, state, selected, error);
    // Converted in a work folder beside the name, and renamed into place once whole.
    errno = 0;
    WorkFolder work(excel::ExportWorkFolderTemplate(QFileInfo(path).absolutePath()));
    const QString xlsx = work.filePath(QStringLiteral("report.xlsx"));
    if (!work.isValid()) {
        if (error) *error = FileWriteFailure(path, SystemErrorReason(errno == 0 ? EACCES : errno));
        return false;
    }
    if (!WriteModellingReport(xlsx, state, selected, error)) return false;
    const excel::ConversionResult converted = excel::ConvertWorkbook(xlsx, QStringLiteral(".xls"), work.path());
    if (!converted.ok) {
        if (error) *error = QStringLiteral("Не удалось записать файл \"%1\": %2").arg(QDir::toNativeSeparators(path), converted.error);
        return false;
    }
    if (const QString reason = PutFinishedFile(converted.outputPath, path); !reason.isEmpty()) {
        if (error) *error = FileWriteFailure(path, reason);
        return false;
    }
    return true;
}

}  // namespace

void TfrmParcels3St::ExportModelingToExcel() {
    QTreeWidgetItem* node = tv->currentItem();
    if (!session_ || !session_->groupId() || !node) return;
    const QString title = Window() && Window()->HeaderPanel ? Window()->HeaderPanel->text() : QString();
    // As every export: proposed in the project's folder, and ending with what it wrote where.
    ExcelExportBatch batch;
    const QString path = ChooseSaveFile(this, ProposedExportFile(ModellingReportFileName(title, node->text(0))),
                                        QStringLiteral("Файлы Excel 2007 (*.xlsx);;Файлы Excel 97-2003 (*.xls)"), QStringLiteral("xlsx"));
    if (path.isEmpty()) {
        ExcelExportBatch::NoteStop();
        return;
    }
    std::optional<ModelKind> selected;
    if (rbLinModel->isChecked()) selected = ModelKind::Linear;
    if (rbMulModel->isChecked()) selected = ModelKind::Multiplicative;
    if (rbExpModel->isChecked()) selected = ModelKind::Exponential;
    QString error;
    if (writeReport(path, session_->state(), selected, &error)) {
        ExcelExportBatch::NoteFile(path, ExcelExportBatch::FileEnd::Written);
    } else {
        ExcelExportBatch::NoteStop();
        AppMessageBox(error, MB_ERROR);
    }
}

}  // namespace velm
