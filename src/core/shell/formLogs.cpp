#include "formLogs.h"
#include "GridFunctions.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/db/DataSet.h"
#include <QVBoxLayout>

namespace velm {

TfrmLogs* frmLogs = nullptr;

namespace {
// The grid's columns after the row number, each bound to the field of that name.
const char* const kLogFields[] = {"Comp", "CompUser", "BaseUser", "ObjectName", "OperationName",
                                  "Count", "StartTime", "EndTime"};
constexpr int kNumberWidth = 8;   // characters of the row-number column
}  // namespace

TfrmLogs::TfrmLogs(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("frmLogs"));
    setWindowTitle(QStringLiteral("История изменений базы данных"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    resize(980, 480);
}

TfrmLogs::~TfrmLogs() {
    if (DBLogs) DBLogs->SetDataSource(nullptr);
}

void TfrmLogs::BuildGrid() {
    if (DBLogs || !dm || !dm->Connected() || !dm->adtLogs) return;
    view_ = std::make_unique<grid::DbGridDataSet>(*dm->adtLogs);
    auto* g = new grid::TTavDBGrid(this);
    g->setObjectName(QStringLiteral("DBLogs"));
    g->DefaultRowHeight = 18;
    g->SetColCount(1 + int(std::size(kLogFields)));
    g->SetFixedRows(2);
    g->FixedCols = 1;
    // Row 0 holds the captions, row 1 the column numbers.
    g->Header.CaptionRow = 0;
    g->SetRowHeight(0, 58);
    g->SetOptions((g->Options() | grid::goTabs | grid::goDrawFocusSelected | grid::goColSizing) & ~grid::goRangeSelect);
    // The history table has no row-number field: the fixed column numbers the rows itself.
    grid::TTavField& number = g->Column(0)->Field;
    number.SetKind(grid::TTavField::KindRowNumber);
    number.SetProperties(QStringLiteral("№ п/п"), kNumberWidth, QString(), 2, true);
    for (int i = 0; i < int(std::size(kLogFields)); ++i)
        g->Column(i + 1)->Field.SetField(view_->findField(QLatin1String(kLogFields[i])));
    for (int c = 0; c < g->GetColCount(); ++c) g->SetColWidth(c, g->ZeroWidth() * g->Column(c)->Field.GetDisplayWidth());
    NumberVisibleColumns(g, 1);
    g->SetDataSource(view_.get());
    static_cast<QVBoxLayout*>(layout())->addWidget(g, 1);
    DBLogs = g;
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
