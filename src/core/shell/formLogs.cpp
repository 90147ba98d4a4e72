#include "formLogs.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "grid/TavDBGrid.h"
#include "platform/db/DataSet.h"
#include <QDialogButtonBox>
#include <QPushButton>
#include <QScreen>
#include <QShortcut>
#include <QStyle>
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
        // The text fields are far longer than what they hold: widths for the usual contents keep
        // the start and end times in view.
        .columns = {{.width = 8, .align = kAlignCentre, .access = ReadOnly, .caption = "№ п/п"},
                    {.field = "Comp", .width = 14}, {.field = "CompUser", .width = 14}, {.field = "BaseUser", .width = 13},
                    {.field = "ObjectName", .width = 30}, {.field = "OperationName", .width = 24},
                    {.field = "Count", .width = 9}, {.field = "StartTime", .width = 19}, {.field = "EndTime", .width = 19}},
    };
    DBLogs = pageGrid_.Build(this, *dm->adtLogs, kLogsGrid);
    static_cast<QVBoxLayout*>(layout())->insertWidget(0, DBLogs, 1);
    fitWidthToColumns();
}

void TfrmLogs::fitWidthToColumns() {
    int columns = 0;
    for (int c = 0; c < DBLogs->GetColCount(); ++c) columns += DBLogs->ColWidth(c);
    // Room for the grid's frame and its vertical scroll bar, within the screen.
    int wanted = columns + 2 * DBLogs->frameWidth() + DBLogs->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8;
    if (const QScreen* s = screen()) wanted = std::min(wanted, s->availableGeometry().width());
    if (width() < wanted) resize(wanted, height());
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
