/*
 * Keeps the modelling of one selected subgroup. Selecting a subgroup loads its factors, plot
 * values and stored value definition; run() then reads the analogs and refits everything. Edits
 * such as a factor's Modeling flag, an analog's exclusion or the chosen value definition are
 * written through change(). change() lets an injected InputChange approve or wrap the write, and
 * without one the write runs directly. Errors return as message text rather than exceptions,
 * except in Choose. state_.FactorArr and rows_.rows share their indexes.
 */
#include "ModellingSession.h"
#include "platform/db/DbErrorText.h"
#include "platform/db/Connection.h"

namespace velm::model3 {

ModellingSession::ModellingSession(db::Connection& c, ConditionProvider condition, FisherLookup fisher, WritePermission mayWrite,
                                   InputChange inputChange)
    : c_(c), condition_(std::move(condition)), fisher_(std::move(fisher)), mayWrite_(std::move(mayWrite)),
      inputChange_(std::move(inputChange)) {}

bool ModellingSession::change(bool changes, const std::function<void()>& what) {
    // Without a handler the write always runs and counts as stored. With one, the handler's result
    // decides, and `changes` tells it whether a stored value would change.
    if (!inputChange_) {
        what();
        return true;
    }
    return inputChange_(changes, what);
}

QString ModellingSession::SelectSubgroup(std::optional<qint64> groupId) {
    groupId_ = groupId;
    // Everything is cleared first, so a failed load leaves an empty session with outcome NoSample.
    rows_ = {};
    plots_ = {};
    analogs_ = {};
    where_.clear();
    state_ = ModelState();
    outcome_ = RunOutcome::NoSample;
    storedAspCode_.reset();
    hasRow_ = false;
    if (!groupId) return QString();
    QString error;
    try {
        where_ = condition_(*groupId);
        rows_ = LoadGroupFactors(c_, *groupId);
        state_.FactorArr = rows_.factors;
        if (!state_.FactorArr.empty()) {
            plots_ = ListSubgroupParcels(c_, state_.FactorArr, where_);
            AccumulateGroupValues(state_.FactorArr, plots_.values);
        }
        // hasRow_ gates every model store: without a Parcels3St row, Choose does nothing.
        hasRow_ = c_.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels3St WHERE GroupID = ?1"), {*groupId}).toInt() > 0;
        storedAspCode_ = StoredAspCode(c_, *groupId);
    } catch (const ModelError& e) {
        // A load failure returns before run(), so nothing is fitted.
        return e.message();
    } catch (const std::exception& e) {
        return db::UserErrorText(e);
    }
    // The fit error is kept and returned after the stored model has been replaced.
    error = run();
    // A stored model is replaced by the one just fitted from the current analogs (not while the
    // project is only being read).
    if (mayWrite() && hasRow_ && storedAspCode_ && *storedAspCode_ >= 1 && *storedAspCode_ <= 3) Choose(static_cast<AspCode>(*storedAspCode_));
    return error;
}

QString ModellingSession::run() {
    outcome_ = RunOutcome::NoSample;
    // Without a subgroup, a condition or factors, nothing is fitted and no error is reported.
    if (!groupId_ || where_.isEmpty() || state_.FactorArr.empty()) return QString();
    try {
        analogs_ = ReadSubgroupAnalogs(c_, state_.FactorArr, where_);
        outcome_ = RunModelling(state_, analogs_.rows, fisher_);
    } catch (const ModelError& e) {
        return e.message();
    } catch (const std::exception& e) {
        return db::UserErrorText(e);
    } catch (...) {
        // Any other throw, such as an arithmetic fault, becomes the generic run message.
        return kModellingRunError;
    }
    return QString();
}

QString ModellingSession::SetFactorModeling(int index, bool modeling) {
    // An out-of-range grid row is ignored without a message.
    if (index < 0 || index >= static_cast<int>(rows_.rows.size())) return QString();
    if (!mayWrite()) return kModellingReadOnly;
    // Refitted first: the flag changes a stored value only through the model it makes.
    state_.FactorArr[index].Modeling = modeling;
    QString error = run();
    const bool model = storedAspCode_ && *storedAspCode_ >= 1 && *storedAspCode_ <= 3;
    const auto code = storedAspCode_ ? std::optional<AspCode>(static_cast<AspCode>(*storedAspCode_)) : std::nullopt;
    // Only a stored model (1..3) in an existing row can change; ModelDiffers compares it with the
    // model just refitted under the new flag.
    const bool changes = model && hasRow_ && ModelDiffers(c_, *groupId_, code, state_);
    const bool stored = change(changes, [&] {
        SetGroupFactorModeling(c_, rows_.rows[index].id, modeling);
        if (changes) SaveModel(c_, *groupId_, code, state_);
    });
    if (!stored) {
        // A refused write restores the flag and refits, so the state matches the database again;
        // the refit's error replaces the earlier one.
        state_.FactorArr[index].Modeling = !modeling;
        return run();
    }
    rows_.rows[index].modeling = modeling;
    return error;
}

QString ModellingSession::SetAnalogExcluded(int index, bool excluded) {
    if (index < 0 || index >= static_cast<int>(analogs_.ids.size())) return QString();
    return storeExclusion(analogs_.ids[index], excluded);
}

QString ModellingSession::ToggleAnalogExclusion(qint64 analogId) {
    // COALESCE counts a NULL Exclude as not excluded, and an invalid result is taken as a missing
    // analog.
    const QVariant excluded = c_.scalar(QStringLiteral("SELECT COALESCE(Exclude, 0) FROM Analogs WHERE ID = ?1"), {analogId});
    if (!excluded.isValid()) return QStringLiteral("Объект-аналог %1 не найден.").arg(analogId);
    return storeExclusion(analogId, excluded.toLongLong() == 0);
}

QString ModellingSession::storeExclusion(qint64 analogId, bool excluded) {
    if (!mayWrite()) return kModellingReadOnly;
    // The analog is an input of the models: its exclusion, the refit and the model stored again
    // are one change.
    QString error;
    try {
        // Always reported as a change. Any stored code is saved again, including 0 and 4, whose
        // model columns are written as NULL.
        change(true, [&] {
            model3::SetAnalogExcluded(c_, analogId, excluded);
            error = run();
            if (groupId_ && hasRow_ && storedAspCode_)
                SaveModel(c_, *groupId_, static_cast<AspCode>(*storedAspCode_), state_);
        });
    } catch (const ModelError& e) {
        error = e.message();
        // After a failure the models are refitted from what the database now holds, and the first
        // error is returned.
        run();
    } catch (const std::exception& e) {
        error = db::UserErrorText(e);
        run();
    }
    // The code is re-read because the write may have been refused or may have failed.
    if (groupId_) storedAspCode_ = StoredAspCode(c_, *groupId_);
    return error;
}

bool ModellingSession::Choose(std::optional<AspCode> code) {
    // Without a subgroup or its row there is nothing to store, and this is reported as stored.
    if (!groupId_ || !hasRow_) return true;
    if (!mayWrite()) throw ModelError(kModellingReadOnly);
    const bool stored = change(ModelDiffers(c_, *groupId_, code, state_), [&] { SaveModel(c_, *groupId_, code, state_); });
    storedAspCode_ = StoredAspCode(c_, *groupId_);
    return stored;
}

bool ModellingSession::anyFactorFit() const {
    for (const FACTOR& f : state_.FactorArr)
        if (f.Status != 0) return true;
    return false;
}

// A missing row or a NULL AspCode means no value is defined. Code 0 requires a non-null, nonzero
// MarketCost, codes 1..3 require non-null ModelFactors, and any other code is not defined.
bool IsValueDefined(const db::Connection& c, qint64 groupId) {
    db::Statement st = c.prepare(QStringLiteral("SELECT AspCode, MarketCost, ModelFactors FROM Parcels3St WHERE GroupID = ?1"));
    st.bind(1, groupId);
    if (!st.step() || st.isNull(0)) return false;
    const qint64 code = st.int64(0);
    if (code == 0) return !st.isNull(1) && st.real(1) != 0.0;
    return code >= 1 && code <= 3 && !st.isNull(2);
}

}  // namespace velm::model3
