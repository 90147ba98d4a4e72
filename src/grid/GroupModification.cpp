#include "GroupModification.h"
#include "platform/db/DbErrorText.h"
#include "TavField.h"
#include "platform/db/Connection.h"

namespace velm::grid {

namespace {
// The batch transaction on the dataset's connection; without a connection there is nothing to batch.
class Batch {
public:
    explicit Batch(db::Connection* c) : c_(c) { begin(); }
    ~Batch() {
        if (open_) try { c_->rollback(); } catch (...) {}
    }
    void begin() {
        if (c_) c_->begin(), open_ = true;
    }
    void commit() {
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

void setValue(const GroupModifyJob& job) {
    if (GridField* target = job.targetField) {
        if (job.value.isEmpty()) {
            if (!target->isNull()) target->clear();
        } else if (target->text() != job.value) {
            target->setText(job.value);
        }
        return;
    }
    TTavField& f = job.column->Field;
    if (job.keyField) {
        f.SetText(job.value);
        job.keyField->setValue(job.keyValue);
    } else if (job.value.isEmpty()) {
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
    try {
        ds->first();
        while (!ds->eof() && ds->recordCount() > 0 && !(job.stopRequested && job.stopRequested())) {
            ds->edit();
            try {
                setValue(job);
                ds->post();
                ++result.changed;
                if (++inBatch == job.batchSize) {
                    batch.commit();
                    batch.begin();
                    inBatch = 0;
                }
            } catch (const SilentAbort&) {
                // A validator refused this record and told the user: it stays as it was.
                ds->cancel();
                ++result.refused;
                result.reopen = true;
            } catch (const std::exception& e) {
                ds->cancel();
                result.reopen = true;
                result.stoppedByError = true;
                result.error = db::UserErrorText(e);
                break;
            }
            if (job.progress) job.progress(ds->recNo() - 1);
            ds->next();
        }
        batch.commit();
    } catch (const std::exception& e) {
        if (ds->state() == DataSetState::Edit || ds->state() == DataSetState::Insert) ds->cancel();
        batch.rollback();
        result.changed -= inBatch;
        result.rolledBack = true;
        result.stoppedByError = true;
        result.error = db::UserErrorText(e);
    }
    return result;
}

}  // namespace velm::grid
