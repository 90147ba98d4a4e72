/*
 * Counts type-3 plots for the grouping page's charts. Every count goes through one COUNT query
 * over Type3 joined to Parcels, with a WHERE clause the caller builds. RangeCounts reads a break
 * factor's stored intervals for the group and builds one OR-ed clause per range number on top of
 * the group's condition. GroupCounts walks the leaves under a grouping node and counts each leaf
 * with the condition the provider returns for its ID.
 */
#include "PlotCounts.h"
#include "FactorLookups.h"
#include "Groupings.h"
#include "platform/db/Connection.h"
#include <map>

namespace velm::model3 {

int CountType3Plots(const db::Connection& c, const QString& condition, const QVariantList& values) {
    return c.scalarList(QStringLiteral("SELECT COUNT(Type3.ParcelID) AS DataValue FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID = Parcels.ID ") +
                            condition,
                        values)
        .toInt();
}

std::vector<RangeCount> RangeCounts(const db::Connection& c, qint64 groupId, qint64 factorId, const QString& groupCondition) {
    // Intervals are keyed by range number. std::map iterates in ascending GroupNo, so the bars
    // come out ordered by range number, and the query orders the intervals within a range by
    // MinValue.
    std::map<int, std::vector<std::pair<double, double>>> ranges;
    db::Statement st = c.prepare(QStringLiteral(
        "SELECT GroupNo, MinValue, MaxValue FROM GroupFactors WHERE GroupID = ?1 AND FactorID = ?2 AND Derive = 0 "
        "ORDER BY GroupNo, MinValue"));
    st.bind(1, groupId);
    st.bind(2, factorId);
    while (st.step()) ranges[static_cast<int>(st.int64(0))].emplace_back(st.real(1), st.real(2));
    std::vector<RangeCount> counts;
    if (ranges.empty()) return counts;
    const QString column = FactorColumnExpression(c, factorId);
    // When the factor has no maximum this is 0, so any interval whose top is at least 0 gets an
    // inclusive upper bound.
    const double top = Type3FactorMax(c, factorId).value_or(0.0);
    for (const auto& [groupNo, intervals] : ranges) {
        // Either opens the WHERE clause or extends the group's own clause with AND.
        QString condition = groupCondition.trimmed().isEmpty() ? QStringLiteral(" WHERE ((") : groupCondition + QStringLiteral(" AND ((");
        QVariantList values;
        for (size_t i = 0; i < intervals.size(); ++i) {
            const auto [low, high] = intervals[i];
            if (i > 0) condition += QStringLiteral(" OR (");
            values << low << high;
            // Placeholders are numbered from the list size. Example: intervals [0,5) and [5,10]
            // with top 10 give "col >= ?1 AND col < ?2) OR (col >= ?3 AND col <= ?4)", with values
            // 0, 5, 5, 10.
            condition += column + QStringLiteral(" >= ?") + QString::number(values.size() - 1) + QStringLiteral(" AND ") + column +
                         (high >= top ? QStringLiteral(" <= ?") : QStringLiteral(" < ?")) + QString::number(values.size()) +
                         QStringLiteral(") ");
        }
        condition += QStringLiteral(")");
        counts.push_back(RangeCount{groupNo, CountType3Plots(c, condition, values)});
    }
    return counts;
}

std::vector<GroupCount> GroupCounts(const db::Connection& c, qint64 groupingId, const ConditionProvider& condition) {
    std::vector<GroupCount> counts;
    const std::vector<SubgroupRef> leaves = SubtreeLeaves(c, groupingId);
    // The grouping node is itself the only leaf, so its name keeps the prefix.
    const bool onlyNode = leaves.size() == 1 && leaves.front().groupId == groupingId;
    static const QString prefix = QStringLiteral("Группа ");
    for (const SubgroupRef& leaf : leaves) {
        QString label = leaf.name;
        // The prefix is dropped only when the chart has several bars or the leaf is not the node
        // itself.
        if (!onlyNode && label.startsWith(prefix)) label = label.mid(prefix.size());
        counts.push_back(GroupCount{label, CountType3Plots(c, condition(leaf.groupId))});
    }
    return counts;
}

}  // namespace velm::model3
