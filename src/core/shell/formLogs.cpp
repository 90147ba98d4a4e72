#include "formLogs.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "grid/TavDBGrid.h"
#include "platform/db/DataSet.h"
#include <QDialogButtonBox>
#include <QPushButton>
#include <QShortcut>
#include <QVBoxLayout>

namespace velm {

TfrmLogs* frmLogs = nullptr;

TfrmLogs::TfrmLogs(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogs"));
    setWindowTitle(QStringLiteral("История изменений базы данных"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 6);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* close = buttons->addButton(QStringLiteral("Закрыть"), QDialogButtonBox::RejectRole);
    close->setObjectName(QStringLiteral("bbClose"));
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    // The grid uses Escape for itself: the window's shortcut closes it wherever the focus is.
    auto* escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    connect(escape, &QShortcut::activated, this, &QDialog::reject);
    resize(980, 480);
}

TfrmLogs::~TfrmLogs() {
    if (DBLogs) DBLogs->SetDataSource(nullptr);
}

void TfrmLogs::BuildGrid() {
    if (DBLogs || !dm || !dm->Connected() || !dm->adtLogs) return;
    // The history table has no row-number field: the fixed column numbers the rows itself.
    static const GridSpec kLogsGrid{
        .name = "DBLogs",
        .headerRows = 2,
        .captionHeight = 58,
        .numberRow = 1,
        .columns = {{.width = 8, .align = kAlignCentre, .access = ReadOnly, .caption = "№ п/п"},
                    {.field = "Comp"}, {.field = "CompUser"}, {.field = "BaseUser"}, {.field = "ObjectName"},
                    {.field = "OperationName"}, {.field = "Count"}, {.field = "StartTime"}, {.field = "EndTime"}},
    };
    DBLogs = pageGrid_.Build(this, *dm->adtLogs, kLogsGrid);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, DBLogs, 1);
}

void TfrmLogs::LoadLogs() {
    if (!dm || !dm->Connected()) return;
    BuildGrid();
    db::DataSet* logs = dm->adtLogs;
    if (!logs || !logs->isActive()) return;
    // Rows are written by statements of their own: read the table again before showing it.
    logs->requery();
    logs->last();
}

void TfrmLogs::showEvent(QShowEvent* e) {
    LoadLogs();
    QDialog::showEvent(e);
}

void CreateHistoryViewer(TWndMain* window) {
    if (!frmLogs) {
        frmLogs = new TfrmLogs(window);
        frmLogs->setWindowModality(Qt::ApplicationModal);
        QObject::connect(frmLogs, &QObject::destroyed, [] { frmLogs = nullptr; });
    }
    if (window) window->SetActionHandler(QStringLiteral("aHistory"), [] {
        if (frmLogs) frmLogs->exec();
    });
}

}  // namespace velm
