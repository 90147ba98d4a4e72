/*
 * Adapts a data-layer dataset and its fields to the grid's interfaces. DbGridField forwards field
 * access and maps the data layer's enums to the grid's. DbGridDataSet forwards navigation and
 * edits, turns refused operations into SilentAbort, rebuilds its field views when the dataset's
 * field list changes, and relays each dataset event to the grid observers. Painting reads another
 * record through a RecordPeek, which every event that can move or reload records drops.
 */
#include "DbGridDataSet.h"
#include <algorithm>

namespace velm::grid {

GridDataSet* DbGridField::dataSet() const { return owner_; }

// Right maps to 1, Center to 2; every other alignment is reported as 0.
int DbGridField::alignment() const {
    switch (f_->alignment()) {
    case db::FieldAlignment::Right: return 1;
    case db::FieldAlignment::Center: return 2;
    default: return 0;
    }
}

// Any kind other than calculated or lookup counts as data, which is what FilterColumns offers.
int DbGridField::fieldKind() const {
    switch (f_->kind()) {
    case db::FieldKind::Calculated: return fkCalculated;
    case db::FieldKind::Lookup: return fkLookup;
    default: return fkData;
    }
}

// Several data-layer types collapse onto one grid type; any type not listed becomes Other.
FieldType DbGridField::dataType() const {
    switch (f_->dataType()) {
    case db::FieldType::Integer:
    case db::FieldType::AutoInc: return FieldType::Integer;
    case db::FieldType::Float:
    case db::FieldType::Currency: return FieldType::Float;
    case db::FieldType::Boolean: return FieldType::Boolean;
    case db::FieldType::Text:
    case db::FieldType::Memo: return FieldType::WideString;
    case db::FieldType::DateTime: return FieldType::DateTime;
    default: return FieldType::Other;
    }
}

// A write through the grid first puts a browsing dataset into edit; if edit is refused it throws
// SilentAbort, so the text is never set.
void DbGridField::setText(const QString& text) {
    if (owner_->state() == DataSetState::Browse) owner_->edit();
    f_->setText(text);
}

void DbGridField::setValue(const QVariant& value) {
    if (owner_->state() == DataSetState::Browse) owner_->edit();
    f_->setValue(value);
}

GridDataSet* DbGridField::lookupDataSet() const { return owner_->viewOf(f_->lookupDataSet()); }

// Registers for the dataset's events for this object's lifetime.
DbGridDataSet::DbGridDataSet(db::DataSet& ds) : ds_(&ds) { ds_->addObserver(this); }

DbGridDataSet::~DbGridDataSet() {
    // The peek is bound to the dataset, so it is released before unregistering; after
    // dataSetDestroyed ds_ is null and nothing is unregistered.
    peek_.reset();
    if (ds_) ds_->removeObserver(this);
}

void DbGridDataSet::setRecNo(int recNo) {
    // The upper bound is at least 1 so the range stays valid on an empty dataset: with 0 records,
    // clamp(5, 1, 1) gives 1; with 10 records, 0 becomes 1 and 12 becomes 10.
    if (active()) ds_->setRecNo(std::clamp(recNo, 1, std::max(1, ds_->recordCount())));
}

void DbGridDataSet::first() {
    if (active()) ds_->first();
}

void DbGridDataSet::last() {
    if (active()) ds_->last();
}

DataSetState DbGridDataSet::state() const {
    if (!ds_) return DataSetState::Inactive;
    switch (ds_->state()) {
    case db::DataSetState::Inactive: return DataSetState::Inactive;
    case db::DataSetState::Edit: return DataSetState::Edit;
    case db::DataSetState::Insert: return DataSetState::Insert;
    default: return DataSetState::Browse;
    }
}

// The data layer reports refusal by returning false; each becomes SilentAbort so callers stop
// without a second message.
void DbGridDataSet::edit() { refuse(ds_->edit()); }
void DbGridDataSet::insert() { refuse(ds_->insert()); }
void DbGridDataSet::post() { refuse(ds_->post()); }
void DbGridDataSet::cancel() { refuse(ds_->cancel()); }
void DbGridDataSet::deleteRecord() { refuse(ds_->deleteRecord()); }

// The position survives a requery where it can: at record 7 with 5 records left the cursor goes to
// 5; at 0 (inactive) it is not moved.
void DbGridDataSet::requery() {
    const int at = recNo();
    ds_->requery();
    if (at > 0) setRecNo(std::min(at, ds_->recordCount()));
}

// Returns the record read before, so a caller can restore it. A peek is made only for an in-range
// record other than the current one; the current record, or any invalid peek, leaves read_ at 0,
// meaning reads come from the cursor.
int DbGridDataSet::setReadRecord(int recNo) {
    const int previous = read_;
    peek_.reset();
    read_ = 0;
    if (active() && recNo > 0 && recNo != ds_->recNo() && recNo <= ds_->recordCount()) {
        peek_ = std::make_unique<db::DataSet::RecordPeek>(*ds_, recNo);
        if (peek_->isValid()) read_ = recNo;
        else peek_.reset();
    }
    return previous;
}

// The views are checked against the dataset's field list one by one on each call; any difference
// in count or order rebuilds them, which is why the view members are mutable.
const std::vector<GridField*>& DbGridDataSet::fields() const {
    bool same = ds_ && int(fieldViews_.size()) == ds_->fieldCount();
    for (int i = 0; same && i < ds_->fieldCount(); ++i) same = fieldViews_[size_t(i)]->field() == ds_->fieldAt(i);
    if (!same) {
        // Fields are added and dropped at run time: the views follow the field list. A field that
        // stays keeps its view, which the grids' columns hold; a removed field's view went when
        // the field did (fieldRemoved).
        std::vector<std::unique_ptr<DbGridField>> previous = std::move(fieldViews_);
        fieldViews_.clear();
        fieldPtrs_.clear();
        for (int i = 0; ds_ && i < ds_->fieldCount(); ++i) {
            db::Field* f = ds_->fieldAt(i);
            auto kept =
                std::find_if(previous.begin(), previous.end(), [f](const auto& v) { return v && v->field() == f; });
            // A field that stays keeps its existing view object, so pointers held by the grid stay
            // valid; views left in previous are destroyed when it goes out of scope.
            fieldViews_.push_back(kept != previous.end()
                                      ? std::move(*kept)
                                      : std::make_unique<DbGridField>(const_cast<DbGridDataSet*>(this), f));
            fieldPtrs_.push_back(fieldViews_.back().get());
        }
    }
    return fieldPtrs_;
}

// Linear search through fields(), which may first rebuild the views; null when no view wraps the
// field.
GridField* DbGridDataSet::viewOf(db::Field* field) const {
    for (GridField* f : fields())
        if (static_cast<DbGridField*>(f)->field() == field) return f;
    return nullptr;
}

// Null gives null and the bound dataset gives this; any other dataset gets one view, made on first
// request and kept in lookups_ until this object is destroyed.
DbGridDataSet* DbGridDataSet::viewOf(db::DataSet* other) {
    if (!other) return nullptr;
    if (other == ds_) return this;
    auto& view = lookups_[other];
    if (!view) view = std::make_unique<DbGridDataSet>(*other);
    return view.get();
}

void DbGridDataSet::setIndexFieldNames(const QString& names) { ds_->setIndexFieldNames(names); }

void DbGridDataSet::disableControls() { ds_->disableControls(); }

void DbGridDataSet::enableControls() { ds_->enableControls(); }

// A peeked record number may no longer name the same row once the dataset opens, closes, reloads
// or scrolls, so the peek is dropped and reads go back to the cursor.
void DbGridDataSet::activeChanged(db::DataSet&) {
    peek_.reset();
    read_ = 0;
    each([](GridDataObserver* o) { o->activeChanged(); });
}

void DbGridDataSet::dataSetChanged(db::DataSet&) {
    peek_.reset();
    read_ = 0;
    each([](GridDataObserver* o) { o->dataSetChanged(); });
}

// A null field means the whole record; otherwise the event carries that field's view.
void DbGridDataSet::recordChanged(db::DataSet&, db::Field* field) {
    GridField* f = field ? viewOf(field) : nullptr;
    each([f](GridDataObserver* o) { o->recordChanged(f); });
}

void DbGridDataSet::scrolled(db::DataSet&, int distance) {
    peek_.reset();
    read_ = 0;
    each([distance](GridDataObserver* o) { o->dataSetScrolled(distance); });
}

void DbGridDataSet::stateChanged(db::DataSet&) {
    each([](GridDataObserver* o) { o->editingChanged(); });
}

void DbGridDataSet::updateData(db::DataSet&) {
    each([](GridDataObserver* o) { o->updateData(); });
}

// Observers hear of the removal while the view still exists, so they can drop what they hold; a
// field with no view is ignored.
void DbGridDataSet::fieldRemoved(db::DataSet&, db::Field* field) {
    const auto view =
        std::find_if(fieldViews_.begin(), fieldViews_.end(), [field](const auto& v) { return v->field() == field; });
    if (view == fieldViews_.end()) return;
    GridField* gone = view->get();
    each([gone](GridDataObserver* o) { o->fieldRemoved(gone); });
    std::erase(fieldPtrs_, gone);
    fieldViews_.erase(view);
}

// With ds_ null every query reports inactive and the destructor skips unregistering; observers are
// told as if activity changed.
void DbGridDataSet::dataSetDestroyed(db::DataSet&) {
    peek_.reset();
    ds_ = nullptr;
    each([](GridDataObserver* o) { o->activeChanged(); });
}

}  // namespace velm::grid
