#pragma once

namespace velm::db {

class DataSet;
class Field;

// What a control bound to a dataset hears (a grid's data link, a data source). While the
// dataset's controls are disabled nothing is sent; enabling them sends one dataSetChanged when
// anything happened meanwhile.
class DataSetObserver {
public:
    virtual ~DataSetObserver() = default;
    // Opened or closed.
    virtual void activeChanged(DataSet&) {}
    // The records changed as a whole: re-query, filter, sort, insert, delete, post.
    virtual void dataSetChanged(DataSet&) {}
    // A value of the current record changed; null field: the whole record.
    virtual void recordChanged(DataSet&, Field*) {}
    // The current record moved by `distance` records (0 when unknown).
    virtual void scrolled(DataSet&, int distance) {}
    // Browse, edit or insert state entered.
    virtual void stateChanged(DataSet&) {}
    // Before a post: write any pending editor text into the record.
    virtual void updateData(DataSet&) {}
    // The field is about to be destroyed (removed, or a default field whose column is gone):
    // forget it. Told whether or not the dataset's controls are disabled.
    virtual void fieldRemoved(DataSet&, Field*) {}
    // The dataset is being destroyed: forget it.
    virtual void dataSetDestroyed(DataSet&) {}
};

}  // namespace velm::db
