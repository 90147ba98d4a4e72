/*
 * Backs a grid dataset with column definitions, rows kept as vectors of values, and order_, a list
 * of row indices that gives the current order without moving rows_. Each MemoryField holds a
 * pointer back to its dataset and its column index, and reaches cells through the private
 * accessors that friendship opens to it. fieldPtrs_ mirrors fields_ as plain pointers so that
 * fields() can hand out a reference to a vector it keeps. The current position is pos_, an index
 * into order_, and recNo() reports it one-based. The public counters and hooks let a test count
 * posts, scroll notices and requeries, or act around a post.
 */
#pragma once
// A small dataset held in memory, for tests of the grid and its tools: rows of values, a sort
// order, browse/edit/insert states with an edit buffer, a before-post hook that can refuse,
// observers and suspended controls.
#include "grid/GridData.h"
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class MemoryDataSet;

// One column's definition; MemoryField keeps its own copy and answers every metadata query from
// it, so these defaults are what a test gets when it gives only a name.
struct ColumnDef {
    QString name;
    velm::grid::FieldType type = velm::grid::FieldType::WideString;
    int size = 0;
    QString label;
    QString editFormat;
    QString displayFormat;
    bool readOnly = false;
    int kind = velm::grid::fkData;
};

class MemoryField : public velm::grid::GridField {
public:
    MemoryField(MemoryDataSet* ds, int index, ColumnDef def) : ds_(ds), index_(index), def_(std::move(def)) {}
    velm::grid::GridDataSet* dataSet() const override;
    QString fieldName() const override { return def_.name; }
    QString displayLabel() const override { return def_.label.isEmpty() ? def_.name : def_.label; }
    // Size capped at 20, or 10 when size is 0 or negative: size 50 gives 20, size 8 gives 8, size
    // 0 gives 10.
    int displayWidth() const override { return def_.size > 0 ? std::min(def_.size, 20) : 10; }
    int alignment() const override { return isNumeric() ? 1 : 0; }
    bool readOnly() const override { return def_.readOnly; }
    bool required() const override { return false; }
    int fieldKind() const override { return def_.kind; }
    velm::grid::FieldType dataType() const override { return def_.type; }
    int size() const override { return def_.size; }
    QString displayFormat() const override { return def_.displayFormat; }
    QString editFormat() const override { return def_.editFormat; }
    bool canModify() const override;
    QVariant value() const override;
    QString asString() const override;
    QString displayText() const override { return asString(); }
    void setText(const QString& text) override;
    void setValue(const QVariant& value) override;
private:
    MemoryDataSet* ds_;
    int index_;
    ColumnDef def_;
};

class MemoryDataSet : public velm::grid::GridDataSet {
public:
    explicit MemoryDataSet(std::vector<ColumnDef> columns);
    void addRow(std::vector<QVariant> values);
    void open();
    void close();
    QVariant at(int recNo, const QString& field) const;   // stored value, in the current order

    bool active() const override { return active_; }
    int recordCount() const override { return active_ ? int(order_.size()) : 0; }
    // One-based: position 0 reads as record 1. It is 0 when inactive, when no row is ordered, or
    // in Insert state.
    int recNo() const override { return active_ && !order_.empty() && state_ != velm::grid::DataSetState::Insert ? pos_ + 1 : 0; }
    void setRecNo(int recNo) override;
    int moveBy(int n) override;
    // The flag is set after moveTo, so first() always ends with bof() true and last() with eof()
    // true. On an empty set last() passes -1 to moveTo.
    void first() override { moveTo(0); bof_ = true; }
    void last() override { moveTo(int(order_.size()) - 1); eof_ = true; }
    bool eof() const override { return eof_; }
    bool bof() const override { return bof_; }
    velm::grid::DataSetState state() const override { return state_; }
    bool modified() const override { return modified_; }
    bool canModify() const override { return !readOnly; }
    void edit() override;
    void insert() override;
    void post() override;
    void cancel() override;
    void deleteRecord() override;
    // Re-applies the current index field names after counting the call, so the order after a
    // requery follows the same names.
    void requery() override { ++requeries; setIndexFieldNames(index_); }
    int setReadRecord(int recNo) override;
    const std::vector<velm::grid::GridField*>& fields() const override { return fieldPtrs_; }
    bool canSort() const override { return sortable; }
    void setIndexFieldNames(const QString& names) override;
    QString indexFieldNames() const override { return index_; }
    // A counter, not a flag: controlsDisabled() holds while it is above zero, so nested disables
    // stack.
    void disableControls() override { ++disabled_; }
    void enableControls() override;
    bool controlsDisabled() const override { return disabled_ > 0; }
    void addObserver(velm::grid::GridDataObserver* o) override { observers_.push_back(o); }
    // Erases every copy of the pointer. Adding the same observer twice registers it twice.
    void removeObserver(velm::grid::GridDataObserver* o) override { std::erase(observers_, o); }
    velm::db::Connection* connection() const override { return conn; }

    // Test hooks.
    std::function<void(MemoryDataSet&)> beforePost;
    std::function<void(MemoryDataSet&)> afterPost;
    // connection() returns this pointer as it is, null unless a test sets it.
    velm::db::Connection* conn = nullptr;
    // canModify() on the dataset is the negation of this.
    bool readOnly = false;
    // canSort() answers from this.
    bool sortable = true;
    int posts = 0;
    int scrollNotices = 0;
    int requeries = 0;

private:
    // Gives MemoryField access to cell and readCell, its only way to read and write values.
    friend class MemoryField;
    QVariant& cell(int field);
    const QVariant& readCell(int field) const;
    void moveTo(int pos);
    void notifyChanged();
    void notifyScrolled(int distance);
    void notifyEditing();
    void notifyRecord(velm::grid::GridField* f);

    std::vector<std::unique_ptr<MemoryField>> fields_;
    std::vector<velm::grid::GridField*> fieldPtrs_;
    std::vector<std::vector<QVariant>> rows_;
    // Indices into rows_ in the current order; recordCount() is its size, and at() and positions
    // go through it.
    std::vector<int> order_;
    std::vector<QVariant> buffer_;
    bool active_ = false;
    int pos_ = 0;
    int read_ = 0;   // record read by fields; 0 = current
    // Both true at construction, matching a dataset with no current row.
    bool eof_ = true, bof_ = true;
    bool modified_ = false;
    velm::grid::DataSetState state_ = velm::grid::DataSetState::Inactive;
    QString index_;
    // Nesting depth of disableControls calls.
    int disabled_ = 0;
    bool pending_ = false;
    std::vector<velm::grid::GridDataObserver*> observers_;
};
