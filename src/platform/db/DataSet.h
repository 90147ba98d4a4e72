#pragma once
#include "Connection.h"
#include "DataEvent.h"
#include "DataSetErrors.h"
#include "DataSetObserver.h"
#include "EditConflict.h"
#include "Field.h"
#include "RecordCache.h"
#include <QHash>
#include <QMap>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velm::db {

enum class DataSetState { Inactive, Browse, Edit, Insert, CalcFields };

enum LocateOption { LocateCaseInsensitive = 1, LocatePartialKey = 2 };

// A table or the result of an SQL text, with a current record, browse/edit/insert states,
// old and new values, events before and after each operation, filters, sorting and write-back.
//
// Large results are never loaded whole: when the result has an integer key (a table's rowid,
// or a column that is the integer primary key of its table) the dataset keeps only the ordered
// key list and fetches rows in windows through an LRU cache. Results without such a key are
// loaded whole.
//
// Operations that handlers may refuse (post, edit, insert, append, cancel, delete, moves)
// return false when a handler ended them with SilentAbort (a refused post leaves the record in
// edit); other errors are thrown, and a failed write also leaves the record in edit. A
// SilentAbort raised by an after-event is swallowed: the operation has already happened.
class DataSet : private StatementOwner {
public:
    enum class Kind { Table, Query };

    explicit DataSet(Connection* connection = nullptr, const QString& name = QString());
    virtual ~DataSet();
    DataSet(const DataSet&) = delete;
    DataSet& operator=(const DataSet&) = delete;

    const QString& name() const { return name_; }
    void setName(const QString& n) { name_ = n; }
    Connection* connection() const { return conn_; }
    void setConnection(Connection* c);

    // Source. Changing it closes the dataset.
    Kind kind() const { return kind_; }
    void setTableName(const QString& table);
    const QString& tableName() const { return table_; }
    void setSql(const QString& sql);
    const QString& sql() const { return sql_; }
    // Named parameters of the SQL text (":gID" in the text, "gID" here). Unset ones are null.
    void setParam(const QString& name, const QVariant& value) { params_[name] = value; }
    QVariant param(const QString& name) const { return params_.value(name); }
    const QMap<QString, QVariant>& params() const { return params_; }
    const std::function<bool(DataSet&)>& filterPredicate() const { return predicate_; }

    // Order: field names separated by ';' or ',', each optionally followed by ASC or DESC.
    // Names must be result columns. Applied at once when open, after posting a pending edit
    // (a refused post throws SilentAbort and changes nothing); the first record becomes current.
    void setIndexFieldNames(const QString& order);
    const QString& indexFieldNames() const { return order_; }
    // Filter: an SQL condition over the result columns ("Standart > 0"), written by the
    // program (never user text), and/or a predicate over the record. Applied when filtered.
    void setFilter(const QString& condition);
    const QString& filter() const { return filter_; }
    void setFilterPredicate(std::function<bool(DataSet&)> predicate);
    // The source's own ordering of its keys by one result column, for orders it can compute
    // without the SQL (the column's name unquoted, the dataset's parameters as they are bound);
    // it returns nothing to let the dataset order by SQL. Asked for the key column too when the
    // dataset has no order. Used only while no filter applies; a new source drops it.
    using KeyOrder = std::function<std::optional<std::vector<qint64>>(Connection&, const QString& column, bool descending,
                                                                      const QMap<QString, QVariant>& params)>;
    void setKeyOrder(KeyOrder order) { keyOrder_ = std::move(order); }
    void setFiltered(bool on);
    bool isFiltered() const { return filtered_; }

    // Query write-back: the table that inserts and deletes go to (default: the table of the
    // first writable column).
    void setUpdateTable(const QString& table) { updateTable_ = table; }
    // The integer key column used for windows (default: found from the result's metadata).
    void setKeyField(const QString& column) { keyField_ = column; }
    void setWindowSize(int rows, int cachedWindows = 16);
    // True when the result is held as a key list with windows rather than whole.
    bool isWindowed() const {
        readIfPending();
        return windowed_;
    }

    // Fields. Data fields added before opening are persistent: only they are accessible.
    // Without any, the dataset makes one per result column when it opens (and keeps them in
    // step with the columns at each opening). Fields can be added and
    // removed at run time (not while editing); a data field added while open reads its column
    // when the result has it, and null otherwise until the next open.
    Field* addField(std::unique_ptr<Field> field);
    Field* addField(const QString& name, FieldType type = FieldType::Unknown, int size = 0,
                    FieldKind kind = FieldKind::Data);
    void removeField(Field* field);
    bool removeField(const QString& name);
    int fieldCount() const {
        readIfPending();
        return int(fields_.size());
    }
    Field* fieldAt(int i) const {
        readIfPending();
        return fields_[size_t(i)].get();
    }
    Field* findField(const QString& name) const;
    // Throws FieldError when there is no such field.
    Field& field(const QString& name) const;
    Field& operator[](const QString& name) const { return field(name); }
    QStringList columnNames() const;

