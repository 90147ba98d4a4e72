#pragma once
// The tree of a grouping as the modelling and grouping pages show it: node text the group's
// name, node data its Groups3 id; optionally a state icon per node (every subgroup below has a
// value definition, or not).
#include <QComboBox>
#include <QTreeWidget>

namespace velm::db { class Connection; }

namespace velm::model3 {

inline constexpr int kGroupIdRole = Qt::UserRole;

// Refills the combo box with the groupings (name, id as data), keeping the chosen text.
void FillGroupingCombo(QComboBox* combo, const db::Connection& c);
// Rebuilds the tree of a grouping and expands it; with `stateIcons` every node shows whether
// its value (or every value below it) is defined.
void LoadGroupTree(QTreeWidget* tree, const db::Connection& c, qint64 groupingId, bool stateIcons);
// Recomputes the state icons of the inner nodes from their leaves.
void UpdateGroupStateIcons(QTreeWidget* tree, const db::Connection& c);
// Re-reads every leaf's definition and recomputes all icons, keeping the tree as it is.
void RefreshGroupStateIcons(QTreeWidget* tree, const db::Connection& c);
qint64 NodeGroupId(const QTreeWidgetItem* item);
// Whether the node's value (or every value below it) is defined, as its icon shows.
bool NodeDefined(const QTreeWidgetItem* item);
// Selects the node of a group; false when the tree does not hold it.
bool SelectGroupNode(QTreeWidget* tree, qint64 groupId);

}  // namespace velm::model3
