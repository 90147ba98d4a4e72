#pragma once
#include "GridData.h"

namespace velm::grid {

class TTavDBGrid;

// Connects a grid to its dataset in window mode: only the records that fit the grid are
// buffered, as a window [Top, Top + BufferCount) of record numbers that follows the current
// record; the dataset, not the grid, is scrolled.
class TTavDataLink : public GridDataObserver {
public:
    explicit TTavDataLink(TTavDBGrid* grid) : Grid(grid) {}
    ~TTavDataLink() override;
    TTavDBGrid* Grid;

    void SetDataSet(GridDataSet* ds);
    GridDataSet* DataSet() const { return ds_; }
    bool Active() const { return ds_ && ds_->active(); }
    bool Editing() const { return Active() && ds_->state() != DataSetState::Browse; }
    bool ReadOnly() const { return !ds_ || !ds_->canModify(); }

    int BufferCount() const { return bufferCount_; }
    void SetBufferCount(int n);
    // Records held in the buffer (0 when inactive or empty).
    int RecordCount() const;
    // Row of the buffer that fields read (the current record unless moved for painting); -1 without records.
    int ActiveRecord() const;
    void SetActiveRecord(int v);
    // Record number of the first buffered record.
    int Top() const { return top_; }
    // Record number the fields read now.
    int ReadRecNo() const;

    int MoveBy(int n);
    bool Edit();          // puts the dataset into edit state; false when it cannot
    void UpdateData();    // asks the grid to write its editor text back; errors are swallowed

    // GridDataObserver
    void activeChanged() override;
    void dataSetChanged() override;
    void dataSetScrolled(int distance) override;
    void editingChanged() override;
    void recordChanged(GridField* field) override;
    void updateData() override { UpdateData(); }
    void fieldRemoved(GridField* field) override;

private:
    void followCurrent();
    GridDataSet* ds_ = nullptr;
    int bufferCount_ = 1;
    int top_ = 1;
    int readRow_ = -1;    // buffer row set by SetActiveRecord, -1 = follow the current record
};

}  // namespace velm::grid