    // Opening and closing.
    void open();
    // Opens the dataset without reading anything: it is active at once and reads its columns,
    // keys and first rows (with the open's events) when anything first asks for its fields,
    // records or position. Closing or opening it again before that reads nothing. A failure of
    // that first read leaves it closed; it is thrown unless `failureLeavesClosed`.
    void openOnFirstUse(bool failureLeavesClosed = false);
    // True while opened by openOnFirstUse and not read yet.
    bool readPending() const { return pendingRead_; }
    void close();
    void setActive(bool on) { on ? open() : close(); }
    bool isActive() const { return state_ != DataSetState::Inactive; }
    // Runs the source again; stays on the first record.
    void requery();
    DataSetState state() const { return state_; }
    bool isEditing() const { return state_ == DataSetState::Edit || state_ == DataSetState::Insert; }

    // Navigation. Moves post a pending edit first (a refused post stops the move).
    bool first();
    bool last();
    bool next();
    bool prior();
    int moveBy(int distance);
    bool eof() const {
        readIfPending();
        return eof_;
    }
    bool bof() const {
        readIfPending();
        return bof_;
    }
    bool isEmpty() const {
        readIfPending();
        return keys_.empty();
    }
    // Every record has a number (a grid can size its scroll bar by recordCount()).
    bool isSequenced() const { return true; }
    int recordCount() const {
        readIfPending();
        return int(keys_.size());
    }
    // 1-based number of the active record; 0 when there is none (closed, empty, inserting).
    int recNo() const;
    bool setRecNo(int recNo);
    using Bookmark = qint64;
    Bookmark bookmark() const;
    bool gotoBookmark(Bookmark b);
    bool bookmarkValid(Bookmark b) const;
    // Moves to the first record (in the current order) whose fields equal the values.
    bool locate(const QString& fields, const QVariant& value, int options = 0);
    bool locate(const QStringList& fields, const QVariantList& values, int options = 0);
    // The value of `resultField` in the first record whose `keyField` equals `key`, without
    // moving; null when none. Cached until the dataset changes.
    QVariant lookup(const QString& keyField, const QVariant& key, const QString& resultField);

    // Editing.
    bool canModify() const;
    // A key column of the table a new row goes into that the table does not number itself: one
    // that names a row of another table (a type table's ParcelID names its plot), or a part of a
    // key of several columns. The field of this dataset that holds it (empty when the dataset
    // does not show the column) and the table it names (empty for a part of a key).
    struct ReferenceKey {
        QString field;
        QString table;
    };
    // The key columns a new row must be given. A new row is stored only with each of them: the
    // next free number would name whatever row has that number.
    std::vector<ReferenceKey> newRowReferenceKeys() const;
    bool edit();
    bool insert();
    bool append();
    bool post();
    bool cancel();
    bool deleteRecord();
    // Posts a modified edit or insert, cancels an untouched one; false when a post was refused.
    bool checkBrowseMode();
    bool isModified() const { return modified_; }
    // The record in edit is a new row that its page stored at once (placeholders the user
    // replaces) and holds until it is completed: what comes into the edit is the new row's, as
    // into an insert. Ends with the edit.
    void holdNewRow() {
        if (state_ == DataSetState::Edit) newRowHeld_ = true;
    }
    bool newRowHeld() const { return newRowHeld_ && state_ == DataSetState::Edit; }
    // The names the user reads (display names) of the fields a pending edit or insert has
    // changed, in field order.
    QStringList changedFieldNames() const;
    // While inserting: the 1-based position at which the new record is shown.
    int insertPosition() const { return state_ == DataSetState::Insert ? insertAt_ + 1 : 0; }
    // Re-reads the current record from the database.
    void refreshRecord();

    // Controls.
    void disableControls() { ++disabled_; }
    void enableControls();
    bool controlsDisabled() const { return disabled_ > 0; }
    void addObserver(DataSetObserver* o);
    void removeObserver(DataSetObserver* o);

