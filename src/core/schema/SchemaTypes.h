#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::schema {

// The column kinds of a valuation database. They keep the meaning of the Jet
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
    // A partial index: only the rows this condition holds for, under a name of its own
    // (`suffix` is appended to the usual table_columns name).
    QString where = {};
    QString suffix = {};
};

// column -> parentTable.parentColumn.
struct ReferenceDef {
    QString column;
    QString parentTable;
    QString parentColumn;
};

struct TableDef {
    QString name;
    std::vector<ColumnDef> columns;
    QStringList primaryKey;
    std::vector<IndexDef> indexes;
    // Rows that go with their parent row when it is deleted; the parent must exist.
    std::vector<ReferenceDef> cascades;
    // Values that must name an existing parent row when written (empty is allowed). A
    // refused write raises an error whose message names the parent table, so that the
    // data module can point the user at the column concerned.
    std::vector<ReferenceDef> references = {};
    // A project without this table as a whole still opens (the change history: it then records
    // none); when the table is there, every column of it is.
    bool mayBeAbsent = false;

    const ColumnDef* column(const QString& columnName) const;  // case-insensitive; null when absent
    QStringList columnNames() const;
};

}  // namespace velm::schema
