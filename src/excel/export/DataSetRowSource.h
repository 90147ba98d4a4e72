#pragma once
#include "ExportRowSource.h"
#include <QHash>
#include <QStringList>
#include <memory>

namespace velm::db { class DataSet; class Connection; class Field; }

namespace velm::excel {

// The records of a dataset, read by the export worker through a connection of its own.
// Built on the interface thread from the page's dataset: it copies the dataset's source (table
// or SQL text with its parameters), filter, order and field definitions (formats, text
// handlers, lookups, calculated-field handlers), and on open() runs the same read on the worker.
// The page's dataset is never touched from the worker, so it may go on moving meanwhile; the
// text and calculation handlers it copies run on the worker and read only the record they get.
class DataSetRowSource : public ExportRowSource {
public:
    struct Column {
        QString fieldName;   // empty: the column has no field (an empty cell)
        bool numeric = false;
        bool rowNumber = false;   // the record's number (a numbering column)
        // A column that shows the text a pick list gives the value of another field (a factor's
        // value by its code): that field and the texts of its values, taken from the page's grid
        // on the interface thread, so that the worker asks no page for them.
        QString keyFieldName;
        QHash<qint64, QString> keyTexts;
    };
    // `dataSet` must be open; its database file is read again from `databasePath`.
    DataSetRowSource(const db::DataSet& dataSet, const QString& databasePath, std::vector<Column> columns);
    ~DataSetRowSource() override;

    bool open() override;
    QString error() const override { return error_; }
    int rowCount() const override;
    void seek(int row) override;
    bool atEnd() const override;
    void next() override;
    QVariant value(int column) const override;

    struct Recipe;

private:
    std::unique_ptr<Recipe> recipe_;
    std::vector<Column> columns_;
    std::unique_ptr<db::Connection> conn_;
    std::vector<std::unique_ptr<db::DataSet>> sets_;   // the read and its lookup sources
    std::vector<db::Field*> fields_;                    // per sheet column, may be null
    std::vector<db::Field*> keyFields_;                 // per sheet column, the pick key or null
    QString error_;
};

}  // namespace velm::excel
