#pragma once
#include "AllPlotsKeyOrder.h"
#include "CostColumns.h"
#include <QString>
#include <QVariantMap>
#include <functional>
#include <optional>
#include <vector>

namespace velm::db { class Connection; class DataSet; class Statement; }

namespace velm::registers {

// What a register list shows and how it is narrowed.
struct ListRequest {
    int calcType = 0;         // 0: every plot (Parcels); 1..7: the plots of one calculation type
    QString kladrCode;        // the picked district, city or locality; empty: every place
    qint64 landUserId = -1;   // type 1 only: the chosen land user (wins over the address)
    QString filter;           // a condition over the list's columns from the filter dialog; empty: none
    QString sortField;        // a column of the list; empty: unsorted
    bool sortAscending = true;
    // Type 3 only: the plots of one subgroup, chosen by `plotCondition` (a condition over Type3
    // and Parcels, " WHERE ((...) )" as the subgroup's ranges give it, or empty for every plot),
    // which stands inside the list; the address and the filter are then not applied.
    bool bySubgroup = false;
    QString plotCondition;
};

// A composed list: the SQL of the rows (no ORDER BY), its bound parameters, and the order the
// dataset applies when it reads the ordered key list (sorted by the database, or by the list's
// own key order where it has one).
struct ListQuery {
    QString sql;
    QVariantMap params;        // named parameters of sql, without the colon
    QString keyColumn;         // the integer key of a row: "ID" or "ParcelID"
    QString order;             // "Column" or "Column DESC" for DataSet::setIndexFieldNames
    QString orderClause;       // the same as SQL: "\"Column\" DESC, \"ParcelID\"" (empty: by key)
    bool bandsMissing = false; // the minimum-cost rule found no survey-cost band (see MinCostRule.h)
    // The list's own ordering of its keys from one flat read of Parcels (see AllPlotsKeyOrder.h),
    // empty where the list has none; handed to the dataset as its key order.
    KeyOrderFunction keyOrder;

    // SELECT of the keys in list order, with the list as its source.
    QString orderedKeySql() const;
    // Hands the text, parameters and order to a dataset (closing it).
    void applyTo(db::DataSet& ds) const;
};

// The address restriction of a classifier code as a key range over KLADR (a custom LIKE
// would keep SQLite from using the index): a region, district or city selects every code that
// starts with its significant digits, a locality exactly its code. `column` is the restricted
// column's SQL name; the values are bound as :kladrFrom/:kladrTo or :kladr.
QString AddressCondition(const QString& code, const QString& column, QVariantMap& params);

// Binds the named parameters that the statement's text uses (":name"); others are skipped.
void BindParams(db::Statement& st, const QVariantMap& params);

// Composes the list of a register page. Throws std::invalid_argument for a sort field that is
// not a plain column name.
ListQuery BuildRegisterList(const db::Connection& c, const RegisterSettings& s, const ListRequest& r);

}  // namespace velm::registers
