#pragma once
#include <QtGlobal>

namespace velm {
namespace db { class DataSet; }

// The row of a list that a picker (the address tree, a choice dialog, the file chooser) was
// opened from: what is picked is written into that row and never into another. A new row is
// held while it is being inserted, a stored row by its bookmark.
class PickerRow {
public:
    PickerRow() = default;
    // The current row of `ds`: the record being inserted or the stored record; none on an
    // empty, closed or missing list.
    explicit PickerRow(db::DataSet* ds);

    bool Valid() const { return ds_ != nullptr; }
    bool IsNew() const { return new_; }
    // Puts the list in edit on that row, back on the stored record when the list has moved from
    // it. False when the row is gone (the new row was dropped, the record left the list): then
    // nothing may be written.
    bool Edit() const;

private:
    db::DataSet* ds_ = nullptr;
    bool new_ = false;
    qint64 bookmark_ = -1;
};

}  // namespace velm
