/*
 * Carries a dataset from its source settings through opening to browsing. open(), or the first
 * read after openOnFirstUse(), runs readSource: it reads the columns, makes or keeps the default
 * fields, binds each field to its result column and write target, loads the keys and makes the
 * first record current. Setters of the source, order and filter close or reload the dataset so its
 * records match them, posting a pending edit first. Observers hear of each change through
 * notify(), which collapses into one dataset notice while controls are disabled. The dataset
 * registers with its connection as a statement owner, so its prepared statements are let go before
 * the connection closes.
 */
#include "DataSet.h"
#include <algorithm>
#include <limits>

namespace velm::db {

namespace {

// Guesses a field type from a column's declared type by substring tests. The order of the tests
// decides ties: "TIMESTAMP" becomes DateTime before any INT test, "AUTOINCREMENT" becomes AutoInc
// before Integer, and a bare "CLOB" becomes Memo while "NCLOB" falls through to Text. `size` gets
// the first number in parentheses ("VARCHAR(50)" gives 50, "DECIMAL(10,2)" gives 10) and stays 0
// when there is none or it is not a number.
FieldType typeFromDeclaration(const QString& decl, int& size) {
    const QString d = decl.toUpper();
    size = 0;
    const int open = d.indexOf(QLatin1Char('('));
    if (open >= 0) size = d.mid(open + 1, d.indexOf(QLatin1Char(')'), open) - open - 1).section(QLatin1Char(','), 0, 0).trimmed().toInt();
    // An empty declaration (an expression column) has no type to guess from; size is already 0
    // here.
    if (d.isEmpty()) return FieldType::Unknown;
    if (d.contains(QLatin1String("BOOL")) || d.startsWith(QLatin1String("BIT")) || d.contains(QLatin1String("YESNO")))
        return FieldType::Boolean;
    if (d.contains(QLatin1String("DATE")) || d.contains(QLatin1String("TIME"))) return FieldType::DateTime;
    if (d.contains(QLatin1String("MONEY")) || d.contains(QLatin1String("CURRENCY"))) return FieldType::Currency;
    if (d.contains(QLatin1String("MEMO")) || d.contains(QLatin1String("LONGTEXT")) || d == QLatin1String("CLOB"))
        return FieldType::Memo;
    if (d.contains(QLatin1String("COUNTER")) || d.contains(QLatin1String("AUTOINC"))) return FieldType::AutoInc;
    if (d.contains(QLatin1String("INT")) || d == QLatin1String("BYTE")) return FieldType::Integer;
    if (d.contains(QLatin1String("CHAR")) || d.contains(QLatin1String("TEXT")) || d.contains(QLatin1String("CLOB")))
        return FieldType::Text;
    if (d.contains(QLatin1String("BLOB")) || d.contains(QLatin1String("BINARY"))) return FieldType::Blob;
    if (d.contains(QLatin1String("REAL")) || d.contains(QLatin1String("FLOA")) || d.contains(QLatin1String("DOUB"))
        || d.contains(QLatin1String("NUM")) || d.contains(QLatin1String("DEC")))
        return FieldType::Float;
    return FieldType::Unknown;
}

}  // namespace

// The cache gets the default window sizes at once, so a dataset that never calls setWindowSize
// still fetches in windows.
DataSet::DataSet(Connection* connection, const QString& name) : name_(name), conn_(connection) {
    cache_.configure(windowSize_, cachedWindows_);
    // Registering makes the connection call connectionClosing before it closes, so this dataset's
    // statements never keep the file held.
    if (conn_) conn_->addStatementOwner(this);
}

DataSet::~DataSet() {
    // A copy is walked because an observer may remove itself while it is told.
    const auto observers = observers_;
    for (auto* o : observers) o->dataSetDestroyed(*this);
    // conn_ is already null here when the connection was destroyed first, so a dead connection is
    // never called.
    if (conn_) conn_->removeStatementOwner(this);
}

void DataSet::setConnection(Connection* c) {
    // Closing first lets the statements prepared on the old connection go while it is still there.
    close();
    if (c != conn_) {
        if (conn_) conn_->removeStatementOwner(this);
        conn_ = c;
        if (conn_) conn_->addStatementOwner(this);
    }
    // Cached table keys describe the old database's tables, so they are dropped even when the
    // connection is the same.
    pkCache_.clear();
}

void DataSet::connectionClosing(Connection&) {
    try {
        // close() runs beforeClose, which may refuse with SilentAbort and leave the dataset
        // active.
        close();
        // A handler that refused the close keeps nothing open: the rows it would show are gone.
        if (isActive()) closeNow();
    } catch (...) {
        // A handler of the close failed; the statements go all the same.
        state_ = DataSetState::Inactive;
    }
    // The statements must be finalized whatever happened above, or the engine could not close the
    // file.
    fetchStmt_.reset();
    preparedFetch_.reset();
}

void DataSet::connectionDestroyed(Connection&) {
    // No close events are run here: the connection object is going away, so only the statements
    // and the pointer to it are dropped.
    fetchStmt_.reset();
    preparedFetch_.reset();
    conn_ = nullptr;
}

void DataSet::setTableName(const QString& table) {
    close();
    kind_ = Kind::Table;
    table_ = table;
    // A key order belongs to one source and is dropped with it.
    keyOrder_ = nullptr;
}

void DataSet::setSql(const QString& sql) {
    close();
    kind_ = Kind::Query;
    sql_ = sql;
    keyOrder_ = nullptr;
}

void DataSet::applyingChange() {
    // A new order or filter re-reads the records: a pending edit is posted first, and a
    // refused post leaves everything as it was.
    if (isActive() && !checkBrowseMode()) abortSilently();
}

void DataSet::setIndexFieldNames(const QString& order) {
    if (order == order_) return;
    readIfPending();  // the names are checked against its columns
    applyingChange();
    const QString previous = order_;
    // orderClause() reads order_, so the new value is stored before the check and put back when
    // the check throws.
    order_ = order;
    // A closed dataset only keeps the order; it is applied at the next open.
    if (!isActive()) return;
    try {
        orderClause();  // refuse unknown names before touching the records
    } catch (...) {
        order_ = previous;
        throw;
    }
    reload();
}

void DataSet::setFilter(const QString& condition) {
    if (condition == filter_) return;
    // While no filter applies, a new condition changes no record, so no read or post is needed.
    if (filtered_) readIfPending();
    if (filtered_) applyingChange();
    filter_ = condition;
    if (isActive() && filtered_) reload();
}

// Predicates cannot be compared, so every call re-reads an active, filtered dataset.
void DataSet::setFilterPredicate(std::function<bool(DataSet&)> predicate) {
    if (filtered_) readIfPending();
    if (filtered_) applyingChange();
    predicate_ = std::move(predicate);
    if (isActive() && filtered_) reload();
}

void DataSet::setFiltered(bool on) {
    if (on == filtered_) return;
    readIfPending();
    applyingChange();
    filtered_ = on;
    if (isActive()) reload();
}

void DataSet::setWindowSize(int rows, int cachedWindows) {
    // Sizes below 1 become 1: setWindowSize(0, 0) gives windows of one row with one window cached.
    windowSize_ = std::max(1, rows);
    cachedWindows_ = std::max(1, cachedWindows);
    cache_.configure(windowSize_, cachedWindows_);
    // The prepared fetch statements are dropped so the next fetch prepares anew under the new
    // sizes; the records already loaded are not re-read.
    fetchStmt_.reset();
    preparedFetch_.reset();
}

// ---------------------------------------------------------------- fields

Field* DataSet::addField(std::unique_ptr<Field> field) {
    // The pending read comes first, so the default fields exist before the duplicate check below.
    readIfPending();
    if (isEditing()) throw DbError("fields cannot be added while a record is being edited");
    // Names are compared without case, so "id" clashes with a field "ID".
    if (findField(field->fieldName()))
        throw FieldError(QStringLiteral("Поле '%1' уже существует").arg(field->fieldName()), field->fieldName());
    Field* f = field.get();
    f->ds_ = this;
    fields_.push_back(std::move(field));
    if (isActive()) {
        // Binding again renumbers the calculated slots and gives the new field its column (-1 when
        // the result has none), and computeCalc resizes the current record's calculated values to
        // the new count.
        bindFields();
        deriveWriteTargets();
        computeCalc(cur_);
        notify(Notify::DataSet);
    }
    return f;
}

Field* DataSet::addField(const QString& name, FieldType type, int size, FieldKind kind) {
    return addField(std::make_unique<Field>(name, type, size, kind));
}

void DataSet::removeField(Field* field) {
    readIfPending();
    if (isEditing()) throw DbError("fields cannot be removed while a record is being edited");
    auto it = std::find_if(fields_.begin(), fields_.end(), [&](const auto& p) { return p.get() == field; });
    if (it == fields_.end()) return;
    // Observers hear of the removal before erase() destroys the field they may still hold.
    notifyFieldRemoved(field);
    fields_.erase(it);
    // The slots are renumbered because the calculated values are stored by slot.
    assignCalcSlots();
    if (isActive()) {
        computeCalc(cur_);
        notify(Notify::DataSet);
    }
}

bool DataSet::removeField(const QString& name) {
    Field* f = findField(name);
    if (f) removeField(f);
    return f != nullptr;
}

Field* DataSet::findField(const QString& name) const {
    // The first field whose name matches without case wins.
    readIfPending();
    for (const auto& f : fields_)
        if (f->fieldName().compare(name, Qt::CaseInsensitive) == 0) return f.get();
    return nullptr;
}

Field& DataSet::field(const QString& name) const {
    Field* f = findField(name);
    if (!f) throw FieldError(QStringLiteral("%1: поле '%2' не найдено").arg(name_, name), name);
    return *f;
}

QStringList DataSet::columnNames() const {
    readIfPending();
    QStringList names;
    for (const auto& c : columns_) names << c.name;
    return names;
}

// No pending read is done here: callers run after the columns are read.
int DataSet::columnIndex(const QString& name) const {
    for (size_t i = 0; i < columns_.size(); ++i)
        if (columns_[i].name.compare(name, Qt::CaseInsensitive) == 0) return int(i);
    return -1;
}

void DataSet::assignCalcSlots() {
    calcCount_ = 0;
    // Calculated fields are numbered 0, 1, … in field order, the others get -1: the kinds Data,
    // Calculated, Data, Calculated give -1, 0, -1, 1 and calcCount_ 2.
    for (auto& f : fields_) f->calcSlot_ = f->kind() == FieldKind::Calculated ? calcCount_++ : -1;
}

void DataSet::syncDefaultFields() {
    // Declared data fields make the field list; declared calculated or lookup fields alone
    // still get a field for every column.
    const bool declaredData = std::any_of(fields_.begin(), fields_.end(), [](const auto& f) { return f->persistent_ && f->isData(); });
    // Once default fields have been made, each later open keeps syncing them even when a
    // persistent data field has been added since.
    if (declaredData && !defaultFields_) return;
    defaultFields_ = true;
    // Drop default fields whose column is gone, add the new columns, keep the rest (and their
    // presentation) in result order.
    std::vector<std::unique_ptr<Field>> kept;
    // Persistent fields are always kept; a default field stays only while the result still has its
    // column.
    for (auto& f : fields_)
        if (f->persistent_ || columnIndex(f->columnName()) >= 0) kept.push_back(std::move(f));
        else notifyFieldRemoved(f.get());
    fields_ = std::move(kept);
    // New columns are appended after the kept fields, in result order, with their type and size
    // guessed from the declaration.
    for (const auto& c : columns_) {
        if (findField(c.name)) continue;
        int size = 0;
        const FieldType t = typeFromDeclaration(c.declType, size);
        auto f = std::make_unique<Field>(c.name, t, size);
        f->ds_ = this;
        f->persistent_ = false;
        fields_.push_back(std::move(f));
    }
}

void DataSet::bindFields() {
    assignCalcSlots();
    for (auto& f : fields_) {
        f->column_ = -1;
        if (!f->isData()) continue;
        // A data field whose column is missing keeps -1 here; readSource then refuses the open
        // with a FieldError.
        f->column_ = columnIndex(f->columnName());
        if (f->column_ < 0) continue;
        const ColumnInfo& c = columns_[size_t(f->column_)];
        f->originTable_ = c.originTable;
        f->originColumn_ = c.originColumn;
        // Default fields guessed as Integer are looked at again so that a table's rowid alias can
        // become AutoInc; a type a field was given is never changed.
        if (f->dataType() == FieldType::Unknown || (!f->persistent_ && f->dataType() == FieldType::Integer)) {
            int size = 0;
            FieldType t = typeFromDeclaration(c.declType, size);
            // A table's own INTEGER PRIMARY KEY is its autonumber.
            if (t == FieldType::Integer && !c.originTable.isEmpty()) {
                const TableKey& key = tableKey(c.originTable);
                // rowidAlias is set only for a key of exactly one column, so columns[0] is the
                // whole key.
                if (key.rowidAlias && key.columns[0].compare(c.originColumn, Qt::CaseInsensitive) == 0) t = FieldType::AutoInc;
            }
            f->setDataType(t);
            if (f->size() == 0) f->setSize(size);
        }
    }
}

const DataSet::TableKey& DataSet::tableKey(const QString& table) const {
    // Table names are cached in lower case, so "Parcel" and "parcel" share one entry.
    const QString k = table.toLower();
    auto it = pkCache_.find(k);
    if (it != pkCache_.end()) return *it;
    TableKey key;
    QList<QPair<int, QString>> pk;
    QString type;
    Statement st = conn_->prepare(QStringLiteral("SELECT name, type, pk FROM pragma_table_info(?1)"));
    st.bind(1, table);
    // The pk column of table_info is the column's 1-based place in the primary key and 0 for a
    // column outside it.
    while (st.step())
        if (st.int64(2) > 0) {
            pk.append({int(st.int64(2)), st.text(0)});
            type = st.text(1);
        }
    // Sorting by that place gives the key columns in key order, e.g. (2,"B"), (1,"A") gives A, B.
    std::sort(pk.begin(), pk.end());
    for (const auto& p : pk) key.columns << p.second;
    // Only a key of one column declared exactly INTEGER (in any case) counts: "INT" or "BIGINT"
    // does not. A table with no key, or one not found, is cached with no columns.
    key.rowidAlias = pk.size() == 1 && type.compare(QLatin1String("INTEGER"), Qt::CaseInsensitive) == 0;
    return *pkCache_.insert(k, key);
}

void DataSet::deriveWriteTargets() {
    for (auto& f : fields_) {
        f->autoTarget_ = WriteTarget();
        // Only query results are written back through targets found here; fields of a table
        // dataset and fields that show no table column get none.
        if (kind_ != Kind::Query || !f->isData() || f->originTable_.isEmpty()) continue;
        const TableKey& key = tableKey(f->originTable_);
        if (key.columns.isEmpty()) continue;
        WriteTarget t{f->originTable_, f->originColumn_, key.columns, {}};
        // For each key column the first result column showing it is taken; a key column the result
        // does not show adds no name, and isValid() then judges the target.
        for (const QString& kc : key.columns) {
            for (const auto& c : columns_)
                if (c.originTable.compare(f->originTable_, Qt::CaseInsensitive) == 0
                    && c.originColumn.compare(kc, Qt::CaseInsensitive) == 0) {
                    t.keyFields << c.name;
                    break;
                }
        }
        if (t.isValid()) f->autoTarget_ = t;
    }
}

// ---------------------------------------------------------------- open and close

void DataSet::requireSource() const {
    // Both checks run before any event, so a dataset without a source throws before beforeOpen
    // runs.
    if (!conn_ || !conn_->isOpen()) throw DbError((name_ + QStringLiteral(": нет соединения с базой данных")).toStdString());
    if ((kind_ == Kind::Table && table_.isEmpty()) || (kind_ == Kind::Query && sql_.trimmed().isEmpty()))
        throw DbError((name_ + QStringLiteral(": не задан текст запроса")).toStdString());
}

void DataSet::open() {
    if (isActive()) return;
    requireSource();
    // A refusal by beforeOpen leaves the dataset closed, without an error.
    if (!guarded([&] { beforeOpen(*this); })) return;
    readSource();
    notify(Notify::Active);
    afterOpen(*this);
    // An empty result has no current record, so no scroll event is sent.
    if (!isEmpty()) guarded([&] { afterScroll(*this); });
}

void DataSet::openOnFirstUse(bool failureLeavesClosed) {
    if (isActive()) return;
    requireSource();
    pendingRead_ = true;
    pendingFailureLeavesClosed_ = failureLeavesClosed;
    pos_ = -1;
    bof_ = eof_ = true;
    // Browse makes isActive() true at once although nothing is read; pos_ -1 means no current
    // record yet.
    state_ = DataSetState::Browse;
    // Watchers hear of it as of any open; the first of them to ask for a record reads it.
    notify(Notify::Active);
}

void DataSet::readNow() {
    // The flag is cleared first, so the accessors readSource calls do not start this read again.
    pendingRead_ = false;
    // The dataset counts as closed until the read succeeds, so a failure leaves it closed.
    state_ = DataSetState::Inactive;
    try {
        requireSource();
        if (!guarded([&] { beforeOpen(*this); })) {
            // Watchers were told of the open; they are told again that it is closed now.
            notify(Notify::Active);
            return;
        }
        readSource();
    } catch (...) {
        notify(Notify::Active);
        if (pendingFailureLeavesClosed_) return;
        throw;
    }
    // Its watchers already know it open; what they ask for now is what they see.
    afterOpen(*this);
    if (!isEmpty()) guarded([&] { afterScroll(*this); });
}

void DataSet::readSource() {
    try {
        readColumns();
        syncDefaultFields();
        bindFields();
        // A persistent data field with no column in the result stops the open here.
        for (const auto& f : fields_)
            if (f->isData() && f->column_ < 0)
                throw FieldError(QStringLiteral("%1: поле '%2' не найдено").arg(name_, f->fieldName()), f->fieldName());
        deriveWriteTargets();
        load();
    } catch (...) {
        // A failed read leaves no keys, rows or statements behind, so a closed dataset holds
        // nothing from it.
        keys_.clear();
        rows_.clear();
        fetchStmt_.reset();
        preparedFetch_.reset();
        throw;
    }
    state_ = DataSetState::Browse;
    // The first record becomes current; eof is true only when there is none.
    pos_ = keys_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = keys_.empty();
    modified_ = false;
    loadCurrent();
}

void DataSet::close() {
    if (!isActive()) return;
    // The deferred open sent no open events, so beforeClose and afterClose are not run either.
    if (pendingRead_) {
        // Nothing was read and its open's events were never sent: there is nothing to let go.
        pendingRead_ = false;
        state_ = DataSetState::Inactive;
        notify(Notify::Active);
        return;
    }
    // A refusal by beforeClose keeps the dataset open.
    if (!guarded([&] { beforeClose(*this); })) return;
    closeNow();
}

void DataSet::closeNow() {
    state_ = DataSetState::Inactive;
    keys_.clear();
    // shrink_to_fit gives back the memory of a large key list, not only its size.
    keys_.shrink_to_fit();
    rows_.clear();
    rows_.shrink_to_fit();
    cache_.clear();
    fetchStmt_.reset();
    preparedFetch_.reset();
    pinned_.clear();
    lookupCache_.clear();
    pos_ = -1;
    bof_ = eof_ = true;
    cur_ = edit_ = old_ = Buffer();
    // The active buffer goes back to the current one, out of any peek.
    active_ = &cur_;
    modified_ = false;
    notify(Notify::Active);
    afterClose(*this);
}

void DataSet::reload() {
    // The edit is dropped without being posted: callers that keep it post it first through
    // checkBrowseMode().
    if (isEditing()) discardEdit();
    load();
    pos_ = keys_.empty() ? -1 : 0;
    bof_ = true;
    eof_ = keys_.empty();
    loadCurrent();
    notify(Notify::DataSet);
    if (!isEmpty()) guarded([&] { afterScroll(*this); });
}

void DataSet::requery() {
    if (!isActive()) {
        open();
        return;
    }
    // A deferred read is still to come and will read the source as it is then.
    if (pendingRead_) return;  // its first read will be of the source as it is then
    if (!checkBrowseMode()) return;
    reload();
}

void DataSet::requireActive() const {
    // A pending read runs here, and one that fails leaving the dataset closed makes this throw.
    readIfPending();
    if (!isActive()) throw DbError((name_ + QStringLiteral(": набор данных закрыт")).toStdString());
}

// ---------------------------------------------------------------- navigation

bool DataSet::moveTo(int index, bool events) {
    requireActive();
    if (!checkBrowseMode()) return false;
    if (events && !guarded([&] { beforeScroll(*this); })) return false;
    const int n = recordCount();
    const int old = pos_;
    // The index is clamped to the records: with 10 records, INT_MAX gives 9 and -5 gives 0; with
    // none it gives -1.
    pos_ = n == 0 ? -1 : std::clamp(index, 0, n - 1);
    // Both flags are cleared on any move to a record; first() and last() set the one they reach.
    bof_ = eof_ = n == 0;
    loadCurrent();
    // Observers get the signed distance, e.g. from 2 to 7 they get 5.
    if (pos_ != old) notify(Notify::Scroll, nullptr, pos_ - old);
    if (events) guarded([&] { afterScroll(*this); });
    return true;
}

bool DataSet::first() {
    const bool ok = moveTo(0);
    if (ok) bof_ = true;
    return ok;
}

bool DataSet::last() {
    // The count is taken after a pending insert was posted: moveTo clamps.
    const bool ok = moveTo(std::numeric_limits<int>::max());
    if (ok) eof_ = true;
    return ok;
}

int DataSet::moveBy(int distance) {
    requireActive();
    // A zero distance returns before any post or event.
    if (distance == 0) return 0;
    if (!checkBrowseMode()) return 0;
    const int n = recordCount();
    if (n == 0) {
        bof_ = eof_ = true;
        return 0;
    }
    if (!guarded([&] { beforeScroll(*this); })) return 0;
    // From 3 in 5 records a distance of 10 clamps to 4 with eof set and returns 1; at the last
    // record next() clamps to where it is, returns 0 and so returns false.
    int target = pos_ + distance;
    bof_ = eof_ = false;
    if (target > n - 1) {
        target = n - 1;
        eof_ = true;
    }
    if (target < 0) {
        target = 0;
        bof_ = true;
    }
    const int moved = target - pos_;
    pos_ = target;
    if (moved != 0) {
        loadCurrent();
        notify(Notify::Scroll, nullptr, moved);
    }
    // afterScroll runs even when the move was clamped to nothing.
    guarded([&] { afterScroll(*this); });
    return moved;
}

bool DataSet::next() { return moveBy(1) != 0; }
bool DataSet::prior() { return moveBy(-1) != 0; }

int DataSet::recNo() const {
    readIfPending();
    // active_ may be a peeked buffer, so a RecordPeek's record reports its own number.
    if (!isActive() || !active_ || active_->pos < 0) return 0;
    // A new record in insert is not yet one of the records, so it has number 0.
    if (state_ == DataSetState::Insert && active_ == &edit_) return 0;
    return active_->pos + 1;
}

bool DataSet::setRecNo(int recNo) {
    // A number out of range returns false without posting or moving.
    if (recNo < 1 || recNo > recordCount()) return false;
    return moveTo(recNo - 1);
}

DataSet::Bookmark DataSet::bookmark() const {
    readIfPending();
    // A bookmark is the record's key, so it still finds the record after a reload or a new order
    // while the key is in the list; -1 means no record.
    return (isActive() && pos_ >= 0 && pos_ < recordCount()) ? keys_[size_t(pos_)] : -1;
}

bool DataSet::bookmarkValid(Bookmark b) const {
    readIfPending();
    return std::find(keys_.begin(), keys_.end(), b) != keys_.end();
}

bool DataSet::gotoBookmark(Bookmark b) {
    requireActive();
    // The pending edit is posted before the search, since a post can change the key list.
    if (!checkBrowseMode()) return false;
    const auto it = std::find(keys_.begin(), keys_.end(), b);
    if (it == keys_.end()) return false;
    return moveTo(int(it - keys_.begin()));
}

// ---------------------------------------------------------------- observers

void DataSet::addObserver(DataSetObserver* o) {
    // A null or already added observer is ignored, so each is told once.
    if (o && std::find(observers_.begin(), observers_.end(), o) == observers_.end()) observers_.push_back(o);
}

void DataSet::removeObserver(DataSetObserver* o) {
    // Every entry of the observer is removed.
    observers_.erase(std::remove(observers_.begin(), observers_.end(), o), observers_.end());
}

void DataSet::enableControls() {
    if (disabled_ == 0) return;
    // Calls nest: only the enable that matches the first disable ends the suppression, and extra
    // enables are ignored.
    if (--disabled_ == 0 && pendingChange_) {
        pendingChange_ = false;
        // Every notice suppressed meanwhile (scroll, record, state) is replaced by this one
        // dataset notice.
        notify(Notify::DataSet);
    }
}

void DataSet::notify(Notify what, Field* field, int distance) {
    if (disabled_ > 0) {
        pendingChange_ = true;
        return;
    }
    const auto observers = observers_;
    for (auto* o : observers) {
        switch (what) {
        case Notify::Active: o->activeChanged(*this); break;
        case Notify::DataSet: o->dataSetChanged(*this); break;
        case Notify::Record: o->recordChanged(*this, field); break;
        case Notify::Scroll: o->scrolled(*this, distance); break;
        case Notify::State: o->stateChanged(*this); break;
        }
    }
}

void DataSet::notifyFieldRemoved(Field* field) {
    // Whoever holds the field must let go of it before it is destroyed, disabled controls or not.
    const auto observers = observers_;
    for (auto* o : observers) o->fieldRemoved(*this, field);
}

void DataSet::notifyUpdateData() {
    // While controls are disabled this notice is dropped, not kept for later.
    if (disabled_ > 0) return;
    const auto observers = observers_;
    for (auto* o : observers) o->updateData(*this);
}

void DataSet::setState(DataSetState s) {
    if (s == state_) return;
    state_ = s;
    // A held new row ends with the edit state.
    if (s != DataSetState::Edit) newRowHeld_ = false;
    notify(Notify::State);
}

// ---------------------------------------------------------------- record peek

struct DataSet::RecordPeek::Saved {
    Buffer buf;
    Buffer* previous = nullptr;
};

DataSet::RecordPeek::RecordPeek(DataSet& ds, int recNo) : ds_(ds) {
    // An invalid peek touches nothing, and its destructor restores nothing.
    if (!ds.isActive() || recNo < 1 || recNo > ds.recordCount()) return;
    saved_ = std::make_unique<Saved>();
    saved_->previous = ds.active_;
    // The record in edit is read from the edit buffer, so the peek shows the user's unsaved
    // values.
    if (ds.state_ == DataSetState::Edit && recNo - 1 == ds.pos_) {
        ds.active_ = &ds.edit_;
    } else {
        saved_->buf.cols = ds.rowAt(recNo - 1);
        // The row is padded with nulls to the column count, since a row of a key the source did
        // not select may be empty.
        saved_->buf.cols.resize(ds.columns_.size());
        saved_->buf.pos = recNo - 1;
        ds.computeCalc(saved_->buf);
        // The buffer lives on the heap in saved_, so active_ stays valid as long as the peek does.
        ds.active_ = &saved_->buf;
    }
    valid_ = true;
}

DataSet::RecordPeek::~RecordPeek() {
    // The active buffer before the peek is put back, so peeks that nest must end in the reverse
    // order.
    if (valid_) ds_.active_ = saved_->previous;
}

}  // namespace velm::db
