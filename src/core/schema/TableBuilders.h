/*
 * Shorthand constructors for the table descriptions. The one-column helpers set only a name and a
 * kind; Text also sets a width. Required sets the required flag on a copy. Numbered, Each and
 * Columns build groups of columns and join them, so a TableDef's column list can be written as one
 * expression.
 */
#pragma once
// Shorthand used by the table descriptions of the valuation database.
#include "SchemaTypes.h"
#include <initializer_list>

namespace velm::schema::build {

inline ColumnDef Counter(const char* name) { return {name, ColumnType::AutoNumber}; }
inline ColumnDef Long(const char* name) { return {name, ColumnType::Long}; }
inline ColumnDef Short(const char* name) { return {name, ColumnType::Short}; }
inline ColumnDef Byte(const char* name) { return {name, ColumnType::Byte}; }
inline ColumnDef Double(const char* name) { return {name, ColumnType::Double}; }
inline ColumnDef Money(const char* name) { return {name, ColumnType::Currency}; }
inline ColumnDef YesNo(const char* name) { return {name, ColumnType::YesNo}; }
inline ColumnDef Date(const char* name) { return {name, ColumnType::DateTime}; }
// The width is counted in characters and is read only for Text columns; every other helper leaves
// it at 0.
inline ColumnDef Text(const char* name, int size) { return {name, ColumnType::Text, size}; }
inline ColumnDef Memo(const char* name) { return {name, ColumnType::Memo}; }
inline ColumnDef Binary(const char* name) { return {name, ColumnType::LongBinary}; }

// Takes its argument by value and returns the changed copy, so it wraps any helper, as in
// Required(Long("ID")).
inline ColumnDef Required(ColumnDef c) {
    c.required = true;
    return c;
}

// prefix + from .. prefix + to, e.g. VP1 ... VP14.
inline std::vector<ColumnDef> Numbered(const char* prefix, int from, int to, ColumnType type) {
    std::vector<ColumnDef> out;
    // Numbered("VP", 1, 14, t) gives the 14 columns VP1 to VP14 in that order; when from is
    // greater than to, the result is empty.
    for (int i = from; i <= to; ++i) out.push_back({QString::fromLatin1(prefix) + QString::number(i), type});
    return out;
}

// Columns with the listed names, all of one type.
inline std::vector<ColumnDef> Each(const std::vector<const char*>& names, ColumnType type) {
    std::vector<ColumnDef> out;
    for (const char* n : names) out.push_back({n, type});
    return out;
}

// Joins the groups in the order given, keeping each group's own order; duplicate names are not
// detected here.
inline std::vector<ColumnDef> Columns(std::initializer_list<std::vector<ColumnDef>> groups) {
    std::vector<ColumnDef> out;
    for (const auto& g : groups) out.insert(out.end(), g.begin(), g.end());
    return out;
}

// The where condition and the suffix stay empty, so these give full indexes under the usual
// table_columns name.
inline IndexDef Index(QStringList columns) { return {std::move(columns), false}; }
inline IndexDef Unique(QStringList columns) { return {std::move(columns), true}; }

}  // namespace velm::schema::build
