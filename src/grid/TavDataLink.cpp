#include "TavDataLink.h"
#include "platform/db/DbErrorText.h"
#include "DbGridDataSet.h"
#include "TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetErrors.h"

namespace velm::grid {

namespace {

// While the dataset is inserting a record: the 1-based row at which the new record is shown
// (it has no record number of its own yet); 0 otherwise.
int insertRow(const GridDataSet* ds) {
    const auto* view = dynamic_cast<const DbGridDataSet*>(ds);
    return view && view->active() ? view->dataSet()->insertPosition() : 0;
}

// The rows of the dataset, a record being inserted counted.
int rowCount(const GridDataSet* ds) { return ds->recordCount() + (insertRow(ds) > 0 ? 1 : 0); }

// The row of the dataset's own record, a record being inserted at the row where it is shown.
int currentRow(const GridDataSet* ds) {
    const int inserted = insertRow(ds);
    return inserted > 0 ? inserted : ds->recNo();
}

}  // namespace

TTavDataLink::~TTavDataLink() {
    if (ds_) ds_->removeObserver(this);
}

void TTavDataLink::SetDataSet(GridDataSet* ds) {
    if (ds_ == ds) return;
    if (ds_) {
        if (readRow_ >= 0) ds_->setReadRecord(0);
        ds_->removeObserver(this);
    }
    ds_ = ds;
    readRow_ = -1;
    top_ = 1;
    if (ds_) ds_->addObserver(this);
    followCurrent();
}

void TTavDataLink::SetBufferCount(int n) {
    bufferCount_ = std::max(n, 1);
    followCurrent();
}

int TTavDataLink::RecordCount() const {
    if (!Active()) return 0;
    return std::clamp(rowCount(ds_) - top_ + 1, 0, bufferCount_);
}

int TTavDataLink::ActiveRecord() const {
    if (!Active() || RecordCount() == 0) return -1;
    if (readRow_ >= 0) return readRow_;
    return std::max(currentRow(ds_) - top_, 0);
}

int TTavDataLink::ReadRecNo() const {
    const int a = ActiveRecord();
    return a < 0 ? 0 : top_ + a;
}

void TTavDataLink::SetActiveRecord(int v) {
    if (Active() && RecordCount() > 0) {
        // The dataset's own record is found with no other record read: while one is, the
        // dataset reports that one's number, and in an insert (which has no number) a row
        // read for painting would otherwise stay the record the grid writes into.
        if (readRow_ >= 0 && v != readRow_) {
            ds_->setReadRecord(0);
            readRow_ = -1;
        }
        const int current = std::max(currentRow(ds_) - top_, 0);
        if (v == current) {
            if (readRow_ >= 0) ds_->setReadRecord(0);
            readRow_ = -1;
        } else if (v != readRow_) {
            readRow_ = v;
            // Below a row being inserted the stored records are shown one row further down.
            const int inserted = insertRow(ds_);
            const int row = top_ + v;
            ds_->setReadRecord(inserted > 0 && row > inserted ? row - 1 : row);
        }
    }
    Grid->SyncRecordIndex();
}

int TTavDataLink::MoveBy(int n) { return Active() ? ds_->moveBy(n) : 0; }

bool TTavDataLink::Edit() {
    if (!Active()) return false;
    if (ds_->state() == DataSetState::Browse) {
        if (!ds_->canModify()) return false;
        ds_->edit();
    }
    return ds_->state() != DataSetState::Browse;
}

void TTavDataLink::UpdateData() {
    try {
        Grid->UpdateData();
    } catch (const SilentAbort&) {
        // a validator has told the user already
    } catch (const db::SilentAbort&) {
    } catch (const std::exception& e) {
        // A value the field refuses is not stored, not even in part: the user is told why and
        // the editor shows the stored value again.
        Grid->RefreshEditor();
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
    } catch (...) {
    }
}

// Keeps the current record inside the window and the window as full as the data allow.
void TTavDataLink::followCurrent() {
    if (readRow_ >= 0 && ds_) ds_->setReadRecord(0);
    readRow_ = -1;
    if (!Active()) {
        top_ = 1;
        return;
    }
    const int n = rowCount(ds_);
    const int rec = currentRow(ds_);
    if (rec > 0 && rec < top_) top_ = rec;
    if (rec >= top_ + bufferCount_) top_ = rec - bufferCount_ + 1;
    top_ = std::clamp(top_, 1, std::max(1, n - bufferCount_ + 1));
    if (rec > 0 && rec < top_) top_ = rec;
}

void TTavDataLink::activeChanged() {
    followCurrent();
    Grid->DataChanged();
}

void TTavDataLink::dataSetChanged() {
    followCurrent();
    Grid->DataChanged();
}

void TTavDataLink::dataSetScrolled(int) {
    followCurrent();
    if (!ds_ || ds_->controlsDisabled()) return;
    Grid->Scrolled();
}

void TTavDataLink::editingChanged() { Grid->EditingChanged(); }

void TTavDataLink::recordChanged(GridField* field) { Grid->RecordChanged(field); }

void TTavDataLink::fieldRemoved(GridField* field) { Grid->FieldRemoved(field); }

}  // namespace velm::grid
