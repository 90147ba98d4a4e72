#pragma once
// The modelling of the subgroup a specialist works on: choosing a subgroup loads its factors,
// plots and analogs and fits the models; changing a factor's use in the models refits them; the
// chosen value definition is stored at once. The modelling page shows what this holds.
#include "ModelApplication.h"
#include "ModelFit.h"
#include "ModellingData.h"
#include <functional>
#include <optional>

namespace velm::db { class Connection; }

namespace velm::model3 {

// Whether the project may be changed now (the administrator's session); asked before every write.
using WritePermission = std::function<bool()>;

// A change of what the plots' values were computed from (an analog's exclusion, the model stored
// for a subgroup): `change` runs, or the user declines it (false) and nothing runs. `changes` is
// false for a change that alters nothing stored. Without one every change runs.
using InputChange = std::function<bool(bool changes, const std::function<void()>& change)>;

// The refusal of a change while the project may not be changed.
inline const QString kModellingReadOnly = QStringLiteral("Изменять статистическое моделирование может только администратор.");

class ModellingSession {
public:
    // Without `mayWrite` every change is allowed. While it answers false the session reads and
    // fits but writes nothing: a change is refused with kModellingReadOnly, and selecting a
    // subgroup does not store its refitted model.
    ModellingSession(db::Connection& c, ConditionProvider condition, FisherLookup fisher, WritePermission mayWrite = {},
                     InputChange inputChange = {});

    // Loads the subgroup (nullopt: an inner node or nothing) and runs the modelling. A subgroup
    // whose stored choice is a model gets the model just fitted stored again. Returns the error
    // that ended the run, or an empty text.
    QString SelectSubgroup(std::optional<qint64> groupId);
    // Marks a factor (index into the factor list) for the models or not, refits and stores the
    // current choice again.
    QString SetFactorModeling(int index, bool modeling);
    // Excludes an analog (index into the analog list) from the models or takes it back, refits
    // and stores the current choice again.
    QString SetAnalogExcluded(int index, bool excluded);
    // Switches an analog in or out of the models, wherever the specialist clicked it (the
    // subgroup's analog list or the deviation chart): the flag is inverted in the table, the
    // subgroup refitted and its current choice stored again with the new model. Returns the
    // error of the refit or of the storing, or an empty text.
    QString ToggleAnalogExclusion(qint64 analogId);
    // Stores the value definition: a reference plot, modelling with the given model or without
    // one (AspCode 4), or nothing (nullopt). ModelError when the project may not be changed.
    // False when the user declined the change (the stored definition stays).
    bool Choose(std::optional<AspCode> code);

    std::optional<qint64> groupId() const { return groupId_; }
    // The subgroup's condition over Type3 (empty without a subgroup or restrictions).
    const QString& condition() const { return where_; }
    const ModelState& state() const { return state_; }
    const SubgroupPlots& plots() const { return plots_; }
    const SubgroupAnalogs& analogs() const { return analogs_; }
    RunOutcome outcome() const { return outcome_; }
    // The stored definition of the subgroup; nullopt when none.
    std::optional<int> storedAspCode() const { return storedAspCode_; }
    // The subgroup has its Parcels3St row, so a value definition can be stored.
    bool hasDefinitionRow() const { return hasRow_; }
    // Whether the session may change the project now.
    bool mayWrite() const { return !mayWrite_ || mayWrite_(); }
    // Some factor is fit for modelling.
    bool anyFactorFit() const;
    bool tooFewAnalogs() const { return outcome_ == RunOutcome::Fitted && TooFewAnalogs(state_); }

private:
    QString run();
    QString storeExclusion(qint64 analogId, bool excluded);
    // The model just fitted, stored as the subgroup's choice when it differs from the stored one.
    bool storeRefit();
    bool change(bool changes, const std::function<void()>& what);

    db::Connection& c_;
    ConditionProvider condition_;
    FisherLookup fisher_;
    WritePermission mayWrite_;
    InputChange inputChange_;
    std::optional<qint64> groupId_;
    QString where_;
    GroupFactors rows_;
    ModelState state_;
    SubgroupPlots plots_;
    SubgroupAnalogs analogs_;
    RunOutcome outcome_ = RunOutcome::NoSample;
    std::optional<int> storedAspCode_;
    bool hasRow_ = false;
};

// Whether a subgroup's value is defined: a reference plot with a market value, or a model with
// its stored factor list.
bool IsValueDefined(const db::Connection& c, qint64 groupId);

}  // namespace velm::model3
