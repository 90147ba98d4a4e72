/*
 * Shows one subgroup of a chosen grouping and lets the administrator decide how it is valued,
 * either by a reference plot or by one of three regression models. The grouping combo fills the
 * group tree. Choosing a leaf makes the ModellingSession select that subgroup, and the page then
 * refills the reference-plot tab and the modelling tab from the session's state and from the
 * subgroup's row in Parcels3St. Every write goes through RunAdminChange, and afterwards the tree's
 * state icons are refreshed. FormShow must run first, because it creates session_ and most
 * handlers return early without it. The shared flag settingUp_ is raised while controls are filled
 * by code, so that the signals those changes fire do not store anything back.
 */
#include "formParcels3St.h"
#include "platform/db/DbErrorText.h"
#include "platform/TypedNumber.h"
#include "grid/FigureFit.h"
#include "core/shell/formLogin.h"
#include "core/shell/formMsgLog.h"
#include "GroupTree.h"
#include "ToolButtons.h"
#include "formAnalogs2.h"
#include "formFactorGraph.h"
#include "formModelGraph.h"
#include "model3/engine/ReferenceFactors.h"
#include <QDateEdit>
#include <QFileInfo>
#include <QPushButton>
#include <QToolButton>
#include "ModelTables.h"
#include "PageChanges.h"
#include "ToolButtons.h"
#include "core/ChangeHistory.h"
#include "core/ResultInvalidation.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formMsgLog.h"
#include "core/shell/formProgress.h"
#include "model3/engine/FisherTable.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/DisplayFormat.h"
#include "platform/widgets/DateEdits.h"
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QSplitter>
#include <QTabWidget>
#include <QTableWidget>
#include <QTimer>
#include <QTreeWidget>

