#pragma once
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

namespace velm {
struct ValueRange;
}

namespace velm::db {

class DataSet;

enum class FieldType { Unknown, Integer, AutoInc, Float, Currency, Boolean, Text, Memo, DateTime, Blob };
// Data: a column of the result. Calculated: set by the dataset's calc-fields handler for each
// record. Lookup: the result field of the lookup dataset's row whose key equals this record's
// key field(s).
enum class FieldKind { Data, Calculated, Lookup };
enum class FieldAlignment { Left, Right, Center };

// Where a changed value of a field is written: table, column and the row's key. The key
// columns of `table` take their values from the result columns `keyFields` (same order) as
// they were before the edit, so a key itself may change.
struct WriteTarget {
    QString table;
    QString column;
    QStringList keyColumns;
    QStringList keyFields;
    bool isValid() const {
        return !table.isEmpty() && !column.isEmpty() && !keyColumns.isEmpty()
            && keyColumns.size() == keyFields.size();
    }
};

// One field of a dataset. The field reads and writes the dataset's active record; its
// presentation (label, tag, formats, flags) is kept here for grids, exports and importers.
class Field {
public:
    explicit Field(const QString& name, FieldType type = FieldType::Unknown, int size = 0,
                   FieldKind kind = FieldKind::Data);
    Field(const Field&) = delete;
    Field& operator=(const Field&) = delete;

    const QString& fieldName() const { return name_; }
    FieldKind kind() const { return kind_; }
    bool isData() const { return kind_ == FieldKind::Data; }
    FieldType dataType() const { return type_; }
    void setDataType(FieldType t) { type_ = t; }
    int size() const { return size_; }
    void setSize(int s) { size_ = s; }
    DataSet* dataSet() const { return ds_; }
    // Position in the dataset's field list, -1 when not attached.
    int index() const;
    bool isNumeric() const;

    // Presentation. "||" in a label is the grid header's line break.
    QString displayLabel() const { return label_.isEmpty() ? name_ : label_; }
    void setDisplayLabel(const QString& l) { label_ = l; }
    // The label on one line, for messages.
    QString displayName() const;
    int tag() const { return tag_; }
    void setTag(int t) { tag_ = t; }
    const QString& displayFormat() const { return displayFormat_; }
    void setDisplayFormat(const QString& f) { displayFormat_ = f; }
    const QString& editFormat() const { return editFormat_; }
    void setEditFormat(const QString& f) { editFormat_ = f; }
    // The range and decimals of the stored column a figure typed into the field goes to
    // (platform/ValueRanges.h), or null: every way into the field asks it.
    const ValueRange* range() const { return range_; }
    void setRange(const ValueRange* r) { range_ = r; }
    // Texts for true and false of a boolean field, "Да;Нет".
    const QString& displayValues() const { return displayValues_; }
    void setDisplayValues(const QString& v) { displayValues_ = v; }
    int displayWidth() const;
    void setDisplayWidth(int w) { displayWidth_ = w; }
    FieldAlignment alignment() const;
    void setAlignment(FieldAlignment a) { alignment_ = a; hasAlignment_ = true; }
    bool isVisible() const { return visible_; }
    void setVisible(bool v) { visible_ = v; }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool r) { readOnly_ = r; }
    bool isRequired() const { return required_; }
    void setRequired(bool r) { required_ = r; }

    // The result column this data field reads (defaults to the field name).
    const QString& columnName() const { return columnName_.isEmpty() ? name_ : columnName_; }
    void setColumnName(const QString& c) { columnName_ = c; }
    // Table and column the result column comes from, as the engine reports them (empty for
    // expressions). Known after the dataset opened.
    const QString& originTable() const { return originTable_; }
    const QString& originColumn() const { return originColumn_; }

    // Write-back: an explicit target overrides the one the dataset derives from the result's
    // origin columns and the tables' primary keys.
    void setWriteTarget(const WriteTarget& t) { explicitTarget_ = t; }
    const WriteTarget& writeTarget() const { return explicitTarget_.isValid() ? explicitTarget_ : autoTarget_; }
    bool canModify() const;

    // Lookup definition: this field shows `resultField` of the row of `lookupDataSet` whose
    // `lookupKeyFields` equal this dataset's `keyFields` (one field each, or ';'-separated).
    void setLookup(DataSet* lookupDataSet, const QString& keyFields, const QString& lookupKeyFields,
                   const QString& resultField);
    DataSet* lookupDataSet() const { return lookupDataSet_; }
    const QString& keyFields() const { return keyFields_; }
    const QString& lookupKeyFields() const { return lookupKeyFields_; }
    const QString& lookupResultField() const { return lookupResultField_; }

    // Values of the active record. value() gives integers as qint64, floats as double, texts
    // as QString, booleans as bool and dates as QDateTime; null when empty.
    QVariant value() const;
    void setValue(const QVariant& v);
    // The value before the edit began (the current value outside edit).
    QVariant oldValue() const;
    QVariant newValue() const { return value(); }
    bool isNull() const;
    void clear() { setValue(QVariant()); }
    QString asString() const;
    qint64 asInteger() const;
    double asFloat() const;
    bool asBoolean() const;
    QDateTime asDateTime() const;

    // The value as text for editing, and as shown (display format, display values).
    QString text() const;
    QString displayText() const;
    // Converts a typed text to the field's type and stores it (through onSetText when set).
    void setText(const QString& text);

    // Handlers. onGetText may replace the text (display tells whether the display text or the
    // edit text is asked for); onSetText stores a typed text itself; onValidate runs before a
    // new value is stored and may throw to refuse it; onChange runs after.
    std::function<void(Field&, QString& text, bool display)> onGetText;
    std::function<void(Field&, const QString& text)> onSetText;
    std::function<void(Field&)> onValidate;
    std::function<void(Field&)> onChange;

    // Converts a stored value to the field's type (see value()).
    QVariant normalize(const QVariant& raw) const;
    // Converts a value to the form stored in the database.
    QVariant toStorage(const QVariant& v) const;

private:
    friend class DataSet;
    QString defaultText(bool display) const;
    QVariant rawValue() const;

    QString name_;
    FieldType type_;
    int size_;
    FieldKind kind_;
    DataSet* ds_ = nullptr;

    QString label_, displayFormat_, editFormat_, displayValues_, columnName_;
    const ValueRange* range_ = nullptr;
    int tag_ = 0;
    int displayWidth_ = 0;
    FieldAlignment alignment_ = FieldAlignment::Left;
    bool hasAlignment_ = false;
    bool visible_ = true, readOnly_ = false, required_ = false;

    DataSet* lookupDataSet_ = nullptr;
    QString keyFields_, lookupKeyFields_, lookupResultField_;

    WriteTarget explicitTarget_, autoTarget_;
    QString originTable_, originColumn_;
    int column_ = -1;    // index into the record's columns
    int calcSlot_ = -1;  // index into the record's calculated values
    bool persistent_ = true;
};

}  // namespace velm::db
