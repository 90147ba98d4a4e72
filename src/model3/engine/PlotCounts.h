#pragma once
// How many type-3 plots fall into each range of a break factor and into each subgroup: the
// figures of the grouping page's two bar charts.
#include "ModelApplication.h"
#include <QString>
#include <QVariant>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::model3 {

// The type-3 plots meeting a condition (" WHERE ..." over Type3 and Parcels, or empty for all).
// Parcels is always joined, so a condition on a factor taken from the plot register counts.
int CountType3Plots(const db::Connection& c, const QString& condition, const QVariantList& values = {});

// One bar of the range chart: a range number of the break factor and its plots within the group.
struct RangeCount {
    int groupNo = 0;
    int plots = 0;
};

// The plots of the group (`groupCondition`, as for CountType3Plots) in every range of a break
// factor of the group, by range number; a range of several intervals counts the plots of any
// of them. An interval's top is inclusive when it reaches the factor's largest value, else
// exclusive. The bounds are bound values.
std::vector<RangeCount> RangeCounts(const db::Connection& c, qint64 groupId, qint64 factorId, const QString& groupCondition);

// One bar of the group chart: a leaf subgroup and its plots.
struct GroupCount {
    QString label;
    int plots = 0;
};

// The plots of every leaf below (or at) a group in tree order, labelled with the group name
// without its leading "Группа " unless the group is the only node.
std::vector<GroupCount> GroupCounts(const db::Connection& c, qint64 groupingId, const ConditionProvider& condition);

}  // namespace velm::model3