namespace velm {

using namespace model3;

// The single page instance. CreateParcels3StPage creates it on first use, and the destructor
// resets it so that a later call builds a new one.
TfrmParcels3St* frmParcels3St = nullptr;

namespace {
// Registers the page with TPageBase under the action "aParcelsSt3", refreshed after showing. Its
// record data set is adtParcels3St, which FormShow opens before the base class shows the page.
const PageRow kParcels3StRow{
    .formName = "frmParcels3St",
    .actions = {{.name = "aParcelsSt3", .titlePrefix = "3 ВР - ", .refreshAfterShow = true}},
    .rules = Page::Parcels3St,
    .dataSet = &Tdm::adtParcels3St,
};

// Returns the same pointer it was given, so one expression can create, name and assign a widget.
template <class T>
T* named(T* widget, const char* name) {
    widget->setObjectName(QLatin1String(name));
    return widget;
}

// Cells of these tables are only ever set by code. Users can select one cell at a time but cannot
// edit.
QTableWidget* readOnlyTable(const char* name, QWidget* parent) {
    auto* t = named(new QTableWidget(parent), name);
    t->setItemDelegate(new grid::FigureItemDelegate(t));  // a figure too wide is never cut to its end
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionMode(QAbstractItemView::SingleSelection);
    t->verticalHeader()->setDefaultSectionSize(18);
    return t;
}
}  // namespace

TfrmParcels3St::TfrmParcels3St(QWidget* parent) : TPageBase(kParcels3StRow, parent) {
    Label1 = named(new QLabel(QStringLiteral("Группировка"), this), "Label1");
    cbGroups = named(new QComboBox(this), "cbGroups");
    cbGroups->setMinimumContentsLength(24);
    AddToolControl(Label1);
    AddToolControl(cbGroups);
    // QComboBox::activated fires only when the user picks an item, so filling the combo in
    // FormShow does not reload the tree; FormShow calls cbGroupsSelect itself.
    connect(cbGroups, &QComboBox::activated, this, [this] { cbGroupsSelect(); });
    tbExportModeling = MakeToolButton(this, "tbExportExcel", "Выгрузка данных в Excel", QStyle::SP_DialogSaveButton);
    connect(tbExportModeling, &QToolButton::clicked, this, [this] { ExportModelingToExcel(); });
    AddToolControl(tbExportModeling);

    auto* splitter = new QSplitter(this);
    tv = named(new QTreeWidget(splitter), "tv");
    tv->setHeaderHidden(true);
    // This also fires when the tree is cleared or refilled by code. tvChange returns early until
    // FormShow has created the session.
    connect(tv, &QTreeWidget::currentItemChanged, this, [this] { tvChange(); });

    PageControl = named(new QTabWidget(splitter), "PageControl");
    auto* reference = named(new QWidget, "TabMarketValue");
    auto* referenceLayout = new QVBoxLayout(reference);
    cbEtalon = named(new QCheckBox(QStringLiteral("Эталонный участок"), reference), "cbEtalon");
    referenceLayout->addWidget(cbEtalon);
    // The subgroup's plots with the factor values of the chosen one.
    GroupBox1 = named(new QGroupBox(QStringLiteral("        Задание эталонного участка"), reference), "GroupBox1");
    GroupBox1->setStyleSheet(QStringLiteral("QGroupBox { font-weight: bold; }"));
    auto* choice = new QHBoxLayout(GroupBox1);
    lbParcels = named(new QListWidget(GroupBox1), "lbParcels");
    lbParcels->setSortingEnabled(true);
    lbParcels->setStyleSheet(QStringLiteral("font-weight: normal"));
    choice->addWidget(lbParcels, 1);
    auto* values = new QVBoxLayout;
    Label2 = named(new QLabel(QStringLiteral("Факторы стоимости эталонного участка"), GroupBox1), "Label2");
    Label2->setStyleSheet(QStringLiteral("font-weight: normal"));
    values->addWidget(Label2);
    vle = readOnlyTable("vle", GroupBox1);
    vle->setStyleSheet(QStringLiteral("font-weight: normal"));
    vle->setColumnCount(2);
    vle->setHorizontalHeaderLabels({QStringLiteral("Наименование фактора"), QStringLiteral("Значение фактора")});
    vle->horizontalHeader()->setStretchLastSection(true);
    vle->horizontalHeader()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    values->addWidget(vle, 1);
    choice->addLayout(values, 2);
    referenceLayout->addWidget(GroupBox1, 1);
    // DBCost is created inside BuildReferenceDocument, so this call must come before the connect
    // on DBCost below.
    referenceLayout->addWidget(BuildReferenceDocument(reference));
    connect(lbParcels, &QListWidget::itemDoubleClicked, this, [this] { lbParcelsDblClick(); });
    connect(DBCost, &QLineEdit::editingFinished, this, [this] { DBCostEntered(); });
    PageControl->addTab(reference, QStringLiteral("Эталонный участок"));

    auto* modelling = named(new QWidget, "TabStatModeling");
    auto* modellingLayout = new QVBoxLayout(modelling);
    auto* toolBar2 = new QHBoxLayout;
    cbStatModeling = named(new QCheckBox(QStringLiteral("Статистическое моделирование"), modelling), "cbStatModeling");
    lbErr = named(new QLabel(QStringLiteral("Увеличьте количество аналогов"), modelling), "lbErr");
    lbErr->setStyleSheet(QStringLiteral("color: maroon; font-weight: bold"));
    lbErr->hide();
    // ShowModelInfo starts this timer while the subgroup has too few analogs. The warning label
    // then blinks, switching visibility once a second.
    Timer = new QTimer(this);
    Timer->setInterval(1000);
    connect(Timer, &QTimer::timeout, this, [this] { lbErr->setVisible(!lbErr->isVisible()); });
    toolBar2->addWidget(cbStatModeling);
    toolBar2->addWidget(lbErr);
    tbModelGraph = MakeToolButton(modelling, "tbModelGraph", "График отклонения моделей", QStyle::SP_FileDialogContentsView);
    connect(tbModelGraph, &QToolButton::clicked, this, [this] { tbModelGraphClick(); });
    toolBar2->addWidget(tbModelGraph);
    toolBar2->addStretch();
    modellingLayout->addLayout(toolBar2);

    // The tab "Регрессионные модели": factors, formulas and the models' figures.
    auto* models = named(new QWidget, "TabSheet5");
    auto* modelsLayout = new QVBoxLayout(models);
    DBFKorel = readOnlyTable("DBFKorel", models);
    // A click in the use column switches whether the factor takes part in modelling. A click in
    // the info column shows the factor's data or chart.
    connect(DBFKorel, &QTableWidget::cellClicked, this, [this](int row, int column) {
        if (column == kUseColumn) ToggleFactor(row);
        if (column == kInfoColumn) CheckFactorData(row);
    });
    sg2Korel = readOnlyTable("sg2Korel", models);
    auto* factors = new QHBoxLayout;
    factors->addWidget(DBFKorel, 3);
    factors->addWidget(sg2Korel, 2);
    modelsLayout->addLayout(factors, 3);

    GroupBox2 = named(new QGroupBox(QStringLiteral("Расчетные модели"), models), "GroupBox2");
    auto* formulas = new QGridLayout(GroupBox2);
    // Index i of the three arrays is the same model in each: 0 linear, 1 multiplicative, 2
    // exponential. ShowChoice relies on this order when it maps a stored code c to button c - 1.
    const std::pair<const char*, const char*> rows[] = {{"rbLinModel", "Линейная"}, {"rbMulModel", "Мультипликативная"}, {"rbExpModel", "Экспоненциальная"}};
    QRadioButton** buttons[] = {&rbLinModel, &rbMulModel, &rbExpModel};
    QLabel** panels[] = {&pbLin, &pbMul, &pbExp};
    const char* panelNames[] = {"pbLin", "pbMul", "pbExp"};
    for (int i = 0; i < 3; ++i) {
        *buttons[i] = named(new QRadioButton(QString::fromUtf8(rows[i].second), GroupBox2), rows[i].first);
        *panels[i] = named(new QLabel(GroupBox2), panelNames[i]);
        (*panels[i])->setTextFormat(Qt::RichText);
        (*panels[i])->setStyleSheet(QStringLiteral("background: white; padding: 3px"));
        formulas->addWidget(*buttons[i], i, 0);
        formulas->addWidget(*panels[i], i, 1);
        // Radio clicks share the checkbox's handler. cbStatModelingClick tells them apart through
        // sender().
        connect(*buttons[i], &QRadioButton::clicked, this, [this] { cbStatModelingClick(); });
    }
    formulas->setColumnStretch(1, 1);
    modelsLayout->addWidget(GroupBox2);
    DBModelInfo = readOnlyTable("DBModelInfo", models);
    modelsLayout->addWidget(DBModelInfo, 1);
    PageControl2 = named(new QTabWidget(modelling), "PageControl2");
    PageControl2->addTab(models, QStringLiteral("Регрессионные модели"));
    // Created without a parent. addTab below gives PageControl2 ownership of it.
    frmAnalogs2 = new TfrmAnalogs2;
    // The analog grid made the change itself, so listShown is true and AnalogsRefitted does not
    // rebuild that grid.
    connect(frmAnalogs2, &TfrmAnalogs2::exclusionToggled, this, [this](const QString& error) { AnalogsRefitted(error, true); });
    PageControl2->addTab(frmAnalogs2, QStringLiteral("Объекты-аналоги"));
    modellingLayout->addWidget(PageControl2, 1);
    PageControl->addTab(modelling, QStringLiteral("Статистическое моделирование"));
    // The page opens on the statistical-modelling tab.
    PageControl->setCurrentIndex(1);
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });

    splitter->setStretchFactor(1, 1);
    splitter->setSizes({260, 1000});
    BodyLayout()->addWidget(splitter, 1);

    connect(cbEtalon, &QCheckBox::clicked, this, [this] { cbEtalonClick(); });
    connect(cbStatModeling, &QCheckBox::clicked, this, [this] { cbStatModelingClick(); });
    // Both stay disabled until ShowChoice finds a definition row and write permission for the
    // selected subgroup.
    cbEtalon->setEnabled(false);
    cbStatModeling->setEnabled(false);
}

