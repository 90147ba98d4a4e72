/*
 * Writes one text value into a column across every record of a dataset, storing the posts in
 * batches of transactions on the dataset's connection. A Batch begins a transaction when it is
 * made and rolls back one still open when it goes, so a run that leaves by an exception never
 * leaves a transaction open. Before each edit, the values of the fields the run writes are
 * captured; an edit that leaves them equal is cancelled, not posted. Validator refusals, the
 * user's decline and other errors are told apart by exception type and reported in the result.
 */
#include "GroupModification.h"
#include "platform/db/DbErrorText.h"
#include "TavField.h"
#include "platform/db/Connection.h"

namespace velm::grid {

namespace {
// The batch transaction on the dataset's connection; without a connection there is nothing to batch.
class Batch {
public:
    // Begins at once, so the first record posted already falls into a transaction; without a
    // connection begin does nothing and open_ stays false.
    explicit Batch(db::Connection* c) : c_(c) { begin(); }
    ~Batch() {
        // A destructor must not throw, so a failing rollback is swallowed here.
        if (open_) try { c_->rollback(); } catch (...) {}
    }
    void begin() {
        if (c_) c_->begin(), open_ = true;
    }
    void commit() {
        // If commit raises, open_ is not cleared and the destructor rolls the batch back.
        if (open_) c_->commit();
        open_ = false;
    }
    void rollback() {
        if (open_) c_->rollback();
        open_ = false;
    }
private:
    db::Connection* c_;
    bool open_ = false;
};

// The fields a run writes in a record: the chosen column's, its key's, the address code.
std::vector<GridField*> writtenFields(const GroupModifyJob& job) {
    std::vector<GridField*> fields;
    // A target field takes the place of the column, so only it is compared.
    if (job.targetField) return {job.targetField};
    GridField* f = job.column->Field.Field;
    if (f) fields.push_back(f);
    if (job.keyField) fields.push_back(job.keyField);
    // For a lookup column, the own dataset's key field is compared too, so a record whose shown
    // name stays but whose key changes still counts as changed.
    if (f && f->fieldKind() == fkLookup && job.dataSet)
        if (GridField* key = job.dataSet->findField(f->keyFields())) fields.push_back(key);
    return fields;
}

bool sameValue(const QVariant& a, const QVariant& b) {
    // Two nulls are equal; a null and a non-null never are.
    if (a.isNull() || b.isNull()) return a.isNull() == b.isNull();
    bool na = false, nb = false;
    // Values that both read as numbers compare as numbers, so 1 and "1.0" match; anything else
    // compares by text.
    const double x = a.toDouble(&na), y = b.toDouble(&nb);
    if (na && nb) return x == y;
    return a.toString() == b.toString();
}

std::vector<QVariant> valuesOf(const std::vector<GridField*>& fields) {
    std::vector<QVariant> values;
    for (const GridField* f : fields) values.push_back(f->value());
    return values;
}

bool sameValues(const std::vector<QVariant>& a, const std::vector<QVariant>& b) {
    // Both vectors come from valuesOf over the same field list, so they have the same length.
    for (size_t i = 0; i < a.size(); ++i)
        if (!sameValue(a[i], b[i])) return false;
    return true;
}

void setValue(const GroupModifyJob& job) {
    if (GridField* target = job.targetField) {
        // An empty text clears the target only when it is not null already, so a record that holds
        // nothing is not touched.
        if (job.value.isEmpty()) {
            if (!target->isNull()) target->clear();
        } else if (target->text() != job.value) {
            target->setText(job.value);
        }
        return;
    }
    TTavField& f = job.column->Field;
    // With a key field, the text and the key are always written; the comparison afterwards decides
    // whether the record is posted.
    if (job.keyField) {
        f.SetText(job.value);
        job.keyField->setValue(job.keyValue);
    } else if (job.value.isEmpty()) {
        // A column without a bound field is always cleared, since there is no value to test for
        // null.
        if (f.Field ? !f.Field->isNull() : true) f.Clear();
    } else if (f.GetText() != job.value) {
        f.SetText(job.value);
    }
}
}  // namespace

GroupModifyResult RunGroupModification(const GroupModifyJob& job) {
    GroupModifyResult result;
    GridDataSet* ds = job.dataSet;
    Batch batch(ds->connection());
    int inBatch = 0;
    const std::vector<GridField*> written = writtenFields(job);
    try {
        ds->first();
        while (!ds->eof() && ds->recordCount() > 0 && !(job.stopRequested && job.stopRequested())) {
            const std::vector<QVariant> before = valuesOf(written);
            ds->edit();
            try {
                setValue(job);
                // The record is compared after writing, not the text before it, because setText
                // may store a typed value in another form.
                if (sameValues(before, valuesOf(written))) {
                    // Nothing of the record changes: nothing to store, ask or count.
                    ds->cancel();
                    // Progress is the record number less one, reported before next moves on, the
                    // same as for a posted record.
                    if (job.progress) job.progress(ds->recNo() - 1);
                    ds->next();
                    continue;
                }
                ds->post();
                ++result.changed;
                // With batchSize 100, the 100th post commits the transaction and opens a new one,
                // and inBatch starts again from 0.
                if (++inBatch == job.batchSize) {
                    batch.commit();
                    batch.begin();
                    inBatch = 0;
                }
            } catch (const SilentAbort&) {
                ds->cancel();
                result.reopen = true;
                // A silent refusal is either a validator that told the user, or the check that
                // asked about the whole change; declined tells the two apart.
                if (job.declined && job.declined()) {
                    // The user declined the change itself: none of it is kept.
                    batch.rollback();
                    // Only posts since the last commit are undone, so changed keeps the records
                    // already committed.
                    result.changed -= inBatch;
                    result.declined = true;
                    break;
                }
                // A validator refused this record and told the user: it stays as it was.
                ++result.refused;
            } catch (const std::exception& e) {
                // Any other error stops the run; the commit after the loop keeps the posts made
                // before this record.
                ds->cancel();
                result.reopen = true;
                result.stoppedByError = true;
                result.error = db::UserErrorText(e);
                break;
            }
            if (job.progress) job.progress(ds->recNo() - 1);
            ds->next();
        }
        // Commits the last partial batch; after a decline the batch is already closed and this
        // does nothing.
        batch.commit();
    } catch (const std::exception& e) {
        // Reached when moving, editing or committing raises outside the record's own handler: an
        // open edit is cancelled before the rollback.
        if (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert) ds->cancel();
        batch.rollback();
        // The records of the undone batch no longer count as changed.
        result.changed -= inBatch;
        result.rolledBack = true;
        result.stoppedByError = true;
        result.error = db::UserErrorText(e);
    }
    return result;
}

}  // namespace velm::grid
