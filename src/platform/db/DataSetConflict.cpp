// Rows another program changed since a page read them: what a store compares, the row as the
// other left it, and the question to the user.
#include "DataSet.h"

namespace velm::db {

QString DataSet::storedColumnOf(const Field& f) const {
    if (kind_ == Kind::Table) return f.originColumn().isEmpty() ? f.columnName() : f.originColumn();
    return f.writeTarget().column;
}

bool DataSet::showsStoredColumn(const Field& f) const {
    if (kind_ == Kind::Table) return true;
    if (f.column_ < 0 || size_t(f.column_) >= columns_.size()) return false;
    const ColumnInfo& c = columns_[size_t(f.column_)];
    const WriteTarget& t = f.writeTarget();
    return c.originTable.compare(t.table, Qt::CaseInsensitive) == 0 &&
           c.originColumn.compare(t.column, Qt::CaseInsensitive) == 0;
}

QString DataSet::unchangedWhere(const std::vector<const Field*>& fields, const Row& basis, QVariantList& values) const {
    QString sql;
    for (const Field* f : fields) {
        sql += QStringLiteral(" AND ") + quoteIdentifier(storedColumnOf(*f)) + QStringLiteral(" IS ?");
        values << basis[size_t(f->column_)];
    }
    return sql;
}

std::optional<Row> DataSet::sourceRow(const Buffer& b) {
    if (!windowed_) return refetchByTargets(b);
    if (b.pos < 0 || size_t(b.pos) >= keys_.size()) return std::nullopt;
    const qint64 key = keys_[size_t(b.pos)];
    Row row = fetchRows(&key, 1, false)[0];
    if (row.empty()) return std::nullopt;
    return row;
}

std::optional<Row> DataSet::rowLeftByOthers(const Buffer& b, const QString& table, const QString& where,
                                            const QVariantList& keyValues, const std::vector<const Field*>& compared) {
    QStringList cols;
    for (const Field* f : compared) cols << quoteIdentifier(storedColumnOf(*f));
    if (cols.isEmpty()) cols << QStringLiteral("1");
    Statement st = conn_->prepare(
        QStringLiteral("SELECT %1 FROM %2 WHERE %3").arg(cols.join(QLatin1Char(',')), quoteIdentifier(table), where));
    for (int i = 0; i < keyValues.size(); ++i) st.bind(i + 1, keyValues[i]);
    if (!st.step()) return std::nullopt;
    if (auto row = sourceRow(b)) return row;
    // The source no longer selects the row: its stored columns as the table holds them.
    Row row = b.cols;
    for (size_t i = 0; i < compared.size(); ++i) row[size_t(compared[i]->column_)] = st.value(int(i));
    return row;
}

EditConflictAnswer DataSet::askConflict(const std::vector<const Field*>& fields, const Row& basis, const Row& theirs,
                                        const Row& mine, bool deleting) {
    std::vector<const Field*> shown;
    for (const Field* f : fields)
        if (!sameValue(theirs[size_t(f->column_)], basis[size_t(f->column_)])) shown.push_back(f);
    if (shown.empty()) shown = fields;
    // Each value is told as its field shows it: the row put in place of the active one a moment.
    const auto textOf = [this](const Field& f, const Row& row) {
        Buffer b{row, {}, pos_};
        computeCalc(b);
        Buffer* const saved = active_;
        active_ = &b;
        QString text;
        try {
            text = f.displayText();
        } catch (...) {
            active_ = saved;
            throw;
        }
        active_ = saved;
        return text;
    };
    EditConflict conflict;
    conflict.deleting = deleting;
    for (const Field* f : shown) conflict.values.push_back({f->displayName(), textOf(*f, theirs), textOf(*f, mine)});
    return AskEditConflict(conflict);
}

bool DataSet::settleConflict(const std::vector<const Field*>& fields, Row& basis, const Row& theirs, const Row& mine,
                             bool deleting) {
    switch (askConflict(fields, basis, theirs, mine, deleting)) {
    case EditConflictAnswer::KeepMine:
        // Compared again with what the user was shown: a third change is asked about too.
        basis = theirs;
        return true;
    case EditConflictAnswer::TakeTheirs: showStoredRow(theirs); return false;
    case EditConflictAnswer::BackToEditing: return false;
    }
    return false;
}

// An edit of the row is dropped: the user took the row as stored.
void DataSet::showStoredRow(const Row& row) {
    if (pos_ >= 0 && size_t(pos_) < keys_.size()) {
        if (windowed_)
            cache_.update(pos_, row);
        else
            rows_[size_t(pos_)] = row;
    }
    if (isEditing())
        discardEdit();
    else
        loadCurrent();
    notify(Notify::DataSet);
}

std::vector<const Field*> DataSet::changedFields() const {
    std::vector<const Field*> out;
    for (const auto& f : fields_) {
        if (!f->isData() || f->column_ < 0) continue;
        const size_t c = size_t(f->column_);
        if (!sameValue(c < edit_.cols.size() ? edit_.cols[c] : QVariant(),
                       c < old_.cols.size() ? old_.cols[c] : QVariant()))
            out.push_back(f.get());
    }
    return out;
}

}  // namespace velm::db
