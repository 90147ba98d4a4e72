/*
 * Builds a QTreeWidget from a grouping's Groups3 rows and keeps a state icon on each node. A node
 * stores its group id under kGroupIdRole and its defined flag under kDefinedRole. A leaf takes
 * that flag from IsValueDefined, while updateNode sets an inner node's flag to true only when
 * every leaf below it is defined. LoadGroupTree builds the tree and then computes the inner flags;
 * RefreshGroupStateIcons re-reads the leaves and recomputes the flags without rebuilding the tree.
 */
#include "GroupTree.h"
#include "model3/engine/Groupings.h"
#include "model3/engine/ModellingSession.h"
#include "platform/db/Connection.h"
#include <QApplication>
#include <QStyle>

namespace velm::model3 {

namespace {

// The role just after kGroupIdRole, so the id and the flag never share a role.
constexpr int kDefinedRole = Qt::UserRole + 1;

void setDefined(QTreeWidgetItem* item, bool defined) {
    item->setData(0, kDefinedRole, defined);
    item->setIcon(0, QApplication::style()->standardIcon(defined ? QStyle::SP_DialogApplyButton : QStyle::SP_MessageBoxWarning));
}

void addNode(QTreeWidget* tree, QTreeWidgetItem* parent, const db::Connection& c, const SubgroupRef& group, bool icons) {
    // Filled before it joins the tree: a node that changes inside the tree reads as renamed.
    auto* item = new QTreeWidgetItem;
    item->setText(0, group.name);
    item->setData(0, kGroupIdRole, group.groupId);
    // The root grouping is not editable; only the subgroups below it can be renamed in place.
    item->setFlags(item->flags() | (parent ? Qt::ItemIsEditable : Qt::NoItemFlags));
    if (icons) setDefined(item, IsValueDefined(c, group.groupId));
    if (parent)
        parent->addChild(item);
    else
        tree->addTopLevelItem(item);
    for (const SubgroupRef& child : ChildGroups(c, group.groupId)) addNode(tree, item, c, child, icons);
}

bool updateNode(QTreeWidgetItem* node) {
    bool all = true;
    for (int i = 0; i < node->childCount(); ++i) {
        QTreeWidgetItem* child = node->child(i);
        // The child's result is taken before the && so that every subtree's icon is updated even
        // after a false has been found.
        all = (child->childCount() > 0 ? updateNode(child) : NodeDefined(child)) && all;
    }
    setDefined(node, all);
    return all;
}

}  // namespace

void FillGroupingCombo(QComboBox* combo, const db::Connection& c) {
    const QString chosen = combo->currentText();
    combo->clear();
    for (const SubgroupRef& g : Groupings(c)) combo->addItem(g.name, g.groupId);
    // With no earlier choice the first grouping is taken; an earlier text that is no longer listed
    // gives -1, which the next line turns into the first item.
    combo->setCurrentIndex(chosen.isEmpty() ? (combo->count() > 0 ? 0 : -1) : combo->findText(chosen));
    if (combo->currentIndex() < 0 && combo->count() > 0) combo->setCurrentIndex(0);
}

void LoadGroupTree(QTreeWidget* tree, const db::Connection& c, qint64 groupingId, bool stateIcons) {
    tree->clear();
    const QVariant name = c.scalar(QStringLiteral("SELECT Name FROM Groups3 WHERE ID = ?1"), {groupingId});
    // An unknown grouping id leaves the tree empty.
    if (!name.isValid()) return;
    addNode(tree, nullptr, c, {groupingId, name.toString()}, stateIcons);
    if (stateIcons) UpdateGroupStateIcons(tree, c);
    tree->expandAll();
}

void UpdateGroupStateIcons(QTreeWidget* tree, const db::Connection&) {
    if (tree->topLevelItemCount() == 0) return;
    QTreeWidgetItem* root = tree->topLevelItem(0);
    // A root without children keeps the flag it was given when it was added.
    if (root->childCount() > 0) updateNode(root);
}

void RefreshGroupStateIcons(QTreeWidget* tree, const db::Connection& c) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if ((*it)->childCount() == 0) setDefined(*it, IsValueDefined(c, NodeGroupId(*it)));
    UpdateGroupStateIcons(tree, c);
}

qint64 NodeGroupId(const QTreeWidgetItem* item) { return item ? item->data(0, kGroupIdRole).toLongLong() : 0; }

bool NodeDefined(const QTreeWidgetItem* item) { return item && item->data(0, kDefinedRole).toBool(); }

bool SelectGroupNode(QTreeWidget* tree, qint64 groupId) {
    for (QTreeWidgetItemIterator it(tree); *it; ++it)
        if (NodeGroupId(*it) == groupId) {
            tree->setCurrentItem(*it);
            return true;
        }
    return false;
}

}  // namespace velm::model3