// Resetting the global keeps CreateParcels3StPage and the record-count callback from using a
// destroyed page.
TfrmParcels3St::~TfrmParcels3St() {
    if (frmParcels3St == this) frmParcels3St = nullptr;
}

// Each show replaces the session with a new one and then reloads the groupings, so a page shown
// again starts from current data.
void TfrmParcels3St::FormShow() {
    if (!dm || !dm->Connected()) return;
    // The record count of the page is that of the stored value definitions.
    if (!dm->adtParcels3St->isActive()) dm->adtParcels3St->open();
    TPageBase::FormShow();
    db::Connection& c = dm->ADOConnection;
    // The callbacks capture the connection by reference and read IsAdmin each time they are
    // called, not when the session is created.
    session_ = std::make_unique<ModellingSession>(
        c, [](qint64 groupId) { return GroupWhereClause(groupId); },
        [&c](const QString& column, int df) { return LookupFisherValue(c, column, df); }, [] { return IsAdmin; },
        [&c](bool changes, const std::function<void()>& change) { return ChangeType3Inputs(c, changes, change); });
    FillGroupingCombo(cbGroups, c);
    cbGroupsSelect();
}

void TfrmParcels3St::cbGroupsSelect() {
    if (!dm || !dm->Connected()) return;
    // With no grouping chosen the value is 0, and the tree is simply cleared.
    const qint64 grouping = cbGroups->currentIndex() >= 0 ? cbGroups->currentData().toLongLong() : 0;
    if (grouping == 0) tv->clear();
    else LoadGroupTree(tv, dm->ADOConnection, grouping, true);
    // tvChange is also called directly below, so the page follows the new tree even when no change
    // signal arrives, for example when the tree is empty.
    if (tv->topLevelItemCount() > 0) tv->setCurrentItem(tv->topLevelItem(0));
    tvChange();
}

