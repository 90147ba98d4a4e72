/*
 * In-memory dataset for the grid tests. Rows are kept in rows_, and order_ maps each position
 * (record number minus one) to a row index; setIndexFieldNames rebuilds that mapping. Editing
 * works on buffer_, a copy of the current row, and post stores it back (or appends it for an
 * insert) between the beforePost and afterPost hooks. Fields read and write through their dataset,
 * so what a field shows depends on the state and on read_. While disabled_ is nonzero, every
 * notice only sets pending_, and enableControls later sends them all as one dataSetChanged.
 */
#include "MemoryDataSet.h"
#include <QLocale>
#include <algorithm>

using namespace velm::grid;

GridDataSet* MemoryField::dataSet() const { return ds_; }
// Only data-kind fields can be modified, and only when neither the column definition nor the
// dataset is read-only.
bool MemoryField::canModify() const { return !def_.readOnly && def_.kind == fkData && !ds_->readOnly; }
QVariant MemoryField::value() const { return ds_->readCell(index_); }

QString MemoryField::asString() const {
    const QVariant v = value();
    if (v.isNull()) return {};
    // Fifteen significant digits, so 612.5 gives "612.5" and 1e20 gives "1e+20".
    if (def_.type == FieldType::Float) return QString::number(v.toDouble(), 'g', 15);
    if (def_.type == FieldType::Boolean) return v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    return v.toString();
}

void MemoryField::setText(const QString& text) {
    // Empty text clears the field to null and skips parsing.
    if (text.isEmpty()) {
        setValue(QVariant());
        return;
    }
    bool ok = true;
    QVariant v;
    switch (def_.type) {
    case FieldType::Integer: v = text.toLongLong(&ok); break;
    case FieldType::Float: {
        QString t = text;
        // Either decimal separator is accepted: "612,5" becomes "612.5" and then 612.5. Text such
        // as "12abc" fails and clears ok.
        v = t.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(&ok);
        break;
    }
    default: v = text;
    }
    // A failed parse throws before setValue, so the record is neither put into edit nor changed.
    // For other types ok stays true.
    if (!ok) throw std::invalid_argument("not a valid number");
    setValue(v);
}

void MemoryField::setValue(const QVariant& value) {
    if (!canModify()) throw std::runtime_error("field is read-only");
    // Writing in Browse starts an edit first, so the value lands in buffer_ and the stored row
    // stays as it was until post.
    if (ds_->state_ == DataSetState::Browse) ds_->edit();
    ds_->cell(index_) = value;
    ds_->modified_ = true;
    ds_->notifyRecord(this);
}

MemoryDataSet::MemoryDataSet(std::vector<ColumnDef> columns) {
    for (size_t i = 0; i < columns.size(); ++i) {
        fields_.push_back(std::make_unique<MemoryField>(this, int(i), columns[i]));
        fieldPtrs_.push_back(fields_.back().get());
    }
}

void MemoryDataSet::addRow(std::vector<QVariant> values) {
    // Short rows are padded with nulls and long ones are cut to the field count.
    values.resize(fields_.size());
    rows_.push_back(std::move(values));
    // When the dataset is active, order_ is rebuilt, so the new row takes its place in the current
    // sort.
    if (active_) setIndexFieldNames(index_);
}

void MemoryDataSet::open() {
    active_ = true;
    state_ = DataSetState::Browse;
    setIndexFieldNames(index_);
    pos_ = 0;
    bof_ = true;
    eof_ = order_.empty();
    for (auto* o : observers_) o->activeChanged();
}

void MemoryDataSet::close() {
    active_ = false;
    state_ = DataSetState::Inactive;
    for (auto* o : observers_) o->activeChanged();
}

// recNo is 1-based through order_ and reads the stored row, never the edit buffer. An unknown
// field name gives null.
QVariant MemoryDataSet::at(int recNo, const QString& field) const {
    for (size_t i = 0; i < fields_.size(); ++i)
        if (fields_[i]->fieldName() == field) return rows_[size_t(order_[size_t(recNo - 1)])][i];
    return {};
}

QVariant& MemoryDataSet::cell(int field) {
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return buffer_[size_t(field)];
    return rows_[size_t(order_[size_t(pos_)])][size_t(field)];
}

const QVariant& MemoryDataSet::readCell(int field) const {
    static const QVariant none;
    if (!active_) return none;
    // A record chosen with setReadRecord wins over the current one, so another record can be read
    // without moving.
    if (read_ > 0) return rows_[size_t(order_[size_t(read_ - 1)])][size_t(field)];
    if (state_ == DataSetState::Edit || state_ == DataSetState::Insert) return buffer_[size_t(field)];
    if (order_.empty()) return none;
    return rows_[size_t(order_[size_t(pos_)])][size_t(field)];
}

void MemoryDataSet::moveTo(int pos) {
    // Leaving a record being edited posts it first, so a throwing beforePost stops the move.
    if (state_ != DataSetState::Browse) post();
    const int before = pos_;
    // The position stays within 0..size-1, or at 0 when there are no records.
    pos_ = std::clamp(pos, 0, std::max(0, int(order_.size()) - 1));
    bof_ = eof_ = false;
    if (pos_ != before) notifyScrolled(pos_ - before);
}

