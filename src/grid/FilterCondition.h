#pragma once
#include <QDate>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace velm::grid {

// How the filter treats a column: by the kind of its field (and whether it has a pick list).
enum class FilterFieldClass { Text, Boolean, PickList, Date, Other };

// The operators offered for a class, by position (the position is the operator code).
QStringList FilterOperators(FilterFieldClass cls);

// One condition row as the user filled it in.
struct FilterInput {
    QString fieldName;            // the bound field's name (comes from the grid's own columns)
    FilterFieldClass cls = FilterFieldClass::Text;
    int op = -1;
    QString value;                // typed or chosen text
    int chosenId = -1;            // identifier of the chosen pick-list entry, -1 when none
    QDate date;
};

// An SQL condition with its parameters; the condition names them ":name" and `params` holds
// them by name without the colon.
struct FilterSql {
    QString text;
    QMap<QString, QVariant> params;
    bool ok = false;
    QString error;                // why it could not be built (empty: nothing to build)
};

// Builds one condition. Values are bound as parameters named paramPrefix + a number, text with
// the LIKE metacharacters escaped and numbers validated as numbers; the field name is quoted.
FilterSql BuildFilterCondition(const FilterInput& in, const QString& paramName);

// Adds a filter to a WHERE condition so that an OR inside the filter never escapes the
// page's own restriction: "<where> AND (<filter>)", or "(<filter>)" alone.
QString AndFilter(const QString& where, const QString& filter);

}  // namespace velm::grid