void TfrmParcels3St::tvChange() {
    if (!session_) return;
    // The list and checkbox updates below would otherwise trigger the store handlers.
    settingUp_ = true;
    Timer->stop();
    lbErr->hide();
    QTreeWidgetItem* node = tv->currentItem();
    // Only a node without children is a subgroup. For any other node the session is given no
    // subgroup, and the tabs are disabled.
    const bool leaf = node && node->childCount() == 0;
    PageControl->setEnabled(leaf);
    const QString error = session_->SelectSubgroup(leaf ? std::optional<qint64>(NodeGroupId(node)) : std::nullopt);
    lbParcels->clear();
    // Each list item keeps its parcel ID under Qt::UserRole. lbParcelsDblClick and ShowReference
    // read it back.
    for (const SubgroupPlot& plot : session_->plots().plots) {
        auto* item = new QListWidgetItem(plot.cadastralNo, lbParcels);
        item->setData(Qt::UserRole, plot.parcelId);
    }
    lbParcels->setEnabled(lbParcels->count() > 0);
    if (leaf) RefreshGroupStateIcons(tv, dm->ADOConnection);
    ShowModelInfo();
    ShowChoice();
    // Must follow the list fill, because ShowReference finds the stored reference plot among the
    // list items by its cadastral number.
    ShowReference();
    frmAnalogs2->CreateGrid(session_.get(), leaf ? node->text(0) : QString());
    settingUp_ = false;
    // The message is shown only after settingUp_ is lowered, once all controls show the new
    // subgroup.
    if (!error.isEmpty()) ShowError(error);
}

// Clears the reference fields and the factor table first, so a page with no subgroup, or no
// Parcels3St row for it, shows nothing stale.
void TfrmParcels3St::ShowReference() {
    DBCost->clear();
    DBArea->clear();
    vle->setRowCount(0);
    ShowDocument();
    const std::optional<qint64> group = session_ ? session_->groupId() : std::nullopt;
    if (!group) return;
    db::Statement st = dm->ADOConnection.prepare(QStringLiteral("SELECT CadastralNo, Area, MarketCost FROM Parcels3St WHERE GroupID = ?1"));
    st.bind(1, *group);
    if (!st.step()) return;
    if (!st.isNull(1)) DBArea->setText(FormatFloat(QStringLiteral("0.00;-0.00;#"), st.real(1)));
    if (!st.isNull(2)) DBCost->setText(FormatFloat(QStringLiteral("0.0000;-0.0000;#"), st.real(2)));
    // The stored number must match an item's text exactly. If it is not in the list, no item is
    // selected and the factor table stays empty.
    const QList<QListWidgetItem*> items = lbParcels->findItems(st.text(0), Qt::MatchExactly);
    if (!st.text(0).isEmpty() && !items.isEmpty()) lbParcels->setCurrentItem(items.front());
    ShowDocument();
    if (st.text(0).isEmpty()) ShowReferenceFactors(std::nullopt);
    else if (!items.isEmpty()) ShowReferenceFactors(items.front()->data(Qt::UserRole).toLongLong());
}

// Makes the double-clicked plot the reference plot. Its area is copied from Parcels, and a null
// area is stored as 0.0.
void TfrmParcels3St::lbParcelsDblClick() {
    const QListWidgetItem* item = lbParcels->currentItem();
    if (!item || !session_ || !session_->groupId() || !session_->hasDefinitionRow()) return;
    RunAdminChange(QStringLiteral("Задавать эталонный участок может только администратор."), kModellingRunError, [&] {
        db::Connection& c = dm->ADOConnection;
        const QVariant area = c.scalar(QStringLiteral("SELECT Area FROM Parcels WHERE ID = ?1"), {item->data(Qt::UserRole)});
        c.exec(QStringLiteral("UPDATE Parcels3St SET CadastralNo = ?1, Area = ?2 WHERE GroupID = ?3"),
               {item->text(), area.isNull() ? QVariant(0.0) : area, *session_->groupId()});
    });
    ShowReference();
    ShowReferenceFactors(item->data(Qt::UserRole).toLongLong());
}

// The text is parsed as a typed number. For example, "-5" or "abc" shows an error and restores the
// stored cost, while an emptied field is restored without a message.
void TfrmParcels3St::DBCostEntered() {
    if (!session_ || !session_->groupId() || !session_->hasDefinitionRow()) return;
    const std::optional<double> typed = ParseTypedNumber(DBCost->text());
    const bool isNumber = typed.has_value();
    const double cost = typed.value_or(0.0);
    if (!isNumber || cost < 0) {
        if (!DBCost->text().trimmed().isEmpty()) ShowError(QStringLiteral("Рыночная стоимость должна быть неотрицательным числом."));
        ShowReference();
        return;
    }
    RunAdminChange(QStringLiteral("Задавать эталонный участок может только администратор."), kModellingRunError, [&] {
        dm->ADOConnection.exec(QStringLiteral("UPDATE Parcels3St SET MarketCost = ?1 WHERE GroupID = ?2"), {cost, *session_->groupId()});
    });
    RefreshGroupStateIcons(tv, dm->ADOConnection);
}

