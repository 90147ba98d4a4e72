// Editing of a dataset: field values of the active record, the edit/insert/post/cancel/delete
// operations with their events, and the writing of records back to their tables.
#include "DataSet.h"
#include <QSet>

namespace velm::db {

// Null and invalid values count as equal only to each other. Two values of the listed number types
// (Bool included) are compared as doubles, so Int 1, Double 1.0 and Bool true are all the same
// value. Any other pair is compared as text, so the string "1" also equals Int 1.
bool DataSet::sameValue(const QVariant& a, const QVariant& b) {
    const bool an = !a.isValid() || a.isNull(), bn = !b.isValid() || b.isNull();
    if (an || bn) return an == bn;
    const auto numeric = [](const QVariant& v) {
        const int t = v.typeId();
        return t == QMetaType::LongLong || t == QMetaType::Int || t == QMetaType::Double || t == QMetaType::Bool
            || t == QMetaType::UInt || t == QMetaType::ULongLong;
    };
    if (numeric(a) && numeric(b)) return a.toDouble() == b.toDouble();
    return a.toString() == b.toString();
}

namespace {

// A record the project no longer holds, as the user reads it: the reason reaches a message box,
// where the names of the dataset and its tables would say nothing.
QString RowGoneText() {
    // Used when an UPDATE or DELETE touched no row and no row is left at its key, or when a joined
    // table's key in the buffer is null.
    return QStringLiteral("запись больше не найдена в проекте: её удалили или изменили в другом окне или другой программой");
}

}  // namespace

// ---------------------------------------------------------------- field values

QVariant DataSet::fieldValue(const Field& f) const {
    // This runs before active_ is read, as canModify and newRowReferenceKeys also do.
    readIfPending();
    // active_ is cur_ while browsing and edit_ during Edit or Insert. While askConflict renders a
    // value it is a temporary buffer. With no buffer every field reads as an invalid QVariant.
    const Buffer* b = active_;
    if (!b) return QVariant();
    switch (f.kind()) {
    case FieldKind::Data:
        // A column index outside the buffer reads as an invalid QVariant instead of throwing. The
        // same holds for a calc slot out of range.
        return (f.column_ >= 0 && size_t(f.column_) < b->cols.size()) ? b->cols[size_t(f.column_)] : QVariant();
    case FieldKind::Calculated:
        return (f.calcSlot_ >= 0 && size_t(f.calcSlot_) < b->calc.size()) ? b->calc[size_t(f.calcSlot_)] : QVariant();
    // A lookup value is found in lookupDataSet by the current value of the key field. An inactive
    // lookup set, a missing key field or a null key all give an invalid QVariant without a lookup.
    case FieldKind::Lookup: {
        if (!f.lookupDataSet() || !f.lookupDataSet()->isActive()) return QVariant();
        const Field* key = findField(f.keyFields());
        if (!key) return QVariant();
        const QVariant k = key->value();
        return k.isNull() ? QVariant() : f.lookupDataSet()->lookup(f.lookupKeyFields(), k, f.lookupResultField());
    }
    }
    return QVariant();
}

// During Edit, data fields read from old_, the copy of cur_ taken by edit(). During Insert they
// have no old value. Calculated and lookup fields, and every field while browsing, give their
// current value.
QVariant DataSet::fieldOldValue(const Field& f) const {
    if (f.isData() && state_ == DataSetState::Edit && active_ == &edit_)
        return (f.column_ >= 0 && size_t(f.column_) < old_.cols.size()) ? old_.cols[size_t(f.column_)] : QVariant();
    if (f.isData() && state_ == DataSetState::Insert && active_ == &edit_) return QVariant();
    return fieldValue(f);
}

void DataSet::setFieldValue(Field& f, const QVariant& v) {
    // While calculated fields are being worked out, only calculated fields may be set. The value
    // goes straight into the active buffer's calc slot, with no validation, no change of modified_
    // and no notification.
    if (state_ == DataSetState::CalcFields) {
        if (f.kind() != FieldKind::Calculated)
            throw FieldError(QStringLiteral("Поле '%1' нельзя изменить при расчете").arg(f.displayName()), f.fieldName());
        active_->calc[size_t(f.calcSlot_)] = v;
        return;
    }
    requireActive();
    // Values are written only into edit_, so the dataset must be in Edit or Insert with edit_ as
    // the active buffer.
    if (!isEditing() || active_ != &edit_)
        throw DbError((name_ + QStringLiteral(": набор данных не находится в режиме редактирования или вставки")).toStdString());
    if (f.isReadOnly())
        throw FieldError(QStringLiteral("Поле '%1' нельзя изменить").arg(f.displayName()), f.fieldName());
    switch (f.kind()) {
    case FieldKind::Calculated:
        throw FieldError(QStringLiteral("Поле '%1' нельзя изменить").arg(f.displayName()), f.fieldName());
    // Setting a lookup field works backwards: the shown text is looked up in lookupResultField to
    // find its key, and that key is stored in the key field. A null value clears the key. A text
    // with no matching row throws and leaves the key as it was.
    case FieldKind::Lookup: {
        // Choosing a looked-up text stores the key of the row that shows it.
        Field& key = field(f.keyFields());
        if (v.isNull() || !v.isValid()) {
            key.setValue(QVariant());
        } else {
            const QVariant k = f.lookupDataSet() ? f.lookupDataSet()->lookup(f.lookupResultField(), v, f.lookupKeyFields())
                                                 : QVariant();
            if (k.isNull())
                throw FieldError(QStringLiteral("'%1' не является допустимым значением поля '%2'").arg(v.toString(), f.displayName()),
                                 f.fieldName());
            key.setValue(k);
        }
        if (f.onChange) f.onChange(f);
        notify(Notify::Record, &f);
        return;
    }
    case FieldKind::Data:
        break;
    }
    if (f.column_ < 0)
        throw FieldError(QStringLiteral("%1: поле '%2' не найдено").arg(name_, f.fieldName()), f.fieldName());
    // The old content is kept so that a throwing onValidate restores the slot before the exception
    // goes on. modified_ is set only after validation passes.
    QVariant& slot = edit_.cols[size_t(f.column_)];
    const QVariant previous = slot;
    slot = f.toStorage(v);
    if (f.onValidate) {
        try {
            f.onValidate(f);
        } catch (...) {
            slot = previous;
            throw;
        }
    }
    modified_ = true;
    // Calculated values are recomputed before onChange runs, so a handler reading them sees the
    // new value.
    computeCalc(edit_);
    if (f.onChange) f.onChange(f);
    notify(Notify::Record, &f);
}

// ---------------------------------------------------------------- operations

bool DataSet::canModify() const {
    // A table dataset can always be modified. A query can be modified only with an explicit
    // updateTable_ or with at least one data field that has a valid write target.
    readIfPending();
    if (kind_ == Kind::Table) return true;
    if (!updateTable_.isEmpty()) return true;
    return std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f->isData() && f->writeTarget().isValid(); });
}

