/*
 * Builds the list of project tables once and answers lookups on it. ProjectTables() joins the
 * core, agricultural and modelling groups in that order and marks key columns required. The Find
 * functions search this list linearly by case-insensitive name and return pointers into it.
 */
#include "ProjectTables.h"
#include "TableGroups.h"

namespace velm::schema {

const ColumnDef* TableDef::column(const QString& columnName) const {
    for (const ColumnDef& c : columns)
        if (c.name.compare(columnName, Qt::CaseInsensitive) == 0) return &c;
    return nullptr;
}

QStringList TableDef::columnNames() const {
    QStringList names;
    for (const ColumnDef& c : columns) names << c.name;
    return names;
}

const std::vector<TableDef>& ProjectTables() {
    // The list is built on first call and kept for the program's life, so pointers returned by the
    // Find functions stay valid.
    static const std::vector<TableDef> tables = [] {
        std::vector<TableDef> all = CoreTables();
        for (auto&& group : {AgroTables(), ModellingTables()}) all.insert(all.end(), group.begin(), group.end());
        // Key columns always need a value (an autonumber gets its own).
        for (TableDef& t : all)
            for (ColumnDef& c : t.columns)
                if (t.primaryKey.contains(c.name) && c.type != ColumnType::AutoNumber) c.required = true;
        return all;
    }();
    return tables;
}

const TableDef* FindProjectTable(const QString& name) {
    for (const TableDef& t : ProjectTables())
        if (t.name.compare(name, Qt::CaseInsensitive) == 0) return &t;
    return nullptr;
}

const ColumnDef* FindProjectColumn(const QString& table, const QString& column) {
    const TableDef* t = FindProjectTable(table);
    return t ? t->column(column) : nullptr;
}

}  // namespace velm::schema