// Fills the factor, pair and statistics tables and the three formula panels from the session's
// current state. The factor table also gets the write permission.
void TfrmParcels3St::ShowModelInfo() {
    const ModelState& state = session_->state();
    FillFactorTable(DBFKorel, state, session_->mayWrite());
    FillStatisticsTable(DBModelInfo, state);
    FillPairTable(sg2Korel, state);
    pbLin->setText(FormulaPanelText(state, ModelKind::Linear));
    pbMul->setText(FormulaPanelText(state, ModelKind::Multiplicative));
    pbExp->setText(FormulaPanelText(state, ModelKind::Exponential));
    // The comma in the else branch runs both calls: the timer stops and the warning is hidden.
    if (session_->tooFewAnalogs()) Timer->start();
    else Timer->stop(), lbErr->hide();
}

// Sets the choice controls from the stored code. Code 0 is the reference plot and any other code
// is modelling. Codes 1 to 3 also check a model button, for example 2 checks rbMulModel, but only
// if a value is defined for the group.
void TfrmParcels3St::ShowChoice() {
    const bool row = session_->hasDefinitionRow();
    const std::optional<int> code = session_->storedAspCode();
    // Only the administrator chooses how a subgroup is valued.
    cbEtalon->setEnabled(row && session_->mayWrite());
    cbStatModeling->setEnabled(cbEtalon->isEnabled() && session_->anyFactorFit());
    cbEtalon->setChecked(code && *code == 0);
    cbStatModeling->setChecked(code && *code != 0);
    QRadioButton* buttons[] = {rbLinModel, rbMulModel, rbExpModel};
    // Exclusive radio buttons cannot all be unchecked in Qt, so exclusivity is lifted while they
    // are cleared and restored afterwards.
    for (QRadioButton* b : buttons) b->setAutoExclusive(false), b->setChecked(false);
    // A stored model without coefficients is no model: no button checked.
    const bool modelStored = code && *code >= 1 && *code <= 3 && IsValueDefined(dm->ADOConnection, session_->groupId().value_or(0));
    if (modelStored) buttons[*code - 1]->setChecked(true);
    for (QRadioButton* b : buttons) b->setAutoExclusive(true);
    // The model buttons can be used only while modelling is the chosen valuation.
    GroupBox2->setEnabled(cbStatModeling->isChecked());
    EnableReferenceControls();
}

// Rows outside the session's factor count, and clicks made while controls are being filled, are
// ignored.
void TfrmParcels3St::ToggleFactor(int row) {
    if (settingUp_ || !session_ || row < 0 || row >= session_->state().factorCount()) return;
    if (!session_->mayWrite()) {
        ShowError(kModellingReadOnly);
        return;
    }
    // Flips the factor's Modeling flag through the session. The tables and choice are then redrawn
    // from the session's new state.
    const QString error = session_->SetFactorModeling(row, !session_->state().FactorArr[row].Modeling);
    settingUp_ = true;
    ShowModelInfo();
    ShowChoice();
    RefreshGroupStateIcons(tv, dm->ADOConnection);
    settingUp_ = false;
    if (!error.isEmpty()) ShowError(error);
}

// A factor with a non-zero Status that is not numeric is shown as a chart. Any other factor with
// information is listed in the shared message-log dialog.
void TfrmParcels3St::CheckFactorData(int row) {
    if (!session_ || row < 0 || row >= session_->state().factorCount()) return;
    const FACTOR& f = session_->state().FactorArr[row];
    if (f.Status != 0 && !f.Numeric) {
        ShowFactorGraph(row);
        return;
    }
    if (!FactorHasInfo(f) || !frmMsgLog) return;
    // The dialog is shared, so its caption and SaveName are set only for this exec and restored
    // afterwards.
    const QString caption = frmMsgLog->windowTitle();
    frmMsgLog->SaveName = QStringLiteral("Фактор ") + f.FNo + QStringLiteral(", подгр. ") + (tv->currentItem() ? tv->currentItem()->text(0) : QString());
    frmMsgLog->setWindowTitle(QStringLiteral("Информация по фактору"));
    QStringList lines = FactorInfoLines(f);
    if (lines.isEmpty() && !f.Numeric)
        for (const QLABEL& l : f.Labels) lines << QStringLiteral("%1: метка %2").arg(l.Text).arg(l.Label, 0, 'g', 6);
    frmMsgLog->mLog->setPlainText(lines.join(QLatin1Char('\n')));
    frmMsgLog->exec();
    frmMsgLog->setWindowTitle(caption);
    frmMsgLog->SaveName.clear();
}

