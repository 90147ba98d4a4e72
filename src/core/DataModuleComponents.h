#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace velm {

// What the data module declares about each of its datasets: where the rows come from, the
// order, the parameters, whether posts are counted into the change history, and the fields
// with their captions, import marks, formats and flags. The data module builds its datasets
// from these descriptions; pages later replace the SQL of most list datasets with their own.
enum class FieldType { Auto, Integer, Byte, SmallInt, Double, Currency, Text, Memo, DateTime, Boolean };

enum FieldFlag : unsigned {
    FF_None = 0,
    FF_Hidden = 1u << 0,
    FF_ReadOnly = 1u << 1,
    FF_Required = 1u << 2,
    FF_Calculated = 1u << 3,   // computed by the dataset's calc handler
    FF_RowNumber = 1u << 4,    // the "№ п/п" column: shows the record number
    FF_MemoText = 1u << 5,     // a memo shown as its text, not a placeholder
    FF_LeftAligned = 1u << 6,
    FF_Lookup = 1u << 7,       // looked up in another table
};

struct FieldDecl {
    QString name;
    FieldType type = FieldType::Auto;
    int size = 0;
    QString caption;
    int tag = 0;               // import mark: 0 not offered, 1 offered, 10 required
    unsigned flags = FF_None;
    QString displayFormat;
    QString editFormat;
    // Lookup fields: the value of lookupResult in lookupTable where lookupKey equals keyField.
    QString keyField, lookupTable, lookupKey, lookupResult;
};

struct DataSetDecl {
    enum class Kind { Table, Query };
    QString name;
    Kind kind = Kind::Table;
    QString source;            // table name, or SQL text in SQLite's dialect
    QString order;             // index field names, ";"-separated (the order the rows are presented in)
    QStringList parameters;    // named parameters (":gID" in the SQL), text, default "0"
    bool logged = false;       // posts are counted into the change history
    QString dataSource;        // the data source grids bind to ("dsParcels"), empty when none
    bool openedWithDatabase = true;
    bool failureIgnored = false;  // a failure to open it does not fail the database open
    // A query declares every field it shows, unless allColumns is set. A table shows all its
    // own columns. With all columns shown, a declared data field only gives the presentation
    // (caption, tag, formats, flags) of the column of that name, when the result has it.
    bool allColumns = false;
    std::vector<FieldDecl> fields;
};

// Every dataset of the data module, in creation order.
const std::vector<DataSetDecl>& DataModuleDataSets();
const DataSetDecl* FindDataSetDecl(const QString& name);

}  // namespace velm