std::vector<DataSet::ReferenceKey> DataSet::newRowReferenceKeys() const {
    readIfPending();
    std::vector<ReferenceKey> out;
    if (!conn_ || !conn_->isOpen()) return out;
    const QString table = kind_ == Kind::Table ? table_ : primaryTable();
    if (table.isEmpty()) return out;
    const TableKey& pk = tableKey(table);
    // Maps a table column to the dataset's column name. For a table dataset this goes by name; for
    // a query it goes through the origin table and column. The result is empty when the dataset
    // does not show that column.
    const auto fieldOf = [&](const QString& column) {
        for (const auto& c : columns_)
            if ((kind_ == Kind::Table || c.originTable.compare(table, Qt::CaseInsensitive) == 0)
                && (kind_ == Kind::Table ? c.name : c.originColumn).compare(column, Qt::CaseInsensitive) == 0)
                return c.name;
        return QString();
    };
    Statement st = conn_->prepare(QStringLiteral("SELECT \"from\", \"table\" FROM pragma_foreign_key_list(?1)"));
    st.bind(1, table);
    while (st.step()) {
        const QString from = st.text(0);
        // A foreign key that is not part of the primary key is not listed. Each column of a
        // composite foreign key gives its own entry.
        if (pk.columns.contains(from, Qt::CaseInsensitive)) out.push_back({fieldOf(from), st.text(1)});
    }
    // A key the table does not number itself (a pair of a zone and a crop) is the new row's to name.
    if (!pk.rowidAlias)
        for (const QString& column : pk.columns)
            if (std::none_of(out.begin(), out.end(), [&](const ReferenceKey& r) {
                    // Entries with an empty field name never match here. A key column the dataset
                    // does not show is therefore appended with an empty field, which
                    // requireNamedReferences then reports as unset.
                    return !r.field.isEmpty() && r.field.compare(fieldOf(column), Qt::CaseInsensitive) == 0;
                }))
                out.push_back({fieldOf(column), QString()});
    return out;
}