// Turns the checkboxes and radio buttons into a code. Reference gives ReferencePlot. Modelling
// gives a model's code, or ModellingWithoutModel when no button is checked. Neither gives no code.
void TfrmParcels3St::StoreChoice(const QString& operation) {
    const QDateTime start = QDateTime::currentDateTime();
    std::optional<AspCode> code;
    // Without write permission the controls are reset to the stored choice, so the user's click is
    // undone on screen.
    if (!session_->mayWrite()) {
        ShowError(kModellingReadOnly);
        settingUp_ = true;
        ShowChoice();
        settingUp_ = false;
        return;
    }
    if (cbEtalon->isChecked()) code = AspCode::ReferencePlot;
    else if (cbStatModeling->isChecked()) {
        code = AspCode::ModellingWithoutModel;
        if (rbLinModel->isChecked()) code = AspCode::Linear;
        if (rbMulModel->isChecked()) code = AspCode::Multiplicative;
        if (rbExpModel->isChecked()) code = AspCode::Exponential;
    }
    try {
        // The operation is logged with its start and end times only when Choose reports true. A
        // database error is shown as a message.
        if (session_->Choose(code)) LogOperation(CurrentOperation, QString(), operation, 1, start, QDateTime::currentDateTime());
    } catch (const std::exception& e) {
        ShowError(db::UserErrorText(e));
    }
    settingUp_ = true;
    // Redraws from what is stored, so after a failure the controls show the actual choice.
    ShowChoice();
    RefreshGroupStateIcons(tv, dm->ADOConnection);
    settingUp_ = false;
}

// The two checkboxes are kept opposite, and the name of the one now chosen is what gets logged.
void TfrmParcels3St::cbEtalonClick() {
    if (settingUp_ || !cbEtalon->isEnabled() || !session_) return;
    cbStatModeling->setChecked(!cbEtalon->isChecked());
    StoreChoice(cbEtalon->isChecked() ? QStringLiteral("cbEtalon") : QStringLiteral("cbStatModeling"));
}

// Serves both the modelling checkbox and the three radio buttons.
void TfrmParcels3St::cbStatModelingClick() {
    if (settingUp_ || !cbStatModeling->isEnabled() || !session_) return;
    // A click on a checked radio button forces modelling on, whatever the checkbox showed.
    const bool radio = sender() != cbStatModeling && (rbLinModel->isChecked() || rbMulModel->isChecked() || rbExpModel->isChecked());
    if (radio) cbStatModeling->setChecked(true);
    cbEtalon->setChecked(!cbStatModeling->isChecked());
    QString operation = QStringLiteral("cbStatModeling");
    // The logged operation names the checked model button, or the checkbox itself when none is
    // checked.
    if (rbLinModel->isChecked()) operation = QStringLiteral("rbLinModel");
    else if (rbMulModel->isChecked()) operation = QStringLiteral("rbMulModel");
    else if (rbExpModel->isChecked()) operation = QStringLiteral("rbExpModel");
    StoreChoice(operation);
}

void TfrmParcels3St::ShowError(const QString& message) { AppMessageBox(message, MB_ERROR); }

void TfrmParcels3St::PageControlChange() {
    // The modelling tab opens on its models, not on the analog list left shown before.
    if (PageControl->currentIndex() == 1 && PageControl2->currentIndex() == 1) PageControl2->setCurrentIndex(0);
}

// Shows the modelling tab on its analog list. AnalogListShown tests the same pair of tab indexes.
void TfrmParcels3St::ShowAnalogList() {
    PageControl->setCurrentIndex(1);
    PageControl2->setCurrentIndex(1);
}

bool TfrmParcels3St::AnalogListShown() const { return PageControl->currentIndex() == 1 && PageControl2->currentIndex() == 1; }

// Reports the tree's selection state to the page rules.
void TfrmParcels3St::AddFacts(PageFacts& facts) const {
    facts.groupingChosen = cbGroups->currentIndex() >= 0;
    facts.treeHasNodes = tv->topLevelItemCount() > 0;
    facts.nodeSelected = tv->currentItem() != nullptr;
    facts.nodeHasChildren = tv->currentItem() && tv->currentItem()->childCount() > 0;
}

// ---- reference plot: its factor values and its valuation document ----------------------------

namespace {
// The document fields of the reference plot: column of Parcels3St and object name.
struct DocumentField {
    // Name of the Parcels3St column the edit is stored to.
    const char* column;
    const char* name;
    const char* caption;
    // Pointer to the page member that holds the edit, so one loop can create, clear and fill all
    // edits.
    QLineEdit* TfrmParcels3St::*edit;
};
// The order must match the SELECT in ShowDocument, which reads these columns from position 1
// onwards in this same order.
const DocumentField kDocumentFields[] = {
    {"DocNo", "DBDocNo", "Номер отчета", &TfrmParcels3St::DBDocNo},
    {"AppraisersFIO", "DBAppraisersFIO", "Фамилии, имена и отчества оценщиков", &TfrmParcels3St::DBAppraisersFIO},
    {"AppraisersAddr", "DBAppraisersAddr", "Адреса оценщиков", &TfrmParcels3St::DBAppraisersAddr},
    {"File", "DBFile", "Полный путь к файлу отчета", &TfrmParcels3St::DBFile},
    {"FileName", "DBFileName", "Имя файла отчета", &TfrmParcels3St::DBFileName},
};
const QString kReferenceRefusal = QStringLiteral("Задавать эталонный участок может только администратор.");
}  // namespace

