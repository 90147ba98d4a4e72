/*
 * Statistics page by the subgroups of one grouping. The combo box lists the project's groupings.
 * Picking one, or pressing the refresh button, collects that grouping's leaf subgroups into
 * Subgroups and rebuilds Table through the base page's Run. View pairs Table with the subgroup
 * names, so the chart's selector shows names rather than numbers. Each show of the page relists
 * the groupings and runs the selection again.
 */
#include "StatPages.h"
#include "platform/db/DbErrorText.h"
#include "formStatGraph.h"
#include "core/DataMode.h"
#include "core/DataModuleFunctions.h"
#include "model3/engine/Groupings.h"
#include "platform/AppMessageBox.h"
#include "registers/calc/RegisterSettings.h"
#include <QComboBox>
#include <QLabel>
#include <QToolButton>

namespace velm {

TfrmStatInfo3* frmStatInfo3 = nullptr;

namespace {
const PageRow kStatInfo3Row{
    .formName = "frmStatInfo3",
    .actions = {{.name = "aStatInfo3", .titleSuffix = " (руб./м2)", .setsCurrentDataSet = false}},
    .rules = Page::StatInfo3,
};
}  // namespace

TfrmStatInfo3::TfrmStatInfo3(QWidget* parent) : TStatPage(kStatInfo3Row, parent) {
    Label1 = new QLabel(QStringLiteral("Группировка"), this);
    cbGroups = new QComboBox(this);
    cbGroups->setObjectName(QStringLiteral("cbGroups"));
    cbGroups->setMinimumContentsLength(24);
    // activated is emitted only when the user picks an item, not on setCurrentIndex, which is why
    // FormShow calls cbGroupsSelect itself.
    connect(cbGroups, &QComboBox::activated, this, [this] { cbGroupsSelect(); });
    AddToolControl(Label1);
    AddToolControl(cbGroups);
    tbSSInfo = AddButton("tbSSInfo", QStringLiteral("Обновить данные..."), "view-refresh", [this] { cbGroupsSelect(); });
    tbGraph = AddButton("tbGraph", QStringLiteral("Диаграммы"), "office-chart-bar", [this] { tbGraphClick(); });
    tbExport = AddButton("tbExportExcel", QStringLiteral("Выгрузить данные в Excel"), "x-office-spreadsheet",
                         [this] { tbExportClick(); });
    AddSaveXmlButton();
    Graph = new TfrmStatGraph(this, [this] { return View(); }, QStringLiteral("Подгруппа:"), false);
}

StatView TfrmStatInfo3::View() const {
    QStringList names;
    for (const registers::StatSubgroup& s : Subgroups) names << s.name;
    StatView v = ViewOf(Table, names);
    return v;
}

void TfrmStatInfo3::AddFacts(PageFacts& facts) const {
    TStatPage::AddFacts(facts);
    // True whenever some combo item is current, even one whose subgroups produced no figures.
    facts.groupingChosen = cbGroups->currentIndex() >= 0;
}

void TfrmStatInfo3::FormShow() {
    TStatPage::FormShow();
    if (!dm || !dm->Connected()) return;
    const QString kept = cbGroups->currentText();
    cbGroups->clear();
    for (const model3::SubgroupRef& g : model3::Groupings(dm->ADOConnection)) cbGroups->addItem(g.name, g.groupId);
    // The grouping shown before is picked again by its text; when it is gone, or none was shown,
    // the index is -1 and cbGroupsSelect clears the figures.
    cbGroups->setCurrentIndex(kept.isEmpty() ? -1 : cbGroups->findText(kept));
    cbGroupsSelect();
}

void TfrmStatInfo3::ClearTable() {
    Table = {};
    Subgroups.clear();
    // The groupings are the closed project's: the next show lists those of the project then open.
    cbGroups->clear();
}

void TfrmStatInfo3::cbGroupsSelect() {
    if (!dm || !dm->Connected()) return;
    if (cbGroups->currentIndex() < 0) {
        // No grouping chosen (the one shown before may be gone): no subgroup's figures stay in
        // the grid or the chart.
        Subgroups.clear();
        Table.Stats.clear();
        // The grid is refreshed only when DBSSInfo is set.
        if (DBSSInfo) Refresh();
        return;
    }
    SetHeader(QStringLiteral("Показатели в разрезе подгрупп 3-го вида расчета"));
    // The group id stored as item data when FormShow filled the list.
    const qint64 grouping = cbGroups->currentData().toLongLong();
    QList<registers::StatSubgroup> subgroups;
    try {
        for (const model3::SubgroupRef& leaf : model3::SubtreeLeaves(dm->ADOConnection, grouping)) {
            // Leaves beyond kStatMaxSubgroups are left out without a message.
            if (subgroups.size() >= registers::kStatMaxSubgroups) break;
            subgroups.push_back({leaf.groupId, leaf.name, GroupWhereClause(leaf.groupId)});
        }
    } catch (const std::exception& e) {
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
        return;
    }
    Subgroups = subgroups;
    BuildStatistics();
}

void TfrmStatInfo3::BuildStatistics() {
    const QList<registers::StatNode> nodes = TreeNodes();
    // The run works on copies of the nodes and subgroups taken here.
    const QList<registers::StatSubgroup> subgroups = Subgroups;
    registers::StatTable<registers::SUBGROUP_STAT> fresh;
    const registers::StatRunResult r = Run(
        QStringLiteral("Показатели в разрезе подгрупп"), [&](db::Connection& c, const registers::RunControl& control) {
            return registers::BuildSubgroupStatistics(c, registers::ReadRegisterSettings(c), nodes, subgroups, fresh, control);
        });
    if (!r.computed) return;
    Table.Stats = std::move(fresh.Stats);
    Refresh();
}

}  // namespace velm
