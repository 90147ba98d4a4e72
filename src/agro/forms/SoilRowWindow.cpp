#include "SoilRowWindow.h"
#include "CalcPochvyFigures.h"
#include "ExcelSeries.h"
#include "SoilFiguresPage.h"
#include "ToolButton.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formTreeKLADR.h"
#include "excel/forms/formWhatToExcel.h"
#include "grid/TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace velm {

namespace {

// The windows shown now, in the order they were shown.
std::vector<TSoilRowWindow*>& shownWindows() {
    static std::vector<TSoilRowWindow*> windows;
    return windows;
}

void forget(TSoilRowWindow* w) {
    auto& shown = shownWindows();
    shown.erase(std::remove(shown.begin(), shown.end(), w), shown.end());
}

}  // namespace

TSoilRowWindow::TSoilRowWindow(const char* name, const QString& caption, const char* checkName,
                               const QString& checkCaption, QWidget* parent)
    : QWidget(parent, Qt::Window) {
    setObjectName(QLatin1String(name));
    setWindowTitle(caption);
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(2, 2, 2, 2);
    auto* tools = new QHBoxLayout;
    layout_->addLayout(tools);
    auto edit = [this, tools](const char* editName, const QString& label, const QString& hint, int chars) {
        tools->addWidget(new QLabel(label, this));
        auto* e = new QLineEdit(this);
        e->setObjectName(QLatin1String(editName));
        e->setReadOnly(true);
        e->setToolTip(hint);
        e->setMinimumWidth(e->fontMetrics().horizontalAdvance(QLatin1Char('0')) * chars);
        tools->addWidget(e);
        return e;
    };
    DBEdit1 = edit("DBEdit1", QStringLiteral("Код ПР"), QStringLiteral("Код почвы"), 10);
    DBEdit2 = edit("DBEdit2", QStringLiteral("Описание ПР"), QStringLiteral("Описание почвы"), 40);
    check_ = new QCheckBox(checkCaption, this);
    check_->setObjectName(QLatin1String(checkName));
    check_->setChecked(true);
    check_->setToolTip(QStringLiteral("Отображение баланса гумуса по опорному или расчетному севообороту"));
    connect(check_, &QCheckBox::clicked, this, [this] { Recalc(); });
    tools->addWidget(check_);
    auto button = [this, tools](const char* buttonName, const QString& hint, const char* icon) {
        QToolButton* b = NewToolButton(this, buttonName, hint, icon);
        tools->addWidget(b);
        return b;
    };
    tbHome = button("tbHome", QStringLiteral("Первая почвенная разность"), "go-first");
    tbPrew = button("tbPrew", QStringLiteral("Предыдущая почвенная разность"), "go-previous");
    tbNext = button("tbNext", QStringLiteral("Следующая почвенная разность"), "go-next");
    tbEnd = button("tbEnd", QStringLiteral("Последняя почвенная разность"), "go-last");
    connect(tbHome, &QToolButton::clicked, this, [this] { tbHomeClick(); });
    connect(tbPrew, &QToolButton::clicked, this, [this] { tbPrewClick(); });
    connect(tbNext, &QToolButton::clicked, this, [this] { tbNextClick(); });
    connect(tbEnd, &QToolButton::clicked, this, [this] { tbEndClick(); });
    tbExportExcel = button("tbExportExcel", QStringLiteral("Выгрузить данные в Excel"), "x-office-spreadsheet");
    connect(tbExportExcel, &QToolButton::clicked, this, [this] { tbExportExcelClick(); });
    tools->addStretch(1);
    grid_ = new grid::TTavDBGrid(this);
    layout_->addWidget(grid_, 1);
    // The list may move under the window (the pages' grids): the steps follow it while shown.
    idle_ = new QTimer(this);
    idle_->setInterval(250);
    connect(idle_, &QTimer::timeout, this, [this] { UpdateButtons(); });
    connect(&CalcPochvyFigures(), &TCalcPochvyFigures::Changed, this, [this] {
        if (isVisible()) Recalc();
    });
    // The figures use the profit and the decimals of the settings.
    if (WndMain)
        connect(WndMain, &TWndMain::SettingsChanged, this, [this] {
            if (isVisible()) Recalc();
        });
    // The rows of a project closed are no longer there to show.
    connect(&ProjectEvents(), &TProjectEvents::Closing, this, [this] { hide(); });
}