// A new row names the rows of other tables its key refers to: with one left to the next free
// number it would be stored as a row of whatever has that number.
void DataSet::requireNamedReferences() const {
    // Each listed key must hold a non-null value in edit_. An empty field name maps to column -1
    // and so always counts as unset. Both insert paths call this before their INSERT.
    for (const ReferenceKey& r : newRowReferenceKeys()) {
        const int c = r.field.isEmpty() ? -1 : columnIndex(r.field);
        const QVariant v = c >= 0 && size_t(c) < edit_.cols.size() ? edit_.cols[size_t(c)] : QVariant();
        if (v.isNull() || !v.isValid())
            throw DbError(QStringLiteral("Новая строка не сохранена: в ней не указано, к какой записи она относится").toStdString());
    }
}

void DataSet::requireModifiable() const {
    if (!canModify()) throw DbError((name_ + QStringLiteral(": набор данных доступен только для чтения")).toStdString());
}

// Returns true at once when already editing. On an empty dataset, edit() becomes an insert.
bool DataSet::edit() {
    requireActive();
    if (isEditing()) return true;
    if (isEmpty()) return insert();
    requireModifiable();
    // Modifiability is checked before beforeEdit, so the handler never runs on a read-only
    // dataset. A false from guarded aborts the edit with state unchanged.
    if (!guarded([&] { beforeEdit(*this); })) return false;
    // old_ and edit_ both start as copies of cur_. old_ stays as the page read the row: changes
    // are found against it, and conflicts are first judged against it.
    old_ = cur_;
    edit_ = cur_;
    active_ = &edit_;
    modified_ = false;
    newRowHeld_ = false;
    setState(DataSetState::Edit);
    guarded([&] { afterEdit(*this); });
    return true;
}

bool DataSet::insert() { return beginInsert(false); }
bool DataSet::append() { return beginInsert(true); }

// Any pending edit is posted or cancelled first, and the insert stops if that is refused.
bool DataSet::beginInsert(bool atEnd) {
    requireActive();
    if (!checkBrowseMode()) return false;
    requireModifiable();
    if (!guarded([&] { beforeInsert(*this); })) return false;
    if (!guarded([&] { beforeScroll(*this); })) return false;
    // Example: with 5 records and pos_ 2, insert places the new row at 2 and append at 5. With no
    // current record, both place it at the end.
    insertAt_ = (atEnd || pos_ < 0) ? recordCount() : pos_;
    // The new row is blank with position -1. old_ is the same blank row, so changed-field checks
    // compare against it.
    edit_ = Buffer{blankRow(), {}, -1};
    old_ = edit_;
    computeCalc(edit_);
    active_ = &edit_;
    setState(DataSetState::Insert);
    // A failing onNewRecord drops the whole insert. modified_ is reset only afterwards, so
    // defaults set by the handler do not count: an untouched new row is cancelled, not posted, by
    // checkBrowseMode.
    if (!guarded([&] { onNewRecord(*this); })) {
        discardEdit();
        return false;
    }
    modified_ = false;
    notify(Notify::DataSet);
    guarded([&] { afterInsert(*this); });
    guarded([&] { afterScroll(*this); });
    return true;
}

// Returns to cur_ without any before/after events and reloads the current row before notifying a
// state change. Callers include cancel, beginInsert's failure path and showStoredRow.
void DataSet::discardEdit() {
    active_ = &cur_;
    edit_ = old_ = Buffer();
    modified_ = false;
    state_ = DataSetState::Browse;
    newRowHeld_ = false;
    loadCurrent();
    notify(Notify::State);
}

bool DataSet::cancel() {
    requireActive();
    if (!isEditing()) return true;
    if (!guarded([&] { beforeCancel(*this); })) return false;
    // beforeCancel may itself have ended the edit, for instance by posting, so the state is
    // checked again.
    if (!isEditing()) return true;  // the handler already ended the edit
    discardEdit();
    notify(Notify::DataSet);
    guarded([&] { afterCancel(*this); });
    return true;
}

// Called before leaving the edited record. notifyUpdateData runs first and may itself end the
// edit. Afterwards a modified record is posted and an unmodified one cancelled. The result is
// false when that post or cancel was refused.
bool DataSet::checkBrowseMode() {
    if (!isEditing()) return true;
    notifyUpdateData();
    if (!isEditing()) return true;
    return modified_ ? post() : cancel();
}

// A required data field with a null value throws. On insert, AutoInc fields are skipped, because
// the database assigns them.
void DataSet::checkRequired() {
    for (const auto& f : fields_) {
        if (!f->isData() || !f->isRequired() || !f->isNull()) continue;
        if (state_ == DataSetState::Insert && f->dataType() == FieldType::AutoInc) continue;
        throw FieldError(QStringLiteral("Поле '%1' должно иметь значение").arg(f->displayName()), f->fieldName());
    }
}

