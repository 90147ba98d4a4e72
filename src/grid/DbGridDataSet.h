/*
 * Declares the grid's view of the data layer. DbGridDataSet forwards the grid's navigation,
 * editing and field queries to a db::DataSet it does not own, and owns one DbGridField per dataset
 * field plus views of lookup datasets. It registers as that dataset's observer and fans the
 * dataset's events out to grid observers, which it holds without owning. After the dataset is
 * destroyed, or while it is inactive, most queries report inactive, zero or null.
 */
#pragma once
#include "GridData.h"
#include "platform/db/DataSet.h"
#include <map>
#include <memory>
#include <vector>

namespace velm::grid {

// Declared ahead because each field view points back to the dataset view that made it.
class DbGridDataSet;

// A field of the data layer as the grid sees it.
class DbGridField : public GridField {
public:
    // Both pointers are held, not owned; the owning dataset view drops this view when the data
    // layer reports the field removed.
    DbGridField(DbGridDataSet* owner, db::Field* field) : owner_(owner), f_(field) {}
    db::Field* field() const { return f_; }
    GridDataSet* dataSet() const override;
    QString fieldName() const override { return f_->fieldName(); }
    QString displayLabel() const override { return f_->displayLabel(); }
    int displayWidth() const override { return f_->displayWidth(); }
    int alignment() const override;
    bool readOnly() const override { return f_->isReadOnly(); }
    bool required() const override { return f_->isRequired(); }
    int fieldKind() const override;
    FieldType dataType() const override;
    int size() const override { return f_->size(); }
    QString displayFormat() const override { return f_->displayFormat(); }
    QString editFormat() const override { return f_->editFormat(); }
    const ValueRange* range() const override { return f_->range(); }
    // True when the field has a text handler set.
    bool hasTextHandler() const override { return bool(f_->onGetText); }
    bool canModify() const override { return f_->canModify(); }
    bool visible() const override { return f_->isVisible(); }
    QVariant value() const override { return f_->value(); }
    bool isNull() const override { return f_->isNull(); }
    QString asString() const override { return f_->asString(); }
    QString text() const override { return f_->text(); }
    QString displayText() const override { return f_->displayText(); }
    void setText(const QString& text) override;
    void setValue(const QVariant& value) override;
    // Clearing writes a null value through setValue, so it also starts editing a browsing dataset.
    void clear() override { setValue(QVariant()); }
    QString keyFields() const override { return f_->keyFields(); }
    GridDataSet* lookupDataSet() const override;
    QString lookupKeyFields() const override { return f_->lookupKeyFields(); }
    QString lookupResultField() const override { return f_->lookupResultField(); }

private:
    // The dataset view that made and owns this view; lookups and edits go through it.
    DbGridDataSet* owner_;
    db::Field* f_;
};

// Binds a grid to a dataset of the data layer: a refused operation (a validator that told the
// user) becomes SilentAbort, data events go to the grid's link, and painting reads other
// records through the dataset's record peek without moving it.
class DbGridDataSet : public GridDataSet, public db::DataSetObserver {
public:
    // Registers with ds, which must either outlive this object or report dataSetDestroyed.
    explicit DbGridDataSet(db::DataSet& ds);
    ~DbGridDataSet() override;
    // Copying is disabled: the dataset holds this object's address as an observer, and the field
    // views point back to it.
    DbGridDataSet(const DbGridDataSet&) = delete;
    DbGridDataSet& operator=(const DbGridDataSet&) = delete;
    db::DataSet* dataSet() const { return ds_; }

    // Every query checks ds_, which becomes null once the dataset reports its destruction.
    bool active() const override { return ds_ && ds_->isActive(); }
    int recordCount() const override { return active() ? ds_->recordCount() : 0; }
    int recNo() const override { return active() ? ds_->recNo() : 0; }
    void setRecNo(int recNo) override;
    int moveBy(int n) override { return active() ? ds_->moveBy(n) : 0; }
    void first() override;
    void last() override;
    // Inactive counts as both ends, so a loop over records ends at once.
    bool eof() const override { return !active() || ds_->eof(); }
    bool bof() const override { return !active() || ds_->bof(); }
    DataSetState state() const override;
    bool modified() const override { return ds_ && ds_->isModified(); }
    bool newRowHeld() const override { return ds_ && ds_->newRowHeld(); }
    bool canModify() const override { return ds_ && ds_->canModify(); }
    void edit() override;
    void insert() override;
    void post() override;
    void cancel() override;
    void deleteRecord() override;
    void requery() override;
    int setReadRecord(int recNo) override;
    const std::vector<GridField*>& fields() const override;
    // Sorting is always offered; the index names go straight to the dataset.
    bool canSort() const override { return true; }
    void setIndexFieldNames(const QString& names) override;
    QString indexFieldNames() const override { return ds_ ? ds_->indexFieldNames() : QString(); }
    void disableControls() override;
    void enableControls() override;
    bool controlsDisabled() const override { return ds_ && ds_->controlsDisabled(); }
    // Adding an observer twice notifies it twice; removeObserver drops every copy.
    void addObserver(GridDataObserver* o) override { observers_.push_back(o); }
    void removeObserver(GridDataObserver* o) override { std::erase(observers_, o); }
    db::Connection* connection() const override { return ds_ ? ds_->connection() : nullptr; }

    // The grid-side view of another dataset (a lookup field's), owned by this one.
    DbGridDataSet* viewOf(db::DataSet* other);
    GridField* viewOf(db::Field* field) const;

    // db::DataSetObserver
    void activeChanged(db::DataSet&) override;
    void dataSetChanged(db::DataSet&) override;
    void recordChanged(db::DataSet&, db::Field* field) override;
    void scrolled(db::DataSet&, int distance) override;
    void stateChanged(db::DataSet&) override;
    void updateData(db::DataSet&) override;
    void fieldRemoved(db::DataSet&, db::Field* field) override;
    void dataSetDestroyed(db::DataSet&) override;

private:
    // Turns a false result from the data layer into SilentAbort.
    void refuse(bool ok) const { if (!ok) throw SilentAbort(); }
    // Iterates over a copy so an observer may add or remove observers while being notified.
    template <class F> void each(F f) {
        const auto copy = observers_;
        for (GridDataObserver* o : copy) f(o);
    }
    // Null once the dataset reports its destruction.
    db::DataSet* ds_;
    // The record number the peek reads, 0 when reads come from the current record.
    int read_ = 0;
    std::unique_ptr<db::DataSet::RecordPeek> peek_;
    // Mutable because fields(), a const method, rebuilds the views when the field list changes.
    mutable std::vector<std::unique_ptr<DbGridField>> fieldViews_;
    // Mirrors fieldViews_ in the same order, as the plain pointers fields() returns.
    mutable std::vector<GridField*> fieldPtrs_;
    // Views of lookup datasets, one per dataset, made on first request by viewOf.
    std::map<db::DataSet*, std::unique_ptr<DbGridDataSet>> lookups_;
    std::vector<GridDataObserver*> observers_;
};

}  // namespace velm::grid
