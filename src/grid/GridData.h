#pragma once
#include <QString>
#include <QVariant>
#include <stdexcept>
#include <vector>

namespace velm::db { class Connection; }
namespace velm { struct ValueRange; }

namespace velm::grid {

class GridDataSet;

// Field kinds as the grid numbers them (a column's Kind): bound fields report their own.
enum FieldKind : int { fkData = 0, fkCalculated = 1, fkLookup = 2, fkInternalCalc = 3, fkAggregate = 4 };

enum class FieldType { WideString, Integer, Float, Boolean, Date, DateTime, Other };

enum class DataSetState { Inactive, Browse, Edit, Insert };

// Raised by a dataset when a validator refused a post after it told the user itself:
// callers end the operation quietly.
class SilentAbort : public std::runtime_error {
public:
    SilentAbort() : std::runtime_error("silent abort") {}
};

// One field of a dataset, as the grid reads and writes it. Values are those of the dataset's
// read record (see GridDataSet::setReadRecord), by default the current record.
class GridField {
public:
    virtual ~GridField() = default;
    virtual GridDataSet* dataSet() const = 0;
    virtual QString fieldName() const = 0;
    virtual QString fullName() const { return fieldName(); }
    virtual QString displayLabel() const = 0;
    virtual int displayWidth() const = 0;
    virtual int alignment() const = 0;          // 0 left, 1 right, 2 centre
    virtual bool readOnly() const = 0;
    virtual bool required() const = 0;
    virtual int fieldKind() const = 0;          // FieldKind
    virtual FieldType dataType() const = 0;
    virtual int size() const = 0;               // characters of a text field
    virtual QString displayFormat() const = 0;
    virtual QString editFormat() const = 0;
    // The range and decimals of the column a figure typed goes to, or null (platform/ValueRanges.h).
    virtual const ValueRange* range() const { return nullptr; }
    virtual bool hasTextHandler() const { return false; }
    virtual bool isNumeric() const { return dataType() == FieldType::Integer || dataType() == FieldType::Float; }
    virtual bool canModify() const = 0;
    // False for a field the dataset keeps out of sight (a key, or the code behind the value a
    // column shows): a grid may hold a column of it, hidden, but no list of columns offers it.
    virtual bool visible() const { return true; }

    virtual QVariant value() const = 0;
    virtual bool isNull() const { return value().isNull(); }
    virtual QString asString() const = 0;
    virtual QString text() const { return asString(); }
    virtual QString displayText() const = 0;
    // Writing puts the dataset into edit state when needed; a text the field cannot take raises.
    virtual void setText(const QString& text) = 0;
    virtual void setValue(const QVariant& value) = 0;
    virtual void clear() { setValue(QVariant()); }

    // Lookup fields: the key fields of the own dataset and the lookup dataset's key and result.
    virtual QString keyFields() const { return {}; }
    virtual GridDataSet* lookupDataSet() const { return nullptr; }
    virtual QString lookupKeyFields() const { return {}; }
    virtual QString lookupResultField() const { return {}; }
};

// What a dataset tells the grids attached to it. While the dataset's controls are disabled it
// tells nothing; enabling them sends one dataSetChanged when anything happened meanwhile.
class GridDataObserver {
public:
    virtual ~GridDataObserver() = default;
    virtual void activeChanged() = 0;
    virtual void dataSetChanged() = 0;
    virtual void dataSetScrolled(int distance) = 0;
    virtual void editingChanged() = 0;
    virtual void recordChanged(GridField* field) = 0;
    // Before a post: write any pending editor text into the record.
    virtual void updateData() {}
    // The field is about to go (the dataset's field list changed): nothing may keep pointing at it.
    virtual void fieldRemoved(GridField* field) {}
};

// The dataset behind a grid. Record numbers are 1-based; 0 when there is no current record.
class GridDataSet {
public:
    virtual ~GridDataSet() = default;

    virtual bool active() const = 0;
    virtual int recordCount() const = 0;
    virtual int recNo() const = 0;
    virtual void setRecNo(int recNo) = 0;
    // Moves by n records and returns the distance actually moved.
    virtual int moveBy(int n) = 0;
    virtual void first() = 0;
    virtual void last() = 0;
    virtual void next() { moveBy(1); }
    virtual void prior() { moveBy(-1); }
    virtual bool eof() const = 0;
    virtual bool bof() const = 0;
    bool isEmpty() const { return recordCount() == 0; }
    virtual bool isSequenced() const { return true; }

    virtual DataSetState state() const = 0;
    virtual bool modified() const = 0;
    // The record in edit is a new row its page has stored and holds until it is completed.
    virtual bool newRowHeld() const { return false; }
    virtual bool canModify() const = 0;
    virtual void edit() = 0;
    virtual void insert() = 0;
    virtual void post() = 0;
    virtual void cancel() = 0;
    virtual void deleteRecord() = 0;
    // Runs the source again (after records were refused mid-way through a bulk change).
    virtual void requery() = 0;

    // The record whose values the fields report; 0 = the current record. Returns the previous one.
    virtual int setReadRecord(int recNo) = 0;

    virtual const std::vector<GridField*>& fields() const = 0;
    GridField* findField(const QString& name) const {
        for (GridField* f : fields())
            if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0) return f;
        return nullptr;
    }

    // Sorting by the dataset itself ("Name ASC"); datasets that cannot sort answer false.
    virtual bool canSort() const { return false; }
    virtual void setIndexFieldNames(const QString& /*names*/) {}
    virtual QString indexFieldNames() const { return {}; }

    virtual void disableControls() = 0;
    virtual void enableControls() = 0;
    virtual bool controlsDisabled() const = 0;

    virtual void addObserver(GridDataObserver* observer) = 0;
    virtual void removeObserver(GridDataObserver* observer) = 0;

    // The connection the dataset reads through (pick-list queries run on it); may be null.
    virtual db::Connection* connection() const = 0;
};

// Suspends a dataset's controls for a scope.
class ControlsDisabled {
public:
    explicit ControlsDisabled(GridDataSet* ds) : ds_(ds) { if (ds_) ds_->disableControls(); }
    ~ControlsDisabled() { if (ds_) ds_->enableControls(); }
    ControlsDisabled(const ControlsDisabled&) = delete;
    ControlsDisabled& operator=(const ControlsDisabled&) = delete;
private:
    GridDataSet* ds_;
};

}  // namespace velm::grid
