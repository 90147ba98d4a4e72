/*
 * Holds a coefficient table's rows as doubles. It finds rows by record number or by key match, and
 * values by case-insensitive column name. Anything absent raises CalcError with a Russian message.
 */
#include "CoefTable.h"
#include <cmath>

namespace velm::agro {

void CoefTable::addRow(std::vector<double> values) {
    // Short rows are padded with 0 and long ones are cut, so every row has the length of
    // columns().
    values.resize(columns_.size(), 0.0);
    rows_.push_back(std::move(values));
}

int CoefTable::columnIndex(const QString& column) const {
    for (int i = 0; i < columns_.size(); ++i)
        if (columns_[i].compare(column, Qt::CaseInsensitive) == 0) return i;
    return -1;
}

int CoefTable::record(int recNo) const {
    if (recNo < 1 || recNo > rowCount())
        throw CalcError(QStringLiteral("В таблице %1 нет записи № %2").arg(name_).arg(recNo));
    return recNo - 1;
}

int CoefTable::locate(const QStringList& keyColumns, const std::vector<int>& keys) const {
    std::vector<int> idx;
    for (const QString& c : keyColumns) {
        const int i = columnIndex(c);
        if (i < 0) throw CalcError(QStringLiteral("В таблице %1 нет поля %2").arg(name_, c));
        idx.push_back(i);
    }
    for (int r = 0; r < rowCount(); ++r) {
        bool match = true;
        for (size_t k = 0; k < idx.size() && match; ++k)
            match = std::llround(rows_[r][idx[k]]) == keys[k];
        if (match) return r;
    }
    QStringList parts;
    for (size_t k = 0; k < idx.size(); ++k)
        parts << QStringLiteral("%1 = %2").arg(keyColumns[static_cast<int>(k)]).arg(keys[k]);
    throw CalcError(QStringLiteral("В таблице %1 нет строки с ключом %2").arg(name_, parts.join(QStringLiteral(", "))));
}

double CoefTable::value(int row, const QString& column) const {
    const int i = columnIndex(column);
    if (i < 0) throw CalcError(QStringLiteral("В таблице %1 нет поля %2").arg(name_, column));
    // A row index out of range raises std::out_of_range from at(), not CalcError.
    return rows_.at(row)[i];
}

}  // namespace velm::agro