TSoilRowWindow::~TSoilRowWindow() { forget(this); }

void TSoilRowWindow::FollowListRow() {
    // A copy: a window may hide itself while it recomputes (a refusal closes nothing, but a
    // handler may).
    const std::vector<TSoilRowWindow*> shown = shownWindows();
    for (TSoilRowWindow* w : shown)
        if (w->isVisible()) w->Recalc();
}

QToolButton* TSoilRowWindow::AddButton(const char* name, const QString& hint, const char* icon) {
    QToolButton* b = NewToolButton(this, name, hint, icon);
    auto* tools = static_cast<QHBoxLayout*>(layout_->itemAt(0)->layout());
    tools->insertWidget(tools->indexOf(tbExportExcel), b);
    return b;
}

void TSoilRowWindow::Recalc() {
    TCalcPochvyFigures& figures = CalcPochvyFigures();
    figures.Follow(this);
    const agro::SoilRow* row = figures.CurrentRow();
    shownRow_.reset();
    if (row) shownRow_ = agro::SoilRowId{row->zorId, row->regPochvaId, row->agroZoneNo};
    DBEdit1->setText(row ? row->code : QString());
    DBEdit2->setText(row ? row->description : QString());
    Compute(row, figures.CurrentIndex());
    grid_->viewport()->update();
    UpdateButtons();
}

void TSoilRowWindow::Refuse(const QString& message) const {
    if (isVisible() && !message.isEmpty()) AppMessageBox(message, MB_ERROR);
}

void TSoilRowWindow::Step(int step) {
    db::DataSet* ds = TCalcPochvyFigures::List();
    if (!ds || !ds->isActive() || ds->isEmpty()) return;
    switch (step) {
    case 0: ds->first(); break;
    case -1: ds->prior(); break;
    case 1: ds->next(); break;
    default: ds->last(); break;
    }
    Recalc();
}

void TSoilRowWindow::UpdateButtons() {
    db::DataSet* ds = TCalcPochvyFigures::List();
    const bool open = ds && ds->isActive() && !ds->isEmpty();
    const int recNo = open ? ds->recNo() : 0;
    tbHome->setEnabled(open && recNo > 1);
    tbPrew->setEnabled(open && recNo > 1);
    tbNext->setEnabled(open && recNo < ds->recordCount());
    tbEnd->setEnabled(open && recNo < ds->recordCount());
    tbExportExcel->setEnabled(bool(ExportGridToExcel()) && CalcPochvyFigures().CurrentRow());
}

void TSoilRowWindow::tbExportExcelClick() {
    const agro::SoilRow* row = CalcPochvyFigures().CurrentRow();
    if (!row || !ExportGridToExcel()) return;
    // The workbook is named after the list's current row: the table must be that row's, even
    // where the list moved without a word to the window.
    if (shownRow_ != agro::SoilRowId{row->zorId, row->regPochvaId, row->agroZoneNo}) {
        Recalc();
        row = CalcPochvyFigures().CurrentRow();
        if (!row) return;
    }
    // The question comes with the export itself; without it the current row is exported.
    int scope = 0;  // the current row, those of the land user, of the district, of the region
    if (excel::frmWhatPRToExcel) {
        if (excel::frmWhatPRToExcel->exec() != QDialog::Accepted) return;
        scope = excel::frmWhatPRToExcel->rgWhat->ItemIndex();
    }
    TExcelSeries series;
    TSoilFiguresPage* host = TSoilFiguresPage::HostPage();
    if (scope <= 0 || !host) {
        // The row on screen, whatever its kind: the user is looking at it.
        series.Export(CurrentRowExport(*row));
        return;
    }
    using Reach = TSoilFiguresPage::Reach;
    const Reach reach = scope == 1 ? Reach::LandUser : scope == 2 ? Reach::District : Reach::Region;
    host->WalkLandUsers(reach, false, [this, &series] { return ExportListedRows(series); });
    // The table shows the row the walk ended on.
    Recalc();
}

