#include "formVegetableCost.h"
#include "core/DataMode.h"
#include "core/DataModuleFunctions.h"
#include "core/MainWindow.h"
#include "core/shell/EnablingRules.h"
#include "core/shell/GridFunctions.h"
#include "core/shell/formLogin.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/UpdateDialog.h"
#include "platform/db/DataSet.h"
#include <QAction>
#include <QComboBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm {

TfrmVegetableCost* frmVegetableCost = nullptr;

namespace {
constexpr quint8 kLeft = 0, kCentre = 2;

// The grid's columns: field, width in characters, alignment, read-only.
struct PriceColumn {
    const char* field;
    int width;
    quint8 alignment;
    bool readOnly;
};
constexpr PriceColumn kColumns[] = {
    {"No", 8, kCentre, true},          {"AgroZoneNo", 10, kCentre, true}, {"VegetableName", 35, kLeft, true},
    {"CenaV", 16, kCentre, false},     {"SourceV", 40, kLeft, false},     {"CenaS", 16, kCentre, false},
    {"SourceS", 40, kLeft, false},
};

db::DataSet* prices() { return dm ? dm->adtVegetableCosts : nullptr; }
bool connected() { return dm && dm->Connected(); }

QToolButton* toolButton(QWidget* parent, const char* name, const char* icon, const QString& hint) {
    auto* b = new QToolButton(parent);
    b->setObjectName(QLatin1String(name));
    b->setIcon(QIcon::fromTheme(QLatin1String(icon)));
    b->setToolTip(hint);
    b->setStatusTip(hint);
    b->setAutoRaise(true);
    return b;
}
}  // namespace

TfrmVegetableCost::TfrmVegetableCost(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("frmVegetableCost"));
    Label2 = new QLabel(QStringLiteral("Агроклиматическая подзона"), this);
    Label2->setObjectName(QStringLiteral("Label2"));
    cbAgroZones = new QComboBox(this);
    cbAgroZones->setObjectName(QStringLiteral("cbAgroZones"));
    cbAgroZones->setMinimumContentsLength(6);
    tbEdit = toolButton(this, "tbEdit", "document-edit", QStringLiteral("Редактировать таблицу"));
    tbEdit->setCheckable(true);
    tbModify = toolButton(this, "tbModify", "edit-select-all", QStringLiteral("Групповая модификация записей"));
    connect(cbAgroZones, &QComboBox::activated, this, [this] { cbAgroZonesSelect(); });
    connect(tbEdit, &QToolButton::clicked, this, [this] { tbEditClick(); });
    connect(tbModify, &QToolButton::clicked, this, [this] { tbModifyClick(); });

    auto* bar = new QHBoxLayout;
    bar->addWidget(Label2);
    bar->addWidget(cbAgroZones);
    bar->addSpacing(12);
    bar->addWidget(tbEdit);
    bar->addWidget(tbModify);
    bar->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(bar);
}

TfrmVegetableCost::~TfrmVegetableCost() {
    if (DBVegetableCosts) DBVegetableCosts->SetDataSource(nullptr);
    if (frmVegetableCost == this) frmVegetableCost = nullptr;
}

void TfrmVegetableCost::BuildGrid() {
    if (DBVegetableCosts || !connected() || !prices()) return;
    view_ = std::make_unique<grid::DbGridDataSet>(*prices());
    auto* g = new grid::TTavDBGrid(this);
    g->setObjectName(QStringLiteral("DBVegetableCosts"));
    g->DefaultRowHeight = 18;
    g->SetColCount(int(std::size(kColumns)));
    g->SetFixedRows(2);
    g->FixedCols = 1;
    // Row 0 holds the captions, row 1 the column numbers.
    g->Header.CaptionRow = 0;
    g->SetRowHeight(0, 80);
    g->SetOptions((g->Options() | grid::goTabs | grid::goDrawFocusSelected | grid::goColSizing) & ~grid::goRangeSelect);
    for (int c = 0; c < int(std::size(kColumns)); ++c) {
        const PriceColumn& pc = kColumns[c];
        grid::TTavField& f = g->Column(c)->Field;
        f.SetField(view_->findField(QLatin1String(pc.field)));
        f.SetDisplayWidth(pc.width);
        f.SetAlignment(pc.alignment);
        f.SetReadOnly(pc.readOnly);
        g->SetColWidth(c, g->ZeroWidth() * pc.width);
    }
    NumberVisibleColumns(g, 1);
    g->SetDataSource(view_.get());
    static_cast<QVBoxLayout*>(layout())->addWidget(g, 1);
    DBVegetableCosts = g;
}