// Steps run in this order: editors push input, beforePost, the required check, then the write. A
// false from writeRecord leaves post false: either the user went back to editing, or the stored
// row was taken and the edit discarded.
bool DataSet::post() {
    requireActive();
    if (!isEditing()) return true;
    notifyUpdateData();
    if (!isEditing()) return true;
    if (!guarded([&] { beforePost(*this); })) return false;
    if (!isEditing()) return false;  // the handler ended the edit: nothing was stored
    checkRequired();
    if (!writeRecord()) return false;
    edit_ = old_ = Buffer();
    modified_ = false;
    setState(DataSetState::Browse);
    // The lookup cache is cleared because the posted values may be what other lookups read.
    lookupCache_.clear();
    notify(Notify::DataSet);
    guarded([&] { afterPost(*this); });
    return true;
}

// Deleting a row still being inserted only cancels the insert. During Edit, the row is deleted as
// the page read it (old_), not with the unsaved values.
bool DataSet::deleteRecord() {
    requireActive();
    if (state_ == DataSetState::Insert) return cancel();
    if (isEmpty()) throw DbError((name_ + QStringLiteral(": невозможно выполнить операцию над пустым набором данных")).toStdString());
    requireModifiable();
    if (!guarded([&] { beforeDelete(*this); })) return false;
    if (!guarded([&] { beforeScroll(*this); })) return false;
    // Handlers may have emptied the dataset or moved off a row, so this is checked again before
    // anything is deleted.
    if (isEmpty() || pos_ < 0) return false;
    if (!deleteFromDatabase(state_ == DataSetState::Edit ? old_ : cur_)) return false;
    if (isEditing()) {
        edit_ = old_ = Buffer();
        state_ = DataSetState::Browse;
        newRowHeld_ = false;
        notify(Notify::State);
    }
    pinned_.remove(keys_[size_t(pos_)]);
    keys_.erase(keys_.begin() + pos_);
    if (!windowed_) rows_.erase(rows_.begin() + pos_);
    cache_.clear();
    lookupCache_.clear();
    // Example: 3 records at pos_ 2, delete, leaves 2 records and pos_ 1. Deleting the only record
    // leaves pos_ -1 with eof_ and bof_ set.
    if (pos_ >= recordCount()) pos_ = recordCount() - 1;
    eof_ = bof_ = isEmpty();
    modified_ = false;
    loadCurrent();
    notify(Notify::DataSet);
    guarded([&] { afterDelete(*this); });
    guarded([&] { afterScroll(*this); });
    return true;
}

// Ignored while editing or with no current record. A windowed dataset re-reads by key into the
// cache. Otherwise the row is found again by its targets, and the old row is kept when it cannot
// be found.
void DataSet::refreshRecord() {
    requireActive();
    if (isEditing() || pos_ < 0) return;
    if (windowed_) {
        const qint64 key = keys_[size_t(pos_)];
        Row row = fetchRows(&key, 1)[0];
        cache_.update(pos_, row);
    } else if (auto row = refetchByTargets(cur_)) {
        rows_[size_t(pos_)] = *row;
    }
    loadCurrent();
    notify(Notify::Record);
}

// ---------------------------------------------------------------- write-back

QStringList DataSet::changedFieldNames() const {
    // Gives display names for the user. On insert every value is compared with null, so any value
    // that was set counts as changed.
    QStringList names;
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return names;
    const bool inserting = state_ == DataSetState::Insert;
    for (const auto& f : fields_) {
        if (!f->isData() || f->column_ < 0) continue;
        const size_t c = size_t(f->column_);
        const QVariant now = c < edit_.cols.size() ? edit_.cols[c] : QVariant();
        const QVariant before = !inserting && c < old_.cols.size() ? old_.cols[c] : QVariant();
        if (!sameValue(now, before)) names << f->displayName();
    }
    return names;
}

// Reads a buffer value by the dataset's column name. An unknown name gives an invalid QVariant.
QVariant DataSet::bufferColumn(const Buffer& b, const QString& column) const {
    const int c = columnIndex(column);
    return (c >= 0 && size_t(c) < b.cols.size()) ? b.cols[size_t(c)] : QVariant();
}

// The explicit update table wins. Otherwise the table of the first data field, in field order,
// that has a valid write target is used, and an empty string when there is none.
QString DataSet::primaryTable() const {
    if (!updateTable_.isEmpty()) return updateTable_;
    for (const auto& f : fields_)
        if (f->isData() && f->writeTarget().isValid()) return f->writeTarget().table;
    return QString();
}