    // Events. Handlers may end the operation with abortSilently() where the operation can be
    // refused (the before-events).
    DataEvent<DataSet&> beforeOpen, afterOpen, beforeClose, afterClose;
    DataEvent<DataSet&> beforeEdit, afterEdit, beforeInsert, afterInsert;
    DataEvent<DataSet&> beforePost, afterPost, beforeCancel, afterCancel;
    DataEvent<DataSet&> beforeDelete, afterDelete, beforeScroll, afterScroll;
    DataEvent<DataSet&> onNewRecord, onCalcFields;

    // Makes another record the active one for reading, without moving and without events (a
    // grid paints its rows through it). Only records other than the one in edit can be read.
    class RecordPeek {
    public:
        RecordPeek(DataSet& ds, int recNo);
        ~RecordPeek();
        bool isValid() const { return valid_; }
        RecordPeek(const RecordPeek&) = delete;
        RecordPeek& operator=(const RecordPeek&) = delete;

    private:
        DataSet& ds_;
        bool valid_ = false;
        struct Saved;
        std::unique_ptr<Saved> saved_;
    };

private:
    friend class Field;
    // The connection closes: the dataset closes with it, and its statements go whatever its
    // handlers say.
    void connectionClosing(Connection& c) override;
    void connectionDestroyed(Connection& c) override;
    // The close once its handlers let it happen.
    void closeNow();
    struct Buffer {
        Row cols;
        std::vector<QVariant> calc;
        int pos = -1;
    };
    struct ColumnInfo {
        QString name, declType, originTable, originColumn;
    };
    enum class Notify { Active, DataSet, Record, Scroll, State };

    // Source SQL. Values that the dataset binds into statements built around the caller's text
    // use the markers ?1001 and up, so they never take the numbers of the text's own named
    // parameters (SQLite numbers ":gID" 1 when it comes first).
    static constexpr int kOwnParams = 1000;
    static QString ownParam(int i) { return QStringLiteral("?%1").arg(kOwnParams + i); }
    QString sourceSql() const;
    QString selectSql(bool withFilter, bool withOrder) const;
    QString orderClause() const;
    QString keyExpression() const;
    void bindParams(Statement& st) const;

    // Loading.
    void requireSource() const;
    void readSource();
    // The first read of a dataset opened by openOnFirstUse. Logically const: the dataset was
    // already open, only its records were not read yet.
    void readIfPending() const {
        if (pendingRead_) const_cast<DataSet*>(this)->readNow();
    }
    void readNow();
    void readColumns();
    QString fetchSql(const QString& key) const;  // the statement of a window of rows by `key`
    void bindFields();
    void deriveWriteTargets();
    bool loadKeys();
    // The keys of an order by one column (`order` as orderClause() gives it), sorted in memory;
    // false when the values are not all numbers or nulls (the caller lets SQLite sort).
    bool loadKeysOrderedHere(const QString& order, const QString& where);
    void loadWhole();
    void applyPredicate();
    // The rows of the keys; a key the source does not select gets its pinned row (or a row of
    // nulls), or an empty row unless `orPinned`.
    std::vector<Row> fetchRows(const qint64* keys, int count, bool orPinned = true);
    const Row& rowAt(int index);
    void loadCurrent();
    void computeCalc(Buffer& buf);
    Row blankRow() const;

    // Moves and events.
    bool moveTo(int index, bool events = true);
    template <class F>
    static bool guarded(F&& f) {
        try {
            f();
            return true;
        } catch (const SilentAbort&) {
            return false;
        }
    }
    void notify(Notify what, Field* field = nullptr, int distance = 0);
    void setState(DataSetState s);
    void requireActive() const;
    void requireModifiable() const;

    // Field access.
    Buffer* active() const { return active_; }
    QVariant fieldValue(const Field& f) const;
    QVariant fieldOldValue(const Field& f) const;
    void setFieldValue(Field& f, const QVariant& v);
    int columnIndex(const QString& name) const;

    // Write-back.
    void reload();
    void applyingChange();
    bool beginInsert(bool atEnd);
    void load();
    void syncDefaultFields();
    void assignCalcSlots();
    void notifyUpdateData();
    void notifyFieldRemoved(Field* field);
    void checkRequired();
    void discardEdit();
    // Stores the edit; false when the row was changed by another program since the page read
    // it and the user chose to take its row (the edit ends) or to go back to the edit.
    bool writeRecord();
    void requireNamedReferences() const;
    // The writes of an edit or a new row. Each changed column is written only where it still
    // holds `basis` (the values the page read): otherwise nothing is written, and the row as
    // another program left it is returned.
    std::optional<Row> writeTableRecord(const Row& basis, Row& fresh, qint64& key);
    std::optional<Row> writeQueryRecord(const Row& basis, Row& fresh, qint64& key);
    // Deletes the row the page shows as `rec`; false when another program changed it meanwhile
    // and the user chose not to delete it.
    bool deleteFromDatabase(const Buffer& rec);