void MemoryDataSet::setRecNo(int recNo) { moveTo(recNo - 1); }

int MemoryDataSet::moveBy(int n) {
    const int before = pos_;
    const int target = pos_ + n;
    moveTo(target);
    // The flags follow the requested target, not the clamped one. With 250 records at position
    // 249, moveBy(1) returns 0 and sets eof_.
    if (target >= int(order_.size())) eof_ = true;
    if (target < 0) bof_ = true;
    return pos_ - before;
}

void MemoryDataSet::edit() {
    if (state_ != DataSetState::Browse || order_.empty()) return;
    buffer_ = rows_[size_t(order_[size_t(pos_)])];
    state_ = DataSetState::Edit;
    modified_ = false;
    notifyEditing();
}

void MemoryDataSet::insert() {
    if (state_ != DataSetState::Browse) post();
    buffer_.assign(fields_.size(), QVariant());
    state_ = DataSetState::Insert;
    modified_ = false;
    notifyEditing();
}

void MemoryDataSet::post() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    for (auto* o : observers_) o->updateData();
    // If beforePost throws, the state stays Edit or Insert and the stored row is untouched.
    if (beforePost) beforePost(*this);
    if (state_ == DataSetState::Edit) {
        rows_[size_t(order_[size_t(pos_)])] = buffer_;
    } else {
        rows_.push_back(buffer_);
        // An inserted row goes in at the current position, ahead of the current record.
        order_.insert(order_.begin() + std::min(pos_, int(order_.size())), int(rows_.size()) - 1);
    }
    state_ = DataSetState::Browse;
    modified_ = false;
    ++posts;
    // afterPost runs in Browse, so the fields read the stored values.
    if (afterPost) afterPost(*this);
    notifyEditing();
    notifyChanged();
}

void MemoryDataSet::cancel() {
    if (state_ != DataSetState::Edit && state_ != DataSetState::Insert) return;
    // The edit is dropped by the state change alone, because buffer_ was never written to the row.
    state_ = DataSetState::Browse;
    modified_ = false;
    notifyEditing();
    notifyChanged();
}

void MemoryDataSet::deleteRecord() {
    if (order_.empty()) return;
    if (state_ != DataSetState::Browse) cancel();
    // The record leaves order_ only; its row stays in rows_.
    order_.erase(order_.begin() + pos_);
    pos_ = std::clamp(pos_, 0, std::max(0, int(order_.size()) - 1));
    notifyChanged();
}

int MemoryDataSet::setReadRecord(int recNo) {
    const int previous = read_;
    // read_ becomes 0 for an out-of-range record or for the current one, which leaves the usual
    // path and its edit buffer. The previous value is returned so a caller can restore it.
    read_ = (recNo > 0 && recNo <= int(order_.size()) && !(recNo == pos_ + 1)) ? recNo : 0;
    return previous;
}

void MemoryDataSet::setIndexFieldNames(const QString& names) {
    index_ = names;
    // Order resets to storage order and is then sorted by the first word's field, descending if
    // the second word is DESC. Ties keep storage order, and an unknown field leaves storage order.
    order_.resize(rows_.size());
    for (size_t i = 0; i < rows_.size(); ++i) order_[i] = int(i);
    const QStringList parts = names.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (!parts.isEmpty()) {
        int column = -1;
        for (size_t i = 0; i < fields_.size(); ++i)
            if (fields_[i]->fieldName() == parts[0]) column = int(i);
        const bool desc = parts.size() > 1 && parts[1].compare(QLatin1String("DESC"), Qt::CaseInsensitive) == 0;
        if (column >= 0)
            std::stable_sort(order_.begin(), order_.end(), [&](int a, int b) {
                const QVariant& x = rows_[size_t(a)][size_t(column)];
                const QVariant& y = rows_[size_t(b)][size_t(column)];
                const auto cmp = QVariant::compare(x, y);
                return desc ? cmp == QPartialOrdering::Greater : cmp == QPartialOrdering::Less;
            });
    }
    if (active_) notifyChanged();
}

void MemoryDataSet::enableControls() {
    // The counter nests: only the call that brings it to zero, with a notice pending, sends the
    // single dataSetChanged in place of the held notices.
    if (disabled_ > 0 && --disabled_ == 0 && pending_) {
        pending_ = false;
        for (auto* o : observers_) o->dataSetChanged();
    }
}

void MemoryDataSet::notifyChanged() {
    if (disabled_) { pending_ = true; return; }
    for (auto* o : observers_) o->dataSetChanged();
}

void MemoryDataSet::notifyScrolled(int distance) {
    // Scrolls are counted even while notices are held.
    ++scrollNotices;
    if (disabled_) { pending_ = true; return; }
    for (auto* o : observers_) o->dataSetScrolled(distance);
}

void MemoryDataSet::notifyEditing() {
    if (disabled_) { pending_ = true; return; }
    for (auto* o : observers_) o->editingChanged();
}

void MemoryDataSet::notifyRecord(GridField* f) {
    if (disabled_) { pending_ = true; return; }
    for (auto* o : observers_) o->recordChanged(f);
}