// Each attempt runs in its own transaction. The write functions return no row on success, and the
// transaction is committed. They return the other program's row when a compared column no longer
// holds the basis; the transaction is then left without commit, and the loop repeats until the
// write succeeds or the user gives up.
bool DataSet::writeRecord() {
    // edit_.cols is restored from this copy after an exception or a conflict, because
    // writeQueryRecord may have put a new autonumber into it.
    const Row before = edit_.cols;
    // What the page read is what the edit replaces: a value another program stored since is
    // never overwritten without a word.
    Row basis = old_.cols;
    for (bool sameFigures = false;;) {
        Row fresh;
        qint64 key = 0;
        std::optional<Row> theirs;
        try {
            Transaction tx(*conn_);
            theirs = kind_ == Kind::Table ? writeTableRecord(basis, fresh, key) : writeQueryRecord(basis, fresh, key);
            if (!theirs) tx.commit();
        } catch (...) {
            edit_.cols = before;
            throw;
        }
        if (!theirs) {
            placePostedRow(key, std::move(fresh));
            return true;
        }
        edit_.cols = before;
        // Where the other changed what the edit changes, he stored the same figures: nothing of
        // his is lost by storing the edit.
        const std::vector<const Field*> changed = changedFields();
        // Only on the first conflict: if every changed field in their row equals either the basis
        // or the edited value, the write is retried silently with their row as basis. Example: a
        // price edited from 10 to 12 while the other program also stored 12 is retried with WHERE
        // price IS 12. A second conflict always goes to the user.
        if (!sameFigures && std::all_of(changed.begin(), changed.end(), [&](const Field* f) {
                const QVariant& now = (*theirs)[size_t(f->column_)];
                return sameValue(now, basis[size_t(f->column_)]) || sameValue(now, edit_.cols[size_t(f->column_)]);
            })) {
            sameFigures = true;
            basis = *theirs;
            continue;
        }
        // When the user keeps the edit, settleConflict makes their row the new basis, and the loop
        // writes again. Any other answer ends the post with false.
        if (!settleConflict(changed, basis, *theirs, edit_.cols, false)) return false;
    }
}