    // Rows changed by another program (DataSetConflict.cpp).
    static bool sameValue(const QVariant& a, const QVariant& b);
    // The column of its table that the field's value is written to.
    QString storedColumnOf(const Field& f) const;
    // Whether the field shows its write target's column itself (not a value worked out of it),
    // so that a store can compare the column with what the page read.
    bool showsStoredColumn(const Field& f) const;
    // The condition a store or a delete adds to its WHERE so that it touches the row only while
    // the fields' stored columns hold what the page read (`basis`): " AND column IS ?" a field,
    // their values appended to `values`.
    QString unchangedWhere(const std::vector<const Field*>& fields, const Row& basis, QVariantList& values) const;
    // The row of the source with the key of `b`, as the page would read it now; none when the
    // source does not select it.
    std::optional<Row> sourceRow(const Buffer& b);
    // The row as another program left it, after a write by `where` (the key of the row in
    // `table`) found it changed: the source's row, or `b` with the `compared` fields' columns
    // read from the table when the source no longer selects it. None when the table no longer
    // holds the row.
    std::optional<Row> rowLeftByOthers(const Buffer& b, const QString& table, const QString& where,
                                       const QVariantList& keyValues, const std::vector<const Field*>& compared);
    // Asks what to do with a row found changed; the fields are the ones the store compared,
    // `mine` what the user has (the edit, or the row shown for a delete).
    EditConflictAnswer askConflict(const std::vector<const Field*>& fields, const Row& basis, const Row& theirs,
                                   const Row& mine, bool deleting);
    // Asks about a row found changed and does what the user chose, alike for a store and a
    // delete: true when the write is to be tried again against `theirs`, which becomes the
    // basis; false when the user took the stored row (shown now) or went back to editing.
    bool settleConflict(const std::vector<const Field*>& fields, Row& basis, const Row& theirs, const Row& mine,
                        bool deleting);
    // Shows the row as stored now in place of the current one.
    void showStoredRow(const Row& row);
    // The data fields a pending edit changed, in field order.
    std::vector<const Field*> changedFields() const;
    int findIndex(const std::vector<Field*>& fields, const QVariantList& values, int options);
    QString primaryTable() const;
    QVariant bufferColumn(const Buffer& b, const QString& column) const;
    std::optional<Row> refetchByTargets(const Buffer& b);
    void placePostedRow(qint64 key, Row row);

    QString name_;
    Connection* conn_ = nullptr;
    Kind kind_ = Kind::Query;
    QString table_, sql_, order_, filter_, updateTable_, keyField_;
    QMap<QString, QVariant> params_;
    std::function<bool(DataSet&)> predicate_;
    KeyOrder keyOrder_;
    bool filtered_ = false;

    std::vector<std::unique_ptr<Field>> fields_;
    std::vector<ColumnInfo> columns_;
    int calcCount_ = 0;

    DataSetState state_ = DataSetState::Inactive;
    bool pendingRead_ = false;
    bool pendingFailureLeavesClosed_ = false;
    bool windowed_ = false;
    int keyColumn_ = -1;  // result column of the key in query windows
    std::vector<qint64> keys_;
    std::vector<Row> rows_;  // whole mode
    RecordCache cache_;
    QHash<qint64, Row> pinned_;  // posted rows the source no longer selects
    qint64 nextSynthetic_ = 0;
    int windowSize_ = 64, cachedWindows_ = 50;

    int pos_ = -1;
    bool eof_ = true, bof_ = true;
    Buffer cur_, edit_, old_;
    Buffer* active_ = &cur_;
    bool modified_ = false;
    bool newRowHeld_ = false;
    int insertAt_ = 0;

    int disabled_ = 0;
    bool pendingChange_ = false;
    std::vector<DataSetObserver*> observers_;

    mutable QHash<QString, QHash<QString, QVariant>> lookupCache_;
    struct TableKey {
        QStringList columns;  // primary key columns
        bool rowidAlias = false;  // a single INTEGER PRIMARY KEY
    };
    const TableKey& tableKey(const QString& table) const;
    mutable QHash<QString, TableKey> pkCache_;
    std::unique_ptr<Statement> fetchStmt_;
    std::unique_ptr<Statement> preparedFetch_;  // made by readColumns, taken by the load after it
    bool defaultFields_ = false;
};

}  // namespace velm::db
