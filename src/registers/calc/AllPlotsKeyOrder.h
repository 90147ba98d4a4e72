#pragma once
// The key order of the list of every plot read from Parcels itself.
//
// The list stands on the nested SQL of the value chain (CostColumns): ordered by the database,
// every click on a column title steps that SQL for every plot. Most of its columns are either
// Parcels' own columns, shown as stored, or columns of the chain that RegisterTotals computes to
// the last bit; and the conditions of the filter dialog mostly name Parcels' own columns. Such an
// order is read in one flat pass over Parcels and sorted in memory, with the same keys in the
// same order as "ORDER BY column [DESC], ID" over the list. Anything else (a column of the
// segments, a condition on a computed column, a stored value of an unexpected type) is left to
// the list's SQL.
#include "MinCostRule.h"
#include "RegisterSettings.h"
#include <QSet>
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::registers {

using KeyOrderFunction =
    std::function<std::optional<std::vector<qint64>>(db::Connection&, const QString& column, bool descending,
                                                     const QVariantMap& params)>;

// Whether `condition` (a filter over the list's columns) reads nothing but the columns in
// `plainColumns` (the list's columns that are Parcels' columns of the same name, lower case),
// bound parameters, literals and a few operators and functions, so that it means the same over
// Parcels as over the list.
bool ReadsOnlyPlainColumns(const QString& condition, const QSet<QString>& plainColumns);

// The key order of the list of every plot: `plainColumns` are its columns that are Parcels'
// columns shown as stored (lower case), `address` its address condition over Parcels (or empty)
// and `filter` the filter dialog's condition (or empty); the parameters of both are bound from
// the dataset's parameters at each call.
KeyOrderFunction AllPlotsKeyOrder(const RegisterSettings& s, const MinCostRule& rule, const QSet<QString>& plainColumns,
                                  const QString& address, const QString& filter);

}  // namespace velm::registers
