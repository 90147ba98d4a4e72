#pragma once
#include <QString>
#include <QStringList>
#include <initializer_list>
#include <stdexcept>
#include <vector>

namespace velm::agro {

// A failure inside the agronomic calculation of one soil row (a missing column or row of a
// coefficient table, ...). Its text is Russian and goes into the error protocol.
class CalcError : public std::runtime_error {
public:
    explicit CalcError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// One coefficient table of the normative yield (`KoefK1`, `T5_7`, ...) held in memory in its
// stored order. Rows are read by record number (1-based) or found by an exact match on key
// columns; values are read by column name, as the tables are project data whose value columns
// (`P9`, `V5`, `L12`, `VAll`, ...) are known by name only. Empty cells read as 0.
class CoefTable {
public:
    CoefTable() = default;
    CoefTable(QString name, QStringList columns) : name_(std::move(name)), columns_(std::move(columns)) {}

    const QString& name() const { return name_; }
    const QStringList& columns() const { return columns_; }
    int rowCount() const { return static_cast<int>(rows_.size()); }
    bool isEmpty() const { return rows_.empty(); }

    // Appends a row; `values` follow columns().
    void addRow(std::vector<double> values);

    // Column index by name, compared without regard to case as column names are; -1 if absent.
    int columnIndex(const QString& column) const;
    // Index of record `recNo` (1-based); throws CalcError when the table has no such record.
    int record(int recNo) const;
    // Index of the first row whose key columns equal the given whole numbers; throws CalcError
    // when no row matches (a key the calculation expects but the project data lack).
    int locate(const QStringList& keyColumns, const std::vector<int>& keys) const;
    // Value of a column in a row; throws CalcError when the column does not exist.
    double value(int row, const QString& column) const;

private:
    QString name_;
    QStringList columns_;
    std::vector<std::vector<double>> rows_;
};

}  // namespace velm::agro
