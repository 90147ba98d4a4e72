/*
 * Creates, renames, walks, deletes and splits trees of groups held in Groups3, with each group's
 * factor rows in GroupFactors and one Parcels3St row per group. insertGroup is the one place a
 * group row is made, so every group created here gets its Parcels3St row. deleteSubtree removes
 * the children first, then the group's rows in the three tables. BuildSubgroups reads a group's
 * break ranges and its other factor rows, then in one transaction creates a child for each
 * combination of range numbers. Tree walks go through ChildGroups, with one query per node.
 */
#include "Groupings.h"
#include "FactorLookups.h"
#include "ModelRecords.h"
#include "platform/db/Connection.h"
#include "platform/CountWords.h"
#include <map>

namespace velm::model3 {

namespace {

// The trimmed length is counted in QString units against kGroupNameCapacity.
QString checkedName(const QString& name) {
    const QString trimmed = name.trimmed();
    if (trimmed.isEmpty()) throw ModelError(QStringLiteral("Не задано название группы."));
    if (trimmed.size() > kGroupNameCapacity)
        throw ModelError(QStringLiteral("Название группы длиннее %1.").arg(CountWords(kGroupNameCapacity, "символа", "символов", "символов")));
    return trimmed;
}

qint64 insertGroup(db::Connection& c, qint64 parentId, const QString& name) {
    // A root gets ParentID NULL rather than 0; Groupings reads both as a root.
    c.exec(QStringLiteral("INSERT INTO Groups3 (ParentID, Name) VALUES (?1, ?2)"), {parentId == 0 ? QVariant() : QVariant(parentId), name});
    // The id is read straight after the insert, before the Parcels3St insert changes the last row
    // id.
    const qint64 id = c.lastInsertRowId();
    c.exec(QStringLiteral("INSERT INTO Parcels3St (GroupID) VALUES (?1)"), {id});
    return id;
}

std::vector<SubgroupRef> groupsWhere(const db::Connection& c, const QString& where, const QVariant& param) {
    std::vector<SubgroupRef> out;
    // where comes only from literals in this file. An invalid param binds nothing.
    db::Statement st = c.prepare(QStringLiteral("SELECT ID, Name FROM Groups3 WHERE ") + where + QStringLiteral(" ORDER BY ID"));
    if (param.isValid()) st.bind(1, param);
    while (st.step()) out.push_back({st.int64(0), st.text(1)});
    return out;
}

void collectLeaves(const db::Connection& c, const SubgroupRef& node, std::vector<SubgroupRef>& out) {
    const std::vector<SubgroupRef> children = ChildGroups(c, node.groupId);
    // A node with children is not listed itself. Leaves appear depth first, with siblings in ID
    // order.
    if (children.empty()) out.push_back(node);
    for (const SubgroupRef& child : children) collectLeaves(c, child, out);
}

void deleteSubtree(db::Connection& c, qint64 groupId) {
    // Children go first, so a child's rows are removed before its parent's.
    for (const SubgroupRef& child : ChildGroups(c, groupId)) deleteSubtree(c, child.groupId);
    c.exec(QStringLiteral("DELETE FROM GroupFactors WHERE GroupID = ?1"), {groupId});
    c.exec(QStringLiteral("DELETE FROM Parcels3St WHERE GroupID = ?1"), {groupId});
    c.exec(QStringLiteral("DELETE FROM Groups3 WHERE ID = ?1"), {groupId});
}

}  // namespace

qint64 CreateGrouping(db::Connection& c, const QString& name) {
    const QString checked = checkedName(name);
    db::Transaction transaction(c);
    const qint64 id = insertGroup(c, 0, checked);
    std::vector<qint64> factors;
    {
        // Standart >= 1 selects the factors in use, in name order.
        db::Statement st = c.prepare(QStringLiteral("SELECT ID FROM Factors WHERE Standart >= 1 ORDER BY Name, ID"));
        while (st.step()) factors.push_back(st.int64(0));
    }
    for (qint64 factor : factors) {
        // The range of the plots' values (codes), 0 when no plot has one; a factor without a
        // spread cannot break anything and gets no row.
        const double lo = Type3FactorMin(c, factor).value_or(0.0);
        const double hi = Type3FactorMax(c, factor).value_or(0.0);
        // Equal bounds cover both one shared value (all plots with code 3, say) and no values at
        // all (0 and 0).
        if (lo == hi) continue;
        // New rows start as Derive 1, Break 0, Modeling 0, with GroupNo left unset.
        c.exec(QStringLiteral("INSERT INTO GroupFactors (GroupID, FactorID, MinValue, MaxValue, Derive, Break, Modeling) VALUES (?1, ?2, ?3, ?4, 1, 0, 0)"),
               {id, factor, lo, hi});
    }
    transaction.commit();
    return id;
}

std::vector<FactorNotInGroup> FactorsNotInGroup(const db::Connection& c, qint64 groupId) {
    std::vector<FactorNotInGroup> out;
    db::Statement st = c.prepare(QStringLiteral(
        "SELECT ID, Name FROM Factors WHERE Standart >= 1 AND ID NOT IN "
        "(SELECT FactorID FROM GroupFactors WHERE GroupID = ?1 AND Derive <> 0 AND FactorID IS NOT NULL) ORDER BY Name, ID"));
    st.bind(1, groupId);
    while (st.step()) out.push_back({st.int64(0), st.text(1), QString()});
    // The reasons are tried in order: no values, then one shared value, then a spread that exists
    // now but was absent when the grouping was made.
    for (FactorNotInGroup& f : out) {
        try {
            const std::optional<double> lo = Type3FactorMin(c, f.factorId), hi = Type3FactorMax(c, f.factorId);
            const bool numeric = IsFactorNumeric(c, f.factorId);
            if (!lo || !hi)
                f.reason = QStringLiteral("у участков типа 3 не заполнены значения фактора");
            else if (*lo == *hi)
                f.reason = (numeric ? QStringLiteral("у всех участков типа 3 одно значение фактора (%1)")
                                    : QStringLiteral("у всех участков типа 3 одно значение фактора (код %1)"))
                               .arg(*lo, 0, 'g', 15);
            else
                f.reason = QStringLiteral("когда создавалась группировка, значения фактора у участков типа 3 не различались; "
                                          "чтобы разбивать по нему, создайте группировку заново");
        } catch (const ModelError& e) {
            // An unresolvable DataSource becomes this factor's reason instead of ending the whole
            // list.
            f.reason = e.message();
        }
    }
    return out;
}

void RenameGroup(db::Connection& c, qint64 groupId, const QString& name) {
    // checkedName throws before any update. An unknown groupId updates nothing.
    c.exec(QStringLiteral("UPDATE Groups3 SET Name = ?1 WHERE ID = ?2"), {checkedName(name), groupId});
}

void DeleteGroupTree(db::Connection& c, qint64 groupId, bool keepGroup) {
    db::Transaction transaction(c);
    for (const SubgroupRef& child : ChildGroups(c, groupId)) deleteSubtree(c, child.groupId);
    // The children are already gone by this point, so this call only removes the group's own rows.
    if (!keepGroup) deleteSubtree(c, groupId);
    transaction.commit();
}

std::vector<SubgroupRef> Groupings(const db::Connection& c) {
    return groupsWhere(c, QStringLiteral("ParentID IS NULL OR ParentID = 0"), QVariant());
}

std::vector<SubgroupRef> ChildGroups(const db::Connection& c, qint64 groupId) {
    return groupsWhere(c, QStringLiteral("ParentID = ?1"), groupId);
}

std::vector<SubgroupRef> SubtreeLeaves(const db::Connection& c, qint64 groupId) {
    std::vector<SubgroupRef> out;
    const QVariant name = c.scalar(QStringLiteral("SELECT Name FROM Groups3 WHERE ID = ?1"), {groupId});
    // An invalid result, read as no such group, gives an empty list.
    if (!name.isValid()) return out;
    collectLeaves(c, {groupId, name.toString()}, out);
    return out;
}

std::vector<FactorRowOfGroup> FactorRowsOfGroup(const db::Connection& c, qint64 groupId) {
    std::vector<FactorRowOfGroup> out;
    db::Statement st = c.prepare(QStringLiteral(
        "SELECT GroupFactors.FactorID, Factors.Name, GroupFactors.MinValue, GroupFactors.MaxValue, GroupFactors.Break "
        "FROM GroupFactors LEFT JOIN Factors ON GroupFactors.FactorID = Factors.ID "
        "WHERE GroupFactors.GroupID = ?1 AND GroupFactors.Derive <> 0 ORDER BY GroupFactors.FactorID, GroupFactors.ID"));
    st.bind(1, groupId);
    while (st.step()) {
        FactorRowOfGroup r{st.int64(0), st.text(1), {}, {}, st.int64(4) != 0};
        // A NULL bound stays an empty optional.
        if (!st.isNull(2)) r.min = st.real(2);
        if (!st.isNull(3)) r.max = st.real(3);
        out.push_back(std::move(r));
    }
    return out;
}

std::vector<qint64> BreakFactors(const db::Connection& c, qint64 groupId) {
    std::vector<qint64> out;
    db::Statement st = c.prepare(QStringLiteral(
        "SELECT DISTINCT GroupFactors.FactorID, Factors.Name FROM GroupFactors LEFT JOIN Factors ON GroupFactors.FactorID = Factors.ID "
        "WHERE GroupFactors.GroupID = ?1 AND GroupFactors.Derive = 0 ORDER BY Factors.Name, GroupFactors.FactorID"));
    st.bind(1, groupId);
    while (st.step()) out.push_back(st.int64(0));
    return out;
}

std::vector<qint64> BuildSubgroups(db::Connection& c, qint64 groupId) {
    const std::vector<qint64> breakFactors = BreakFactors(c, groupId);
    if (breakFactors.empty()) throw ModelError(QStringLiteral("У группы нет факторов разбиения."));
    // Each break factor's ranges: range number -> its intervals, in range-number order.
    struct Interval {
        double min, max;
    };
    // The map keyed by GroupNo keeps range numbers ascending. Several rows sharing a number form
    // one range whose intervals all go into the same subgroup.
    std::vector<std::map<int, std::vector<Interval>>> ranges;
    for (qint64 factor : breakFactors) {
        std::map<int, std::vector<Interval>> byNumber;
        db::Statement st = c.prepare(QStringLiteral(
            "SELECT GroupNo, MinValue, MaxValue FROM GroupFactors WHERE GroupID = ?1 AND FactorID = ?2 AND Derive = 0 ORDER BY GroupNo, ID"));
        st.bind(1, groupId).bind(2, factor);
        while (st.step()) byNumber[static_cast<int>(st.int64(0))].push_back({st.real(1), st.real(2)});
        // If a break factor yields no ranges, nothing is created and the result is empty.
        if (byNumber.empty()) return {};
        ranges.push_back(std::move(byNumber));
    }
    // COALESCE makes both NULL and 0 count as a root.
    const bool isRoot = c.scalar(QStringLiteral("SELECT COALESCE(ParentID, 0) FROM Groups3 WHERE ID = ?1"), {groupId}).toLongLong() == 0;
    const QString base = isRoot ? QStringLiteral("Группа ") : c.scalar(QStringLiteral("SELECT Name FROM Groups3 WHERE ID = ?1"), {groupId}).toString();

    struct CopiedRow {
        qint64 factor;
        QVariant min, max;
        int derive, breaks;
    };
    std::vector<CopiedRow> copied;
    {
        db::Statement st = c.prepare(QStringLiteral("SELECT FactorID, MinValue, MaxValue, Derive, Break FROM GroupFactors WHERE GroupID = ?1 AND Derive <> 0 ORDER BY ID"));
        st.bind(1, groupId);
        while (st.step()) {
            const qint64 factor = st.int64(0);
            // A break factor's plain row is not copied; its ranges take its place below.
            if (std::find(breakFactors.begin(), breakFactors.end(), factor) != breakFactors.end()) continue;
            // Bounds are carried as they are, NULL included, while Derive and Break are reduced to
            // 0 or 1.
            copied.push_back({factor, st.value(1), st.value(2), st.int64(3) != 0 ? 1 : 0, st.int64(4) != 0 ? 1 : 0});
        }
    }

    db::Transaction transaction(c);
    std::vector<qint64> made;
    std::vector<std::map<int, std::vector<Interval>>::const_iterator> position;
    for (const auto& r : ranges) position.push_back(r.begin());
    for (int counter = 1;; ++counter) {
        // Below "Группа 2", the children are "Группа 2.1", "Группа 2.2" and so on. Each name is
        // cut to the column's capacity.
        const QString name = isRoot ? base + QString::number(counter) : base + QLatin1Char('.') + QString::number(counter);
        const qint64 id = insertGroup(c, groupId, name.left(kGroupNameCapacity));
        made.push_back(id);
        for (const CopiedRow& row : copied)
            c.exec(QStringLiteral("INSERT INTO GroupFactors (GroupID, FactorID, MinValue, MaxValue, Derive, Break, Modeling) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 1)"),
                   {id, row.factor, row.min, row.max, row.derive, row.breaks});
        for (size_t j = 0; j < ranges.size(); ++j)
            for (const Interval& interval : position[j]->second)
                c.exec(QStringLiteral("INSERT INTO GroupFactors (GroupID, FactorID, MinValue, MaxValue, Derive, Break, Modeling) VALUES (?1, ?2, ?3, ?4, 1, 1, 0)"),
                       {id, breakFactors[j], interval.min, interval.max});
        // Next combination: the last factor varies fastest.
        size_t j = ranges.size();
        // Two factors with ranges {1,2} and {1,2,3} give six subgroups: (1,1), (1,2), (1,3),
        // (2,1), (2,2), (2,3). The commit comes when the first factor wraps.
        while (j > 0) {
            --j;
            if (++position[j] != ranges[j].end()) break;
            position[j] = ranges[j].begin();
            if (j == 0) {
                transaction.commit();
                return made;
            }
        }
    }
}

}  // namespace velm::model3