void TfrmVegetableCost::FormShow() {
    if (!connected() || !prices()) return;
    BuildGrid();
    db::DataSet& ds = *prices();
    ds.close();
    ds.open();
    FillComboFromTable(cbAgroZones, dm->adtAgroZones, QStringLiteral("No"));
    cbAgroZones->insertItem(0, QStringLiteral("Все"));
    cbAgroZones->setCurrentIndex(0);
    cbAgroZonesSelect();
}

void TfrmVegetableCost::FormHide() {
    if (!connected()) return;
    if (tbEdit->isChecked()) {
        tbEdit->setChecked(false);
        ToggleGridEdit(DBVegetableCosts, false);
    }
}

void TfrmVegetableCost::cbAgroZonesSelect() {
    db::DataSet* ds = prices();
    if (!ds) return;
    const int item = cbAgroZones->currentIndex();
    bool isNumber = false;
    const int zone = cbAgroZones->currentText().toInt(&isNumber);
    if (item <= 0 || !isNumber) {
        ds->setFilter(QString());
        ds->setFiltered(false);
        return;
    }
    if (!ds->isActive()) ds->open();
    ds->setFiltered(false);
    // The number is read back as an integer, so only a number ever reaches the condition.
    ds->setFilter(QStringLiteral("AgroZoneNo = %1").arg(zone));
    ds->setFiltered(true);
}

void TfrmVegetableCost::tbEditClick() {
    // A refused post on leaving keeps the record in edit and the button down.
    if (!ToggleGridEdit(DBVegetableCosts, tbEdit->isChecked())) tbEdit->setChecked(true);
}

void TfrmVegetableCost::tbModifyClick() {
    if (!grid::frmUpdate || !DBVegetableCosts) return;
    grid::frmUpdate->SetGrid(DBVegetableCosts);
    grid::frmUpdate->exec();
}

void TfrmVegetableCost::showEvent(QShowEvent* e) {
    QWidget::showEvent(e);
    FormShow();
}

void TfrmVegetableCost::hideEvent(QHideEvent* e) {
    FormHide();
    QWidget::hideEvent(e);
}

TfrmVegetableCost* CreateVegetableCostPage(TWndMain* window) {
    if (!frmVegetableCost) frmVegetableCost = new TfrmVegetableCost(window);
    TfrmVegetableCost* page = frmVegetableCost;
    if (!window) return page;
    window->AdoptPage(page);
    window->SetPrepareStep(TWndMain::BuildVegetableCostGrid, [page] { page->BuildGrid(); });
    window->SetActionHandler(QStringLiteral("aVegetableCost"), [window, page] {
        const QAction* a = window->Action(QStringLiteral("aVegetableCost"));
        window->SetPageTitle(QStringLiteral("1 ВР - ") + (a ? a->text() : QString()));
        window->ShowPage(page, QString());
        CurrentDataSet = prices();
    });
    window->SetPageRules(page, [window, page] {
        PageFacts f;
        const db::DataSet* ds = prices();
        f.O = ds && ds->isActive();
        f.R = f.O && ds->recordCount() > 0;
        f.A = IsAdmin;
        window->ApplyPageRules(page, PageRules(Page::VegetableCost, f));
    });
    return page;
}

}  // namespace velm