// Writes only the changed columns; on insert, the non-null ones. An insert with nothing set uses
// DEFAULT VALUES. The new key is the rowid in windowed mode, or else the next synthetic number.
std::optional<Row> DataSet::writeTableRecord(const Row& basis, Row& fresh, qint64& key) {
    const QString table = quoteIdentifier(table_);
    QStringList cols;
    QVariantList values;
    std::vector<const Field*> written;
    for (const auto& f : fields_) {
        if (!f->isData() || f->column_ < 0) continue;
        const QVariant& v = edit_.cols[size_t(f->column_)];
        const bool changed = state_ == DataSetState::Insert ? !(v.isNull() || !v.isValid())
                                                            : !sameValue(v, old_.cols[size_t(f->column_)]);
        if (!changed) continue;
        cols << quoteIdentifier(storedColumnOf(*f));
        values << v;
        written.push_back(f.get());
    }
    if (state_ == DataSetState::Insert) {
        requireNamedReferences();
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        conn_->execList(cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(table)
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(table, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                        values);
        key = windowed_ ? conn_->lastInsertRowId() : nextSynthetic_++;
    } else {
        // An update is located by rowid in windowed mode. Otherwise it is located by the primary
        // key read from old_, so an edited key column still finds the row.
        key = keys_[size_t(pos_)];
        if (!cols.isEmpty()) {
            QStringList sets;
            for (const QString& c : cols) sets << c + QStringLiteral(" = ?");
            QString where;
            QVariantList keyValues;
            if (windowed_) {
                where = QStringLiteral("rowid = ?");
                keyValues << key;
            } else {
                // A table without rowid is located by its primary key as it was before the edit.
                const QStringList pk = tableKey(table_).columns;
                if (pk.isEmpty()) throw DbError((name_ + QStringLiteral(": у таблицы нет ключа для записи изменений")).toStdString());
                QStringList parts;
                for (const QString& c : pk) {
                    parts << quoteIdentifier(c) + QStringLiteral(" = ?");
                    keyValues << bufferColumn(old_, c);
                }
                where = parts.join(QStringLiteral(" AND "));
            }
            QVariantList compared;
            const QString unchanged = unchangedWhere(written, basis, compared);
            // The parameters follow the placeholders in order: SET values, key values, then the
            // unchanged-column values. An example statement is UPDATE "t" SET "price" = ? WHERE
            // rowid = ? AND "price" IS ?. Zero rows means the row is gone or a written column
            // changed, and rowLeftByOthers tells the two apart.
            if (conn_->execList(QStringLiteral("UPDATE %1 SET %2 WHERE %3%4").arg(table, sets.join(QStringLiteral(", ")), where, unchanged),
                                values + keyValues + compared)
                == 0) {
                if (auto theirs = rowLeftByOthers(old_, table_, where, keyValues, written)) return theirs;
                throw DbError(RowGoneText().toStdString());
            }
        }
    }
    // The stored row is re-read, so the list shows what the database holds after the write.
    if (windowed_) {
        fresh = fetchRows(&key, 1)[0];
    } else {
        const auto row = refetchByTargets(edit_);
        fresh = row ? *row : edit_.cols;
    }
    return std::nullopt;
}

// Changed fields are grouped into one UPDATE per target table and key. On insert, only fields of
// the primary table may be set; any other throws before anything is written.
std::optional<Row> DataSet::writeQueryRecord(const Row& basis, Row& fresh, qint64& key) {
    const bool inserting = state_ == DataSetState::Insert;
    const QString primary = primaryTable();
    struct Group {
        WriteTarget target;
        QStringList cols;
        QVariantList values;
        std::vector<const Field*> fields;
    };
    std::vector<Group> groups;
    for (const auto& f : fields_) {
        if (!f->isData() || f->column_ < 0) continue;
        const QVariant& v = edit_.cols[size_t(f->column_)];
        const bool changed = inserting ? !(v.isNull() || !v.isValid()) : !sameValue(v, old_.cols[size_t(f->column_)]);
        if (!changed) continue;
        const WriteTarget& t = f->writeTarget();
        if (!t.isValid())
            throw FieldError(QStringLiteral("Поле '%1' нельзя изменить: оно не связано со столбцом таблицы").arg(f->displayName()),
                             f->fieldName());
        // A new row is its own table's row alone: a value of a joined table belongs to a row
        // that exists already (found by a key the new row has only just been given), never to it.
        if (inserting && t.table.compare(primary, Qt::CaseInsensitive) != 0)
            throw FieldError(QStringLiteral("Поле '%1' новой строки не сохранено: оно относится к другой записи, а не к новой строке")
                                 .arg(f->displayName()),
                             f->fieldName());
        // A group matches on table (case-insensitive) and on exact key columns and key fields. One
        // table joined twice through different keys therefore gets two separate UPDATEs.
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) {
            return x.target.table.compare(t.table, Qt::CaseInsensitive) == 0 && x.target.keyColumns == t.keyColumns
                && x.target.keyFields == t.keyFields;
        });
        if (g == groups.end()) {
            groups.push_back({t, {}, {}, {}});
            g = groups.end() - 1;
        }
        g->cols << quoteIdentifier(t.column);
        g->values << v;
        g->fields.push_back(f.get());
    }

    // A changed value the page shows worked out of its column (a figure rounded as the list
    // shows it) is compared as the page would show it now, before anything is written.
    if (!inserting) {
        // Fields whose dataset column is not the stored column itself cannot be compared in SQL.
        // The source row is re-read instead, and any difference from the basis is returned as a
        // conflict before any write.
        std::vector<const Field*> worked;
        for (const Group& g : groups)
            for (const Field* f : g.fields)
                if (!showsStoredColumn(*f)) worked.push_back(f);
        if (!worked.empty())
            if (auto now = sourceRow(old_))
                for (const Field* f : worked)
                    if (!sameValue((*now)[size_t(f->column_)], basis[size_t(f->column_)])) return now;
    }

    qint64 insertedRowid = 0;
    if (inserting) {
        if (primary.isEmpty()) throw DbError((name_ + QStringLiteral(": не задана таблица для добавления записей")).toStdString());
        requireNamedReferences();
        QStringList cols;
        QVariantList values;
        // Primary-table groups merge into one INSERT, and the first value wins for a repeated
        // column. Since the other tables already threw on insert, groups ends empty.
        for (auto g = groups.begin(); g != groups.end();) {
            if (g->target.table.compare(primary, Qt::CaseInsensitive) == 0) {
                for (int i = 0; i < g->cols.size(); ++i)
                    if (!cols.contains(g->cols[i])) {
                        cols << g->cols[i];
                        values << g->values[i];
                    }
                g = groups.erase(g);
            } else {
                ++g;
            }
        }
        QStringList marks;
        for (int i = 0; i < cols.size(); ++i) marks << QStringLiteral("?");
        const QString t = quoteIdentifier(primary);
        conn_->execList(cols.isEmpty() ? QStringLiteral("INSERT INTO %1 DEFAULT VALUES").arg(t)
                                       : QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(t, cols.join(QLatin1Char(',')), marks.join(QLatin1Char(','))),
                        values);
        insertedRowid = conn_->lastInsertRowId();
        // A new row's own key (an autonumber) is now known: keep it in the buffer so that the
        // joined tables' keys and the refetch can use it.
        const TableKey& pk = tableKey(primary);
        // When the key is a rowid alias, the dataset column that shows it gets the new rowid, if
        // that column was still null.
        if (pk.rowidAlias)
            for (const auto& c : columns_)
                if (c.originTable.compare(primary, Qt::CaseInsensitive) == 0
                    && c.originColumn.compare(pk.columns[0], Qt::CaseInsensitive) == 0) {
                    const int i = columnIndex(c.name);
                    if (edit_.cols[size_t(i)].isNull()) edit_.cols[size_t(i)] = insertedRowid;
                }
    }

    // Each other table gets one UPDATE, located by its key as it was before the edit.
    const Buffer& keysFrom = inserting ? edit_ : old_;
    // A null key value means the joined row cannot be located, and it is reported as gone.
    for (const Group& g : groups) {
        QStringList sets, where;
        QVariantList keyValues;
        for (const QString& c : g.cols) sets << c + QStringLiteral(" = ?");
        for (int i = 0; i < g.target.keyColumns.size(); ++i) {
            const QVariant k = bufferColumn(keysFrom, g.target.keyFields[i]);
            if (k.isNull() || !k.isValid())
                throw DbError(RowGoneText().toStdString());
            where << quoteIdentifier(g.target.keyColumns[i]) + QStringLiteral(" = ?");
            keyValues << k;
        }
        // The columns the page shows as stored are written only where they still hold what it read.
        std::vector<const Field*> direct;
        // Only columns shown as stored are guarded in SQL; worked fields were checked against the
        // source row above.
        if (!inserting)
            for (const Field* f : g.fields)
                if (showsStoredColumn(*f)) direct.push_back(f);
        QVariantList compared;
        const QString unchanged = unchangedWhere(direct, basis, compared);
        const QString keyWhere = where.join(QStringLiteral(" AND "));
        const int n = conn_->execList(QStringLiteral("UPDATE %1 SET %2 WHERE %3%4")
                                          .arg(quoteIdentifier(g.target.table), sets.join(QStringLiteral(", ")), keyWhere, unchanged),
                                      g.values + keyValues + compared);
        // On insert, no row is compared, so zero rows always means the row is gone.
        if (n == 0) {
            if (!inserting)
                if (auto theirs = rowLeftByOthers(old_, g.target.table, keyWhere, keyValues, direct)) return theirs;
            throw DbError(RowGoneText().toStdString());
        }
    }

    // The key comes from keyColumn_ or, if that is null, from the new rowid. An all-null re-read
    // means the source no longer selects the row, so the posted values are pinned under that key.
    if (windowed_) {
        QVariant k = edit_.cols[size_t(keyColumn_)];
        if (k.isNull()) k = insertedRowid;
        key = k.toLongLong();
        fresh = fetchRows(&key, 1)[0];
        if (std::all_of(fresh.begin(), fresh.end(), [](const QVariant& v) { return v.isNull(); })) {
            // The source no longer selects the row: keep showing it as posted until re-queried.
            fresh = edit_.cols;
            fresh[size_t(keyColumn_)] = key;
            pinned_.insert(key, fresh);
        }
    } else {
        // Without windowing, an insert takes the next synthetic key while an edit keeps its
        // position's key. The row is then re-read through its targets, or the edited values are
        // used when it cannot be found.
        key = inserting ? nextSynthetic_++ : keys_[size_t(pos_)];
        const auto row = refetchByTargets(edit_);
        fresh = row ? *row : edit_.cols;
    }
    return std::nullopt;
}

