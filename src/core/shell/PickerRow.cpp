/*
 * Remembers the row a picker was opened from: the row being inserted, or the stored record's
 * bookmark. Edit later reopens edit on that same row only, and refuses once the row cannot be
 * reached.
 */
#include "PickerRow.h"
#include "platform/db/DataSet.h"

namespace velm {

PickerRow::PickerRow(db::DataSet* ds) {
    if (!ds || !ds->isActive()) return;
    if (ds->state() == db::DataSetState::Insert) {
        ds_ = ds;
        new_ = true;
        return;
    }
    if (ds->isEmpty()) return;
    ds_ = ds;
    bookmark_ = ds->bookmark();
}

bool PickerRow::Edit() const {
    if (!ds_ || !ds_->isActive()) return false;
    if (new_) return ds_->state() == db::DataSetState::Insert;
    // A new row begun meanwhile is another row.
    if (ds_->state() == db::DataSetState::Insert) return false;
    // Moving back to the bookmark or starting edit can each fail, so the state is checked again
    // afterwards rather than assumed.
    if (ds_->bookmark() != bookmark_ && !ds_->gotoBookmark(bookmark_)) return false;
    if (!ds_->isEditing()) ds_->edit();
    return ds_->isEditing() && ds_->bookmark() == bookmark_;
}

}  // namespace velm