// Builds the reference plot's cost, area and valuation-document fields. Each edit writes its own
// column as soon as editing finishes.
QWidget* TfrmParcels3St::BuildReferenceDocument(QWidget* parent) {
    // The reference plot: its market value and area, and the valuation report they come from.
    gbMarketCost = named(new QGroupBox(QStringLiteral("Эталонный участок"), parent), "gbMarketCost");
    auto* form = new QFormLayout(gbMarketCost);
    DBCost = named(new QLineEdit(gbMarketCost), "DBCost");
    DBArea = named(new QLineEdit(gbMarketCost), "DBArea");
    // The area is copied from the chosen plot by lbParcelsDblClick, so it is not typed here.
    DBArea->setReadOnly(true);
    form->addRow(QStringLiteral("Рыночная стоимость (руб.)"), DBCost);
    form->addRow(QStringLiteral("Площадь (м2)"), DBArea);
    DateTimePicker2 = named(new QDateEdit(gbMarketCost), "DateTimePicker2");
    ShowDatesInRussian(DateTimePicker2);
    DateTimePicker2->setDate(QDate::currentDate());
    connect(DateTimePicker2, &QDateEdit::editingFinished, this, [this] {
        // The report date is stored as a date-time at midnight.
        if (!settingUp_) StoreDocumentField("DocDate", QDateTime(DateTimePicker2->date(), QTime(0, 0)));
    });
    for (const DocumentField& f : kDocumentFields) {
        QLineEdit* edit = named(new QLineEdit(gbMarketCost), f.name);
        this->*f.edit = edit;
        const char* column = f.column;
        connect(edit, &QLineEdit::editingFinished, this, [this, edit, column] {
            // QLineEdit::setText clears the modified flag, so text filled in by ShowDocument is
            // never written back. Clearing the flag here keeps a later editingFinished from
            // writing the same text again.
            if (!settingUp_ && edit->isModified()) StoreDocumentField(column, edit->text());
            edit->setModified(false);
        });
    }
    btGetFile = named(new QPushButton(QStringLiteral("..."), gbMarketCost), "btGetFile");
    connect(btGetFile, &QPushButton::clicked, this, [this] { btGetFileClick(); });
    // Rows take their captions from kDocumentFields by index. The date and the file button sit
    // between them.
    form->addRow(QString::fromUtf8(kDocumentFields[0].caption), DBDocNo);
    form->addRow(QStringLiteral("Дата отчета отчета"), DateTimePicker2);
    form->addRow(QString::fromUtf8(kDocumentFields[1].caption), DBAppraisersFIO);
    form->addRow(QString::fromUtf8(kDocumentFields[2].caption), DBAppraisersAddr);
    auto* file = new QHBoxLayout;
    file->addWidget(DBFile, 1);
    file->addWidget(btGetFile);
    form->addRow(QString::fromUtf8(kDocumentFields[3].caption), file);
    form->addRow(QString::fromUtf8(kDocumentFields[4].caption), DBFileName);
    // The report number allows 50 characters, and the other four text fields allow 255.
    DBDocNo->setMaxLength(50);
    for (QLineEdit* e : {DBAppraisersFIO, DBAppraisersAddr, DBFile, DBFileName}) e->setMaxLength(255);
    return gbMarketCost;
}

// Saves and restores settingUp_ rather than clearing it, because tvChange calls this while the
// flag is already raised.
void TfrmParcels3St::ShowDocument() {
    const bool was = settingUp_;
    settingUp_ = true;
    for (const DocumentField& f : kDocumentFields) (this->*f.edit)->clear();
    // With no row, the date shows today instead of a previous subgroup's date.
    DateTimePicker2->setDate(QDate::currentDate());
    const std::optional<qint64> group = session_ ? session_->groupId() : std::nullopt;
    if (group && dm && dm->Connected()) {
        db::Statement st = dm->ADOConnection.prepare(
            QStringLiteral("SELECT DocDate, DocNo, AppraisersFIO, AppraisersAddr, File, FileName FROM Parcels3St WHERE GroupID = ?1"));
        st.bind(1, *group);
        if (st.step()) {
            if (!st.isNull(0)) DateTimePicker2->setDate(st.value(0).toDateTime().date());
            int column = 1;
            for (const DocumentField& f : kDocumentFields) (this->*f.edit)->setText(st.text(column++));
        }
    }
    settingUp_ = was;
}

// Writes one column of the subgroup's Parcels3St row. It does nothing without a subgroup or a
// definition row.
void TfrmParcels3St::StoreDocumentField(const char* column, const QVariant& value) {
    if (!session_ || !session_->groupId() || !session_->hasDefinitionRow()) return;
    // The column is one of the program's own names, never typed text.
    const QString sql = QStringLiteral("UPDATE Parcels3St SET %1 = ?1 WHERE GroupID = ?2").arg(db::quoteIdentifier(QLatin1String(column)));
    RunAdminChange(kReferenceRefusal, kModellingRunError, [&] { dm->ADOConnection.exec(sql, {value, *session_->groupId()}); });
}

