#pragma once
#include <QString>
#include <QVariant>
#include <functional>

namespace velm::grid {

class TTavDataColumn;
class GridDataSet;
class GridField;

// One run of group modification: the chosen column gets the text `value` in every record of
// the dataset, and the key field `keyField` (when given) gets `keyValue`.
struct GroupModifyJob {
    GridDataSet* dataSet = nullptr;
    TTavDataColumn* column = nullptr;
    GridField* keyField = nullptr;
    // When set, the value goes into this field as its text instead of the column (the address
    // column takes the picked code into the dataset's field "KLADR").
    GridField* targetField = nullptr;
    QString value;
    QVariant keyValue;
    int batchSize = 100;
    std::function<bool()> stopRequested;          // polled before each record
    // Whether the user declined the change as a whole when a record's check asked (the run then
    // ends, undoing its current batch; the records before were left as they were).
    std::function<bool()> declined;
    std::function<void(int position)> progress;   // record number - 1
};

struct GroupModifyResult {
    int changed = 0;          // records whose stored values the run changed
    int refused = 0;          // records a validator refused (left unchanged)
    bool declined = false;    // the user declined the change: nothing of it is kept
    bool stoppedByError = false;
    bool rolledBack = false;  // the current batch was undone
    QString error;            // why the run stopped
    bool reopen = false;      // a record was cancelled: the page's dataset should be re-read
};

// Walks the dataset from its first record, setting the value record by record and committing
// on the dataset's connection every `batchSize` posted records. A record that already holds the
// value is left alone and not counted. A record whose post a validator refuses silently is left
// unchanged and skipped; any other failure ends the run with what was posted so far committed.
// The caller restores the position and reports.
GroupModifyResult RunGroupModification(const GroupModifyJob& job);

}  // namespace velm::grid
