#pragma once
#include "core/shell/pages/PageBase.h"

class QComboBox;
class QLabel;
class QListWidget;
class QTableWidget;
class QTabWidget;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;

namespace velm {

namespace model3 { class PlotCountChart; }

// The page "Группировка участков": groupings of the type-3 plots, the break factors of a group
// with their ranges, and the subgroups built from them.
class TfrmGroups : public TPageBase {
    Q_OBJECT
public:
    explicit TfrmGroups(QWidget* parent = nullptr);
    ~TfrmGroups() override;

    QLabel* Label1;
    QComboBox* cbGroups;
    QToolButton* tbAddGroup;
    QToolButton* tbEditGroupName;
    QToolButton* tbDelGroup;
    QToolButton* tbAddFactor;
    QToolButton* tbEditFactor;
    QToolButton* tbDelFactor;
    QToolButton* tbBuildGroups;
    QToolButton* tbDelBreak;
    QToolButton* tbAddRange;
    QToolButton* tbDelRange;
    QToolButton* tbEnterRange;
    QTreeWidget* tv;
    QTabWidget* PageControl;      // "Разбиение на группы", "Диапазоны факторов"
    QListWidget* DBGNewFactors;
    QTableWidget* DBGNewRanges;
    QTableWidget* DBGRanges;      // the selected group's factors with their ranges (red: restricting it)
    model3::PlotCountChart* FactorsChart;  // plots per range of the selected break factor
    model3::PlotCountChart* GroupsChart;   // plots per subgroup of the grouping

    void FormShow() override;
    void LoadGroupings();
    void cbGroupsSelect();
    void tvChange();
    // Stores a subgroup's name edited in the tree (trimmed, as typed); the root is renamed
    // through tbEditGroupName only.
    void tvEdited(QTreeWidgetItem* item);
    void tbAddGroupClick();
    void tbEditGroupNameClick();
    void tbDelGroupClick();
    void tbAddFactorClick();
    void tbEditFactorClick();
    void tbDelFactorClick();
    void tbBuildGroupsClick();
    void tbDelBreakClick();
    void tbAddRangeClick();
    void tbDelRangeClick();
    // Writes the bounds and numbers typed into the ranges table.
    void tbEnterRangeClick();
    void ShowRangeChart();
    void ShowGroupsChart();

protected:
    void AddFacts(PageFacts& facts) const override;

private:
    qint64 SelectedGroup() const;
    qint64 SelectedBreakFactor() const;
    void ShowBreakFactors();
    void ShowRanges();
    // Fills DBGRanges with the group's factor rows (none: empty).
    void ShowFactorRanges(qint64 group);
    void Reselect(qint64 groupId);
    // Runs a change of the data; a refused role or an error is shown, and false returned.
    bool Guarded(const std::function<void()>& change);
    bool rangesEdited_ = false;
    bool fillingRanges_ = false;
};

extern TfrmGroups* frmGroups;

TfrmGroups* CreateGroupsPage(TWndMain* window);

}  // namespace velm