// An empty path is ignored. Otherwise the path is split into folder and name, so "C:/docs/r.pdf"
// gives "C:/docs" and "r.pdf", and each part is stored separately.
void TfrmParcels3St::SetDocumentFile(const QString& path) {
    if (path.isEmpty()) return;
    const QFileInfo info(path);
    DBFile->setText(info.absolutePath());
    DBFileName->setText(info.fileName());
    StoreDocumentField("File", DBFile->text());
    StoreDocumentField("FileName", DBFileName->text());
}

void TfrmParcels3St::btGetFileClick() {
    // Starts at the stored document, in its folder.
    const QString stored = DBFile->text().isEmpty() ? DBFileName->text() : DBFile->text() + QLatin1Char('/') + DBFileName->text();
    SetDocumentFile(ChooseOpenFile(this, stored, QStringLiteral("Все Файлы (*.*)")));
}

// Lists the reference plot's factor values. If reading fails, the error is shown and the table
// stays empty.
void TfrmParcels3St::ShowReferenceFactors(std::optional<qint64> parcelId) {
    vle->setRowCount(0);
    if (!session_ || !session_->groupId() || !dm || !dm->Connected()) return;
    QStringList lines;
    try {
        lines = ReferenceFactorLines(dm->ADOConnection, session_->state().FactorArr, parcelId, session_->condition());
    } catch (const std::exception& e) {
        ShowError(db::UserErrorText(e));
    }
    vle->setRowCount(int(lines.size()));
    for (int i = 0; i < lines.size(); ++i) {
        // Each line is split at its last '=', so "Площадь=120" gives the name "Площадь" and the
        // value "120". An '=' inside the name stays in the name.
        const qsizetype at = lines[i].lastIndexOf(QLatin1Char('='));
        vle->setItem(i, 0, new QTableWidgetItem(lines[i].left(at)));
        vle->setItem(i, 1, new QTableWidgetItem(lines[i].mid(at + 1)));
    }
}

// For example, a reference choice that is available but unchecked turns the reference controls
// off. A disabled reference checkbox leaves them on.
void TfrmParcels3St::EnableReferenceControls() {
    // Off only while a value definition can be chosen and the reference plot is not the choice.
    const bool on = !(cbEtalon->isEnabled() && !cbEtalon->isChecked());
    GroupBox1->setEnabled(on);
    gbMarketCost->setEnabled(on);
}

// ---- charts and the subgroup's analogs ---------------------------------------------------------

void TfrmParcels3St::tbModelGraphClick() {
    // The chart runs modally on the current session. Its refits report through refitted with
    // listShown false, so the analog grid is rebuilt.
    if (!session_ || !session_->groupId()) return;
    TfrmModelGraph graph(*session_, this);
    connect(&graph, &TfrmModelGraph::refitted, this, [this](const QString& error) { AnalogsRefitted(error, false); });
    graph.exec();
}

// The caller has already checked that the row is within the factor count.
void TfrmParcels3St::ShowFactorGraph(int row) {
    TfrmFactorGraph graph(this);
    graph.ShowFactor(session_->state().FactorArr[size_t(row)]);
    graph.exec();
}

// Redraws everything that depends on the refitted model.
void TfrmParcels3St::AnalogsRefitted(const QString& error, bool listShown) {
    // The analogs page reads its list again when it is next shown.
    if (dm->adsAnalogs->isActive()) dm->adsAnalogs->close();
    settingUp_ = true;
    ShowModelInfo();
    ShowChoice();
    RefreshGroupStateIcons(tv, dm->ADOConnection);
    // The grid is rebuilt only when it did not make the change itself.
    if (!listShown) frmAnalogs2->CreateGrid(session_.get(), tv->currentItem() ? tv->currentItem()->text(0) : QString());
    settingUp_ = false;
    if (!error.isEmpty()) ShowError(error);
}

// Gives a count only while the page is visible with its analog list open; otherwise it gives none.
std::optional<qint64> TfrmParcels3St::ShownAnalogCount() const {
    if (!isVisible() || !AnalogListShown()) return std::nullopt;
    return qint64(frmAnalogs2->List().rows.size());
}

// Reuses the single page and registers it with the window on every call.
TfrmParcels3St* CreateParcels3StPage(TWndMain* window) {
    if (!frmParcels3St) frmParcels3St = new TfrmParcels3St(window);
    frmParcels3St->Register(window);
    // The window's record count follows this page's analog list only while this page is the
    // current one.
    if (window) window->SetRecordCountSource([window]() -> std::optional<qint64> {
        if (!frmParcels3St || window->CurrentPage != frmParcels3St) return std::nullopt;
        return frmParcels3St->ShownAnalogCount();
    });
    return frmParcels3St;
}

}  // namespace velm