// Key names are the table's primary key or, for a query, the key fields of the first data field
// writing to the primary table. With no key names, nothing is fetched.
std::optional<Row> DataSet::refetchByTargets(const Buffer& b) {
    // The row's key in the source: a table's primary key, or the key columns through which a
    // query writes its update table.
    QStringList keyNames;
    if (kind_ == Kind::Table) {
        keyNames = tableKey(table_).columns;
    } else {
        const QString primary = primaryTable();
        for (const auto& f : fields_)
            if (!primary.isEmpty() && f->isData() && f->writeTarget().isValid()
                && f->writeTarget().table.compare(primary, Qt::CaseInsensitive) == 0) {
                keyNames = f->writeTarget().keyFields;
                break;
            }
    }
    if (keyNames.isEmpty()) return std::nullopt;
    QStringList where;
    QVariantList values;
    for (const QString& k : keyNames) {
        values << bufferColumn(b, k);
        where << quoteIdentifier(k) + QStringLiteral(" IS ") + ownParam(int(values.size()));
    }
    const QString from = kind_ == Kind::Table ? quoteIdentifier(table_) : QStringLiteral("(") + sourceSql() + QStringLiteral("\n)");
    Statement st = conn_->prepare(QStringLiteral("SELECT * FROM ") + from + QStringLiteral(" WHERE ") + where.join(QStringLiteral(" AND ")));
    for (int i = 0; i < values.size(); ++i) st.bind(kOwnParams + i + 1, values[i]);
    bindParams(st);
    if (!st.step()) return std::nullopt;
    // The row is sized to the dataset's columns; any extra result columns are dropped.
    Row r(columns_.size());
    for (int c = 0; c < int(columns_.size()) && c < st.columnCount(); ++c) r[size_t(c)] = st.value(c);
    return r;
}