bool TSoilRowWindow::ExportListedRows(TExcelSeries& series) {
    db::DataSet* ds = TCalcPochvyFigures::List();
    if (!ds || !ds->isActive() || ds->isEmpty()) return true;
    for (int recNo = std::max(1, ds->recNo()); recNo <= ds->recordCount(); ++recNo) {
        ds->setRecNo(recNo);
        Recalc();
        const agro::SoilRow* row = CalcPochvyFigures().CurrentRow();
        // Figures cancelled or refused (the user has been told): an empty table is no result to hand on.
        if (!row) {
            ExcelExportBatch::NoteStop();
            return false;
        }
        if (InSeries(*row) && !series.Export(CurrentRowExport(*row))) return false;
    }
    return true;
}

ExcelExportRequest TSoilRowWindow::CurrentRowExport(const agro::SoilRow& row) const {
    const QString kladr =
        dm->ADOConnection.scalar(QStringLiteral("SELECT KLADR FROM Zors WHERE ID = ?1"), {row.zorId}).toString();
    const QString address = frmTreeKLADR ? frmTreeKLADR->AddressOf(kladr, true) : kladr;
    ExcelExportRequest r;
    r.title = ExportStem() + QStringLiteral(" (") + address + QStringLiteral(" - ") + row.zorName +
              QStringLiteral(" - Почва - ") + row.code + QLatin1Char(')');
    r.grid = grid_;
    r.sheet = ExportSheet();
    return r;
}

void TSoilRowWindow::FitTableOnScreen() {
    // The whole table, footer included, where the screen allows; the grid scrolls the rest.
    layout_->activate();
    int width = 2 * grid_->frameWidth(), height = 2 * grid_->frameWidth();
    for (int c = 0; c < grid_->GetColCount(); ++c)
        width += std::max(grid_->ColWidth(c), 0) + (grid_->ColWidth(c) > 0 ? grid_->GridLineWidth : 0);
    for (int r = 0; r < grid_->RowCount(); ++r) height += grid_->RowHeight(r) + grid_->GridLineWidth;
    const QSize around = size() - grid_->size();  // the tool row and the margins
    QSize wanted(std::max(width + around.width(), minimumSizeHint().width()), height + around.height());
    if (const QScreen* s = screen()) {
        const QSize frame = frameGeometry().size() - geometry().size();
        const QSize room = s->availableGeometry().size() - frame;
        // A table wider than the screen scrolls sideways: its scroll bar takes room below the
        // rows, which would otherwise hide the footer.
        if (wanted.width() > room.width()) wanted.rheight() += grid_->horizontalScrollBar()->sizeHint().height();
        wanted = wanted.boundedTo(room);
    }
    resize(wanted);
}

void TSoilRowWindow::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    // The table first, so that the window is sized to the rows it shows.
    Recalc();
    if (!fitted_) {
        fitted_ = true;
        FitTableOnScreen();
    }
    if (parentWidget()) move(parentWidget()->window()->geometry().center() - rect().center());
    grid_->setFocus();
    idle_->start();
    // While shown, the window follows the list's current row.
    forget(this);
    shownWindows().push_back(this);
    if (dm) dm->Pages.followSoilRow = [] { FollowListRow(); };
    emit VisibilityChanged(true);
}

void TSoilRowWindow::hideEvent(QHideEvent* e) {
    QWidget::hideEvent(e);
    idle_->stop();
    forget(this);
    if (dm && shownWindows().empty()) dm->Pages.followSoilRow = nullptr;
    emit VisibilityChanged(false);
}

}  // namespace velm
