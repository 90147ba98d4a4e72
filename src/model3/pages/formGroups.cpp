/*
 * Runs the page for groupings of plots: a combo of groupings, a tree of the chosen grouping's
 * groups, the break factors of the selected group with their ranges, and two bar charts of plot
 * counts. Each selection refreshes everything below it: cbGroupsSelect loads the tree, then
 * tvChange runs ShowBreakFactors, which runs ShowFactorRanges and ShowRanges, which runs
 * ShowRangeChart. Every data change goes through Guarded, which hands it to RunAdminChange with
 * the administrator message and a fallback error text. Changes to ranges or subgroups first ask
 * whether the stored type-3 costs may be dropped, then drop them and write the change in one
 * transaction, and call ResultsDropped only after the commit.
 */
#include "formGroups.h"
#include "platform/db/DbErrorText.h"
#include "platform/TypedNumber.h"
#include "grid/FigureFit.h"
#include "GroupTree.h"
#include "formAddGroupFactor.h"
#include "core/ChangeHistory.h"
#include "core/shell/MainWindow.h"
#include "core/ResultInvalidation.h"
#include "core/shell/formLogin.h"
#include "model3/engine/Groupings.h"
#include "model3/engine/ModelRecords.h"
#include "platform/db/Connection.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QSignalBlocker>
#include <QSplitter>
#include <QTableWidget>
#include "PageChanges.h"
#include "PlotCountChart.h"
#include "core/DataModuleFunctions.h"
#include "model3/engine/PlotCounts.h"
#include "ToolButtons.h"
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include "model3/engine/BreakRanges.h"
#include "platform/DisplayFormat.h"
#include <QTabWidget>