void DataSet::placePostedRow(qint64 key, Row row) {
    if (state_ == DataSetState::Insert) {
        // The clamp keeps a position beyond the current count valid. The cache is cleared because
        // inserting shifts every later position.
        const int at = std::clamp(insertAt_, 0, recordCount());
        keys_.insert(keys_.begin() + at, key);
        if (!windowed_) rows_.insert(rows_.begin() + at, std::move(row));
        cache_.clear();
        pos_ = at;
    } else {
        keys_[size_t(pos_)] = key;
        if (!windowed_) rows_[size_t(pos_)] = std::move(row);
        else cache_.update(pos_, row);
    }
    eof_ = bof_ = false;
    loadCurrent();
}

// A table dataset compares every data field. A query compares only the primary table's fields that
// show their stored column and share the chosen key fields.
bool DataSet::deleteFromDatabase(const Buffer& rec) {
    // The row goes only as the page showed it: each column it shows as stored must still hold
    // what the page read, or the user is asked first.
    QString table, where;
    QVariantList keyValues;
    std::vector<const Field*> compared;
    if (kind_ == Kind::Table) {
        table = table_;
        if (windowed_) {
            where = QStringLiteral("rowid = ?");
            keyValues << keys_[size_t(pos_)];
        } else {
            const QStringList pk = tableKey(table_).columns;
            if (pk.isEmpty()) throw DbError((name_ + QStringLiteral(": у таблицы нет ключа для удаления записей")).toStdString());
            QStringList parts;
            for (const QString& c : pk) {
                parts << quoteIdentifier(c) + QStringLiteral(" = ?");
                keyValues << bufferColumn(rec, c);
            }
            where = parts.join(QStringLiteral(" AND "));
        }
        for (const auto& f : fields_)
            if (f->isData() && f->column_ >= 0) compared.push_back(f.get());
    } else {
        table = primaryTable();
        const WriteTarget* t = nullptr;
        for (const auto& f : fields_)
            if (f->isData() && f->writeTarget().isValid() && f->writeTarget().table.compare(table, Qt::CaseInsensitive) == 0) {
                t = &f->writeTarget();
                break;
            }
        if (!t) throw DbError((name_ + QStringLiteral(": не задана таблица для удаления записей")).toStdString());
        QStringList parts;
        for (int i = 0; i < t->keyColumns.size(); ++i) {
            parts << quoteIdentifier(t->keyColumns[i]) + QStringLiteral(" = ?");
            keyValues << bufferColumn(rec, t->keyFields[i]);
        }
        where = parts.join(QStringLiteral(" AND "));
        for (const auto& f : fields_)
            if (f->isData() && f->column_ >= 0 && f->writeTarget().isValid() && showsStoredColumn(*f)
                && f->writeTarget().table.compare(table, Qt::CaseInsensitive) == 0 && f->writeTarget().keyFields == t->keyFields)
                compared.push_back(f.get());
    }
    Row basis = rec.cols;
    for (;;) {
        std::optional<Row> theirs;
        {
            QVariantList values = keyValues;
            const QString unchanged = unchangedWhere(compared, basis, values);
            Transaction tx(*conn_);
            // Zero rows means the row is gone, which throws, or that a compared column changed, in
            // which case their row is returned for the user to judge.
            if (conn_->execList(QStringLiteral("DELETE FROM %1 WHERE %2%3").arg(quoteIdentifier(table), where, unchanged), values) == 0) {
                theirs = rowLeftByOthers(rec, table, where, keyValues, compared);
                if (!theirs) throw DbError(RowGoneText().toStdString());
            } else {
                tx.commit();
            }
        }
        if (!theirs) return true;
        // When the user keeps the delete, their row becomes the basis and the DELETE runs again.
        // The deleting flag is passed on to the dialog.
        if (!settleConflict(compared, basis, *theirs, rec.cols, true)) return false;
    }
}

}  // namespace velm::db
