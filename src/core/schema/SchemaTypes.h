#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::schema {

// The column kinds of a valuation database. They keep the meaning of the original
// engine's types; ColumnDeclaredType() gives the SQLite declaration of each.
enum class ColumnType {
    AutoNumber,  // 32-bit key assigned by the database, never reused
    Long,        // 32-bit signed integer
    Short,       // 16-bit signed integer
    Byte,        // 0..255
    Double,
    Currency,    // fixed point, 4 fractional digits
    YesNo,       // 0 or 1, never empty
    DateTime,
    Text,        // width in characters (ColumnDef::size)
    Memo,        // long text
    LongBinary,
};

struct ColumnDef {
    QString name;
    ColumnType type = ColumnType::Text;
    int size = 0;           // characters, text columns only
    bool required = false;  // the database refuses an empty value

    bool isText() const { return type == ColumnType::Text || type == ColumnType::Memo; }
};

struct IndexDef {
    QStringList columns;
    bool unique = false;
};

// A reference to the plot table whose rows go with the plot when it is deleted.
struct CascadeDef {
    QString column;
    QString parentTable;
    QString parentColumn;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList primaryKey;
    std::vector<IndexDef> indexes;
    std::vector<CascadeDef> cascades;

    const ColumnDef* column(const QString& columnName) const;  // case-insensitive; null when absent
    QStringList columnNames() const;
};

}  // namespace velm::schema