namespace velm {

using namespace model3;

// Set by CreateGroupsPage; the destructor clears it only while it still points at the page being
// destroyed.
TfrmGroups* frmGroups = nullptr;

namespace {
// Page description handed to TPageBase: the form name, the single "aGroups" action that does not
// set the current data set, the Groups rules and the adtGroups3 data set.
const PageRow kGroupsRow{
    .formName = "frmGroups",
    .actions = {{.name = "aGroups", .titlePrefix = "3 ВР - ", .setsCurrentDataSet = false}},
    .rules = Page::Groups,
    .dataSet = &Tdm::adtGroups3,
};

// Every query on this page goes through the shared data module's connection.
db::Connection& connection() { return dm->ADOConnection; }
}  // namespace

TfrmGroups::TfrmGroups(QWidget* parent) : TPageBase(kGroupsRow, parent) {
    // Makes a named tool button with its hint and standard icon, connects its click to a member
    // handler and returns it so that the caller keeps the pointer.
    auto tool = [this](const char* name, const char* hint, QStyle::StandardPixmap icon, void (TfrmGroups::*handler)()) {
        QToolButton* b = MakeToolButton(this, name, hint, icon);
        connect(b, &QToolButton::clicked, this, handler);
        return b;
    };
    Label1 = new QLabel(QStringLiteral("Группировка"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    cbGroups = new QComboBox(this);
    cbGroups->setObjectName(QStringLiteral("cbGroups"));
    cbGroups->setMinimumContentsLength(24);
    // activated fires only on the user's choice, not on setCurrentIndex, so code that changes the
    // selection itself calls cbGroupsSelect afterwards, as tbAddGroupClick and tbDelGroupClick do.
    connect(cbGroups, &QComboBox::activated, this, [this] { cbGroupsSelect(); });
    tbAddGroup = tool("tbAddGroup", "Добавить новую группировку", QStyle::SP_FileDialogNewFolder, &TfrmGroups::tbAddGroupClick);
    tbEditGroupName = tool("tbEditGroupName", "Изменить название группировки", QStyle::SP_FileDialogDetailedView, &TfrmGroups::tbEditGroupNameClick);
    tbDelGroup = tool("tbDelGroup", "Удалить группировку", QStyle::SP_TrashIcon, &TfrmGroups::tbDelGroupClick);
    for (QWidget* w : std::initializer_list<QWidget*>{Label1, cbGroups, tbAddGroup, tbEditGroupName, tbDelGroup}) AddToolControl(w);

    auto* splitter = new QSplitter(this);
    tv = new QTreeWidget(splitter);
    tv->setObjectName(QStringLiteral("tv"));
    tv->setHeaderHidden(true);
    // itemChanged also fires when code sets an item's text; tvEdited returns early when the text
    // equals the stored name and blocks signals around its own setText.
    connect(tv, &QTreeWidget::currentItemChanged, this, [this] { tvChange(); });
    connect(tv, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item) { tvEdited(item); });

    auto* right = new QWidget(splitter);
    auto* layout = new QVBoxLayout(right);
    PageControl = new QTabWidget(right);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    auto* breaks = new QWidget;
    auto* breaksLayout = new QVBoxLayout(breaks);
    auto* bar = new QHBoxLayout;
    tbAddFactor = tool("tbAddFactor", "Добавить фактор", QStyle::SP_FileDialogNewFolder, &TfrmGroups::tbAddFactorClick);
    tbEditFactor = tool("tbEditFactor", "Изменить фактор", QStyle::SP_FileDialogDetailedView, &TfrmGroups::tbEditFactorClick);
    tbDelFactor = tool("tbDelFactor", "Удалить фактор", QStyle::SP_TrashIcon, &TfrmGroups::tbDelFactorClick);
    tbBuildGroups = tool("tbBuildGroups", "Разбить на группы", QStyle::SP_ArrowRight, &TfrmGroups::tbBuildGroupsClick);
    tbDelBreak = tool("tbDelBreak", "Удалить разбиение", QStyle::SP_DialogResetButton, &TfrmGroups::tbDelBreakClick);
    tbAddRange = tool("tbAddRange", "Добавить диапазон для разбиения", QStyle::SP_FileDialogNewFolder, &TfrmGroups::tbAddRangeClick);
    tbDelRange = tool("tbDelRange", "Удалить диапазон для разбиения", QStyle::SP_TrashIcon, &TfrmGroups::tbDelRangeClick);
    tbEnterRange = tool("tbEnterRange", "Записать изменения разбиения", QStyle::SP_DialogSaveButton, &TfrmGroups::tbEnterRangeClick);
    for (QToolButton* b : {tbAddFactor, tbEditFactor, tbDelFactor, tbBuildGroups, tbDelBreak, tbAddRange, tbDelRange, tbEnterRange}) bar->addWidget(b);
    bar->addStretch();
    breaksLayout->addLayout(bar);
    DBGNewFactors = new QListWidget(breaks);
    DBGNewFactors->setObjectName(QStringLiteral("DBGNewFactors"));
    // Each change of break factor refills the ranges table, and with it the range chart.
    connect(DBGNewFactors, &QListWidget::currentRowChanged, this, [this] { ShowRanges(); });
    DBGNewRanges = new QTableWidget(breaks);
    DBGNewRanges->setObjectName(QStringLiteral("DBGNewRanges"));
    DBGNewRanges->setItemDelegate(new grid::FigureItemDelegate(DBGNewRanges));  // a figure too wide is never cut to its end
    // cellChanged also fires while ShowRanges fills the table; fillingRanges_ keeps that from
    // counting as an edit, so rangesEdited_ becomes true only on typing.
    connect(DBGNewRanges, &QTableWidget::cellChanged, this, [this] {
        if (!fillingRanges_) rangesEdited_ = true;
        if (WndMain) WndMain->ApplicationEventsIdle();
    });
    auto* lists = new QHBoxLayout;
    lists->addWidget(DBGNewFactors, 1);
    lists->addWidget(DBGNewRanges, 1);
    breaksLayout->addLayout(lists, 1);
    PageControl->addTab(breaks, QStringLiteral("Разбиение на группы"));
    DBGRanges = new QTableWidget(PageControl);
    DBGRanges->setObjectName(QStringLiteral("DBGRanges"));
    DBGRanges->setItemDelegate(new grid::FigureItemDelegate(DBGRanges));
    DBGRanges->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DBGRanges->setSelectionBehavior(QAbstractItemView::SelectRows);
    PageControl->addTab(DBGRanges, QStringLiteral("Диапазоны факторов"));
    layout->addWidget(PageControl, 1);
    FactorsChart = new PlotCountChart("FactorsChart", QStringLiteral("Распределение земельных участков по выбранному фактору\nв рамках группы"),
                                      QStringLiteral("Номера диапазонов"), right);
    GroupsChart = new PlotCountChart("GroupsChart", QStringLiteral("Распределение земельных участков\nпо группам"),
                                     QStringLiteral("Группы земельных участков"), right);
    auto* charts = new QHBoxLayout;
    charts->addWidget(FactorsChart, 1);
    charts->addWidget(GroupsChart, 1);
    layout->addLayout(charts, 1);
    // Initial widths: 300 pixels for the tree and 900 for the right side.
    splitter->setSizes({300, 900});
    BodyLayout()->addWidget(splitter, 1);
}

TfrmGroups::~TfrmGroups() {
    if (frmGroups == this) frmGroups = nullptr;
}

// Without a connection the page neither calls the base FormShow nor loads anything; otherwise
// every show reloads the groupings and the tree of the current one.
void TfrmGroups::FormShow() {
    if (!dm || !dm->Connected()) return;
    TPageBase::FormShow();
    LoadGroupings();
    cbGroupsSelect();
}

void TfrmGroups::LoadGroupings() {
    if (dm && dm->Connected()) FillGroupingCombo(cbGroups, connection());
}

// A grouping's ID is stored as the combo item's data. With no selection the ID is 0 and the tree
// is cleared.
void TfrmGroups::cbGroupsSelect() {
    const qint64 grouping = cbGroups->currentIndex() >= 0 ? cbGroups->currentData().toLongLong() : 0;
    if (grouping == 0) tv->clear();
    else LoadGroupTree(tv, connection(), grouping, false);
    // tvChange is called explicitly because setCurrentItem emits nothing when the current item
    // does not change or there is no item. Without this call the lists could keep showing the
    // previous tree.
    if (tv->topLevelItemCount() > 0) tv->setCurrentItem(tv->topLevelItem(0));
    tvChange();
    ShowGroupsChart();
}

// Callers treat 0 as no group selected.
qint64 TfrmGroups::SelectedGroup() const { return NodeGroupId(tv->currentItem()); }

// ShowBreakFactors stores each factor's ID in its list item's UserRole data. With no current item
// the result is 0.
qint64 TfrmGroups::SelectedBreakFactor() const {
    const QListWidgetItem* item = DBGNewFactors->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

void TfrmGroups::tvChange() {
    ShowBreakFactors();
    if (WndMain) WndMain->ApplicationEventsIdle();
}

// Rebuilds the break-factor list for the selected group, running one name query per factor, then
// the read-only factor table. ShowRanges is also called at the end, so the ranges table and chart
// are emptied when the list is empty.
void TfrmGroups::ShowBreakFactors() {
    DBGNewFactors->clear();
    const qint64 group = SelectedGroup();
    if (group != 0)
        for (qint64 factor : BreakFactors(connection(), group)) {
            auto* item = new QListWidgetItem(connection().scalar(QStringLiteral("SELECT Name FROM Factors WHERE ID = ?1"), {factor}).toString(), DBGNewFactors);
            item->setData(Qt::UserRole, factor);
            // A factor that already restricts the group is drawn in red.
            if (GroupFactorRange(connection(), group, factor).breaks) item->setForeground(QColor(Qt::red));
        }
    ShowFactorRanges(group);
    if (DBGNewFactors->count() > 0) DBGNewFactors->setCurrentRow(0);
    ShowRanges();
}

// Fills the read-only table for the group, with a code column of "F" plus the factor ID (factor 12
// gives "F12"). A missing bound leaves its cell empty, and every cell of a row that breaks the
// group is red.
void TfrmGroups::ShowFactorRanges(qint64 group) {
    DBGRanges->clear();
    // The factor's code, name and bounds: the correlation and significance of a fit belong to the
    // modelling page, and this page's column preset leaves them out.
    const QStringList captions{QStringLiteral("Код"), QStringLiteral("Название фактора"), QStringLiteral("Мин. значение"),
                               QStringLiteral("Макс. значение")};
    DBGRanges->setColumnCount(int(captions.size()));
    DBGRanges->setHorizontalHeaderLabels(captions);
    const std::vector<FactorRowOfGroup> rows = group != 0 ? FactorRowsOfGroup(connection(), group) : std::vector<FactorRowOfGroup>();
    DBGRanges->setRowCount(int(rows.size()));
    auto bound = [](const std::optional<double>& v) { return v ? FormatFloat(QStringLiteral("0.##"), *v) : QString(); };
    for (int r = 0; r < int(rows.size()); ++r) {
        const FactorRowOfGroup& f = rows[size_t(r)];
        const QString texts[] = {QStringLiteral("F%1").arg(f.factorId), f.name, bound(f.min), bound(f.max)};
        for (int c = 0; c < int(captions.size()); ++c) {
            auto* item = new QTableWidgetItem(texts[c]);
            if (f.breaks) item->setForeground(QColor(Qt::red));
            DBGRanges->setItem(r, c, item);
        }
    }
    DBGRanges->horizontalHeader()->setSectionResizeMode(1, QHeaderView::Stretch);
}

// Refills the editable ranges from the GroupFactors rows of the selected group and factor with
// Derive = 0, ordered by minimum and then by ID. rangesEdited_ is reset because the table now
// matches what is stored.
void TfrmGroups::ShowRanges() {
    fillingRanges_ = true;
    rangesEdited_ = false;
    DBGNewRanges->clear();
    DBGNewRanges->setColumnCount(3);
    DBGNewRanges->setHorizontalHeaderLabels({QStringLiteral("Мин. значение"), QStringLiteral("Макс. значение"), QStringLiteral("№ диапазона")});
    DBGNewRanges->setRowCount(0);
    const qint64 factor = SelectedBreakFactor();
    // Bounds are typed only on a group that has no subgroups yet.
    const bool editable = tv->currentItem() && tv->currentItem()->childCount() == 0;
    DBGNewRanges->setEditTriggers(editable ? QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed : QAbstractItemView::NoEditTriggers);
    if (factor != 0) {
        db::Statement st = connection().prepare(QStringLiteral(
            "SELECT MinValue, MaxValue, GroupNo, ID FROM GroupFactors WHERE GroupID = ?1 AND FactorID = ?2 AND Derive = 0 ORDER BY MinValue, ID"));
        st.bind(1, SelectedGroup()).bind(2, factor);
        while (st.step()) {
            const int row = DBGNewRanges->rowCount();
            DBGNewRanges->insertRow(row);
            // A NULL bound, as on a row just added by tbAddRangeClick, shows as an empty cell.
            DBGNewRanges->setItem(row, 0, new QTableWidgetItem(st.isNull(0) ? QString() : FormatFloat(QStringLiteral("#,##0.0000"), st.real(0))));
            DBGNewRanges->setItem(row, 1, new QTableWidgetItem(st.isNull(1) ? QString() : FormatFloat(QStringLiteral("#,##0.0000"), st.real(1))));
            DBGNewRanges->setItem(row, 2, new QTableWidgetItem(QString::number(st.int64(2))));
            // The row's ID is kept in the first cell's UserRole data; tbDelRangeClick and
            // tbEnterRangeClick address the stored row through it.
            DBGNewRanges->item(row, 0)->setData(Qt::UserRole, st.int64(3));
        }
    }
    fillingRanges_ = false;
    ShowRangeChart();
}

// Counts plots per range number of the selected factor within the group, restricted by
// GroupWhereClause. A database error is shown, and the chart then gets no bars.
void TfrmGroups::ShowRangeChart() {
    QStringList labels;
    QList<int> counts;
    const qint64 group = SelectedGroup(), factor = SelectedBreakFactor();
    if (dm && dm->Connected() && group != 0 && factor != 0) {
        try {
            for (const RangeCount& r : RangeCounts(connection(), group, factor, GroupWhereClause(group))) {
                labels << QString::number(r.groupNo);
                counts << r.plots;
            }
        } catch (const std::exception& e) {
            AppMessageBox(db::UserErrorText(e), MB_ERROR);
        }
    }
    FactorsChart->SetBars(labels, counts);
}

// Counts plots per group of the current grouping. The lambda supplies GroupCounts with the where
// clause of each group ID it asks about.
void TfrmGroups::ShowGroupsChart() {
    QStringList labels;
    QList<int> counts;
    const qint64 grouping = cbGroups->currentIndex() >= 0 ? cbGroups->currentData().toLongLong() : 0;
    if (dm && dm->Connected() && grouping != 0) {
        try {
            for (const GroupCount& g : GroupCounts(connection(), grouping, [](qint64 id) { return GroupWhereClause(id); })) {
                labels << g.label;
                counts << g.plots;
            }
        } catch (const std::exception& e) {
            AppMessageBox(db::UserErrorText(e), MB_ERROR);
        }
    }
    GroupsChart->SetBars(labels, counts);
}

// Adds a range with empty bounds, numbered one past the rows shown (with 3 rows the new one gets
// GroupNo 4). It takes Break from the highest Break stored for the group and factor; when there is
// none, the NULL maximum reads as 0.
void TfrmGroups::tbAddRangeClick() {
    Guarded([this] {
        const qint64 group = SelectedGroup(), factor = SelectedBreakFactor();
        if (factor == 0) return;
        const int breaks = connection().scalar(QStringLiteral("SELECT MAX(Break) FROM GroupFactors WHERE GroupID = ?1 AND FactorID = ?2"), {group, factor}).toInt();
        connection().exec(QStringLiteral("INSERT INTO GroupFactors (GroupID, FactorID, GroupNo, Derive, Break, Modeling) VALUES (?1, ?2, ?3, 0, ?4, 0)"),
                          {group, factor, DBGNewRanges->rowCount() + 1, breaks});
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbAddRange"), 1);
        ShowRanges();
    });
}

// Deletes the stored row whose ID is kept in the current row's first cell. A row of -1 means
// nothing is selected.
void TfrmGroups::tbDelRangeClick() {
    Guarded([this] {
        const int row = DBGNewRanges->currentRow();
        if (row < 0) return;
        connection().exec(QStringLiteral("DELETE FROM GroupFactors WHERE ID = ?1"), {DBGNewRanges->item(row, 0)->data(Qt::UserRole)});
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbDelRange"), 1);
        ShowRanges();
    });
}

// Runs only after the user has typed into the table. Every row is checked before anything is asked
// or written, so one bad row stops the whole save. For example, min 10 and max 5 on the second row
// raise the error for "Диапазон 2".
void TfrmGroups::tbEnterRangeClick() {
    Guarded([this] {
        if (!rangesEdited_) return;
        struct Row {
            QVariant id;
            double min, max;
            int number;
        };
        std::vector<Row> rows;
        for (int r = 0; r < DBGNewRanges->rowCount(); ++r) {
            bool okNo = false;
            const std::optional<double> typedMin = ParseTypedNumber(DBGNewRanges->item(r, 0)->text());
            const std::optional<double> typedMax = ParseTypedNumber(DBGNewRanges->item(r, 1)->text());
            const bool okMin = typedMin.has_value(), okMax = typedMax.has_value();
            const double min = typedMin.value_or(0.0), max = typedMax.value_or(0.0);
            const int number = DBGNewRanges->item(r, 2)->text().toInt(&okNo);
            // Accepted: both bounds parse as numbers, min is not above max (equal bounds pass),
            // and the number is an integer of at least 1.
            if (!okMin || !okMax || !okNo || number < 1 || min > max)
                throw ModelError(QStringLiteral("Диапазон %1: границы должны быть числами (мин. не больше макс.), номер - целым числом от 1.").arg(r + 1));
            rows.push_back({DBGNewRanges->item(r, 0)->data(Qt::UserRole), min, max, number});
        }
        // Changed bounds make the stored type-3 values stale: erased with the new bounds.
        if (!AskDropResults(StaleResults::Type3Costs)) return;
        db::Transaction transaction(connection());
        DropResultsIn(StaleResults::Type3Costs, connection());
        for (const Row& row : rows)
            connection().exec(QStringLiteral("UPDATE GroupFactors SET MinValue = ?1, MaxValue = ?2, GroupNo = ?3 WHERE ID = ?4"),
                              {row.min, row.max, row.number, row.id});
        // The commit comes before ResultsDropped, so a drop is reported only once it is stored.
        transaction.commit();
        ResultsDropped(StaleResults::Type3Costs);
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbEnterRange"), 1);
        // ShowRanges rereads the stored rows, which also resets rangesEdited_.
        ShowRanges();
    });
}

// Reloads the tree of the current grouping and selects groupId. When that group is no longer in
// the tree it selects the root, then refreshes the lists and the groups chart.
void TfrmGroups::Reselect(qint64 groupId) {
    const qint64 grouping = cbGroups->currentData().toLongLong();
    LoadGroupTree(tv, connection(), grouping, false);
    if (!SelectGroupNode(tv, groupId) && tv->topLevelItemCount() > 0) tv->setCurrentItem(tv->topLevelItem(0));
    tvChange();
    ShowGroupsChart();
}

// Returns RunAdminChange's result; tvEdited uses it to decide whether to keep the typed name or
// restore the stored one.
bool TfrmGroups::Guarded(const std::function<void()>& change) {
    return RunAdminChange(QStringLiteral("Изменять группировки может только администратор."),
                          QStringLiteral("Неизвестная ошибка при изменении группировки!!!"), change);
}

// Root items, which have no parent, are ignored. When the text equals the stored name nothing
// changed, which also covers the page's own setText below.
void TfrmGroups::tvEdited(QTreeWidgetItem* item) {
    if (!item || !item->parent()) return;
    const qint64 group = NodeGroupId(item);
    const QString stored = connection().scalar(QStringLiteral("SELECT Name FROM Groups3 WHERE ID = ?1"), {group}).toString();
    if (item->text(0) == stored) return;
    // The stored name is cut to kGroupNameCapacity characters.
    const bool ok = Guarded([&] { RenameGroup(connection(), group, item->text(0).left(kGroupNameCapacity)); });
    // Blocks itemChanged so that setting the shown text does not run tvEdited again.
    const QSignalBlocker block(tv);
    item->setText(0, ok ? item->text(0).trimmed().left(kGroupNameCapacity) : stored);
}

// A cancelled or blank name does nothing. After the reload the combo is pointed at the new ID, and
// cbGroupsSelect runs explicitly because setCurrentIndex does not emit activated.
void TfrmGroups::tbAddGroupClick() {
    Guarded([this] {
        const QString name = QInputDialog::getText(this, QStringLiteral("Новая группировка"), QStringLiteral("Имя новой группировки")).trimmed();
        if (name.isEmpty()) return;
        // Start and end times are logged with the operation.
        const QDateTime start = QDateTime::currentDateTime();
        const qint64 id = CreateGrouping(connection(), name);
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbAddGroup"), 1, start, QDateTime::currentDateTime());
        LoadGroupings();
        cbGroups->setCurrentIndex(cbGroups->findData(id));
        cbGroupsSelect();
    });
}

// An unchanged or blank name is skipped. On success the combo text and the tree root's label are
// updated in place, without reloading.
void TfrmGroups::tbEditGroupNameClick() {
    Guarded([this] {
        const qint64 grouping = cbGroups->currentData().toLongLong();
        if (grouping == 0) return;
        const QString name = QInputDialog::getText(this, QStringLiteral("Изменить название группировки"), QStringLiteral("Другое имя группировки"),
                                                   QLineEdit::Normal, cbGroups->currentText()).trimmed();
        if (name.isEmpty() || name == cbGroups->currentText()) return;
        RenameGroup(connection(), grouping, name);
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbEditGroupName"), 1);
        cbGroups->setItemText(cbGroups->currentIndex(), name);
        if (tv->topLevelItemCount() > 0) tv->topLevelItem(0)->setText(0, name);
    });
}

// After the item is removed the index is clamped: deleting the last of three (index 2) selects
// index 1. Deleting the only grouping gives -1, which cbGroupsSelect reads as no grouping,
// clearing the tree.
void TfrmGroups::tbDelGroupClick() {
    Guarded([this] {
        const qint64 grouping = cbGroups->currentData().toLongLong();
        if (grouping == 0 || AppMessageBox(QStringLiteral("Вы действительно хотите удалить выбранную группировку?"), MB_QUESTION) != ID_YES) return;
        DeleteGroupTree(connection(), grouping, false);
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbDelGroup"), 1);
        const int index = cbGroups->currentIndex();
        cbGroups->removeItem(index);
        cbGroups->setCurrentIndex(std::min(index, cbGroups->count() - 1));
        cbGroupsSelect();
    });
}

// The tree is reloaded, keeping the group selected, only when EditBreakFactor reports a change.
void TfrmGroups::tbAddFactorClick() {
    Guarded([this] {
        const qint64 group = SelectedGroup();
        if (group != 0 && EditBreakFactor(connection(), group, true)) Reselect(group);
    });
}

void TfrmGroups::tbEditFactorClick() {
    Guarded([this] {
        const qint64 group = SelectedGroup(), factor = SelectedBreakFactor();
        if (group != 0 && factor != 0 && EditBreakFactor(connection(), group, false, factor)) Reselect(group);
    });
}

// Removes every non-derived range of the factor in the group, which removes the factor from the
// break-factor list.
void TfrmGroups::tbDelFactorClick() {
    Guarded([this] {
        const qint64 group = SelectedGroup(), factor = SelectedBreakFactor();
        if (factor == 0 || AppMessageBox(QStringLiteral("Вы действительно хотите удалить выбранный фактор?"), MB_QUESTION) != ID_YES) return;
        connection().exec(QStringLiteral("DELETE FROM GroupFactors WHERE FactorID = ?1 AND GroupID = ?2 AND Derive = 0"), {factor, group});
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbDelFactor"), 1);
        Reselect(group);
    });
}

// After building, the last subgroup made is selected, or the group itself when none were made.
void TfrmGroups::tbBuildGroupsClick() {
    Guarded([this] {
        const qint64 group = SelectedGroup();
        if (group == 0) return;
        // Refused before anything is asked or erased.
        if (BreakFactors(connection(), group).empty()) throw ModelError(QStringLiteral("У группы нет факторов разбиения."));
        if (!AskDropResults(StaleResults::Type3Costs)) return;
        const QDateTime start = QDateTime::currentDateTime();
        // The stored type-3 values go with the subgroups made, or stay when they are not.
        std::vector<qint64> made;
        {
            db::Transaction transaction(connection());
            DropResultsIn(StaleResults::Type3Costs, connection());
            made = BuildSubgroups(connection(), group);
            transaction.commit();
        }
        ResultsDropped(StaleResults::Type3Costs);
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbBuildGroups"), 1, start, QDateTime::currentDateTime());
        Reselect(made.empty() ? group : made.back());
    });
}

void TfrmGroups::tbDelBreakClick() {
    Guarded([this] {
        const qint64 group = SelectedGroup();
        // The question about dropping type-3 costs comes before the deletion confirmation;
        // refusing either one leaves everything as it was.
        if (group == 0 || !AskDropResults(StaleResults::Type3Costs)) return;
        // "Нет" here keeps the subgroups and the stored type-3 values alike.
        if (AppMessageBox(QStringLiteral("Вы действительно хотите удалить разбиение на группы?"), MB_QUESTION) != ID_YES) return;
        {
            db::Transaction transaction(connection());
            DropResultsIn(StaleResults::Type3Costs, connection());
            DeleteGroupTree(connection(), group, true);
            transaction.commit();
        }
        ResultsDropped(StaleResults::Type3Costs);
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbDelBreak"), 1);
        Reselect(group);
    });
}

// Fills PageFacts with the page's current state. The count of Factors with Standart >= 1 is
// queried only while connected, and newRangesEditing reports unsaved typing in the ranges table.
void TfrmGroups::AddFacts(PageFacts& facts) const {
    facts.factorsHaveRecords = dm && dm->Connected() &&
                               connection().scalar(QStringLiteral("SELECT COUNT(*) FROM Factors WHERE Standart >= 1")).toInt() > 0;
    facts.groupingChosen = cbGroups->currentIndex() >= 0;
    facts.treeHasNodes = tv->topLevelItemCount() > 0;
    facts.nodeSelected = tv->currentItem() != nullptr;
    facts.nodeHasChildren = tv->currentItem() && tv->currentItem()->childCount() > 0;
    facts.newFactorsHaveRecords = DBGNewFactors->count() > 0;
    facts.newRangesOpen = DBGNewRanges->rowCount() > 0;
    facts.newRangesCount = DBGNewRanges->rowCount();
    facts.newRangesEditing = rangesEdited_;
}

// Creates the page only once; later calls reuse it, and Register runs on every call.
TfrmGroups* CreateGroupsPage(TWndMain* window) {
    if (!frmGroups) frmGroups = new TfrmGroups(window);
    frmGroups->Register(window);
    return frmGroups;
}

}  // namespace velm
