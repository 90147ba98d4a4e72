#pragma once
// Groupings of the type-3 plots: trees of Groups3 whose root stands for all type-3 plots and
// whose subgroups are cut out by the ranges of break factors; each group has a factor row per
// factor (GroupFactors, Derive TRUE) and one Parcels3St row for its value definition.
#include "ModelApplication.h"
#include <QString>
#include <optional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::model3 {

inline constexpr int kGroupNameCapacity = 50;

// A new grouping with a factor row for every factor in use whose values over the type-3 plots
// have a spread (the codes of a qualitative factor's plots likewise). Returns its id.
qint64 CreateGrouping(db::Connection& c, const QString& name);

// A factor in use that a group has no factor row for, so that it cannot break the group, with
// the reason in the specialist's words.
struct FactorNotInGroup {
    qint64 factorId = 0;
    QString name;
    QString reason;
};
// The factors in use without a factor row in the group, ordered by name.
std::vector<FactorNotInGroup> FactorsNotInGroup(const db::Connection& c, qint64 groupId);
// Renames a group; the name is stored as typed (trimmed). Throws ModelError for an empty name
// or one longer than the column holds.
void RenameGroup(db::Connection& c, qint64 groupId, const QString& name);
// Deletes the groups below `groupId` (and the group itself unless `keepGroup`) together with
// their factor rows, break ranges and value definitions, in one transaction.
void DeleteGroupTree(db::Connection& c, qint64 groupId, bool keepGroup);

// The groupings (ParentID 0 or empty) in table order.
std::vector<SubgroupRef> Groupings(const db::Connection& c);
// Children of a group ordered by ID.
std::vector<SubgroupRef> ChildGroups(const db::Connection& c, qint64 groupId);
// The leaves at or below a group in tree order (each node before its children).
std::vector<SubgroupRef> SubtreeLeaves(const db::Connection& c, qint64 groupId);

// A factor row of a group (Derive TRUE): the factor's range within the group; `breaks` when the
// range restricts the group's plots.
struct FactorRowOfGroup {
    qint64 factorId = 0;
    QString name;
    std::optional<double> min, max;
    bool breaks = false;
};
// The factor rows of a group in factor id order.
std::vector<FactorRowOfGroup> FactorRowsOfGroup(const db::Connection& c, qint64 groupId);

// The distinct break factors of a group, ordered by factor name.
std::vector<qint64> BreakFactors(const db::Connection& c, qint64 groupId);

// One subgroup per combination of the break factors' range numbers (the first factor by name
// varying slowest), named "Группа n" below a grouping's root and "<parent>.n" below a subgroup,
// each with the group's other factor rows and its ranges as break rows, and a Parcels3St row.
// Throws ModelError when the group has no break factor. Returns the ids made, in order.
std::vector<qint64> BuildSubgroups(db::Connection& c, qint64 groupId);

}  // namespace velm::model3
