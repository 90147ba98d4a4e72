#pragma once
// Application of the stored value definitions of subgroups to their type-3 plots: a reference
// plot's value per square metre, or a stored model evaluated on each plot's factor values.
#include "ModelRecords.h"
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::model3 {

// A model value at or above this (or not a number) is an error.
inline constexpr double kModelValueLimit = 3e29;
// The value of a plot whose evaluation failed.
inline constexpr double kEvaluationError = 3e30;

// The model's value for one plot; `values` are the plot's factor columns in model order (a
// missing column or a null as nullopt-with-flag: see `missingColumn`). Returns kEvaluationError
// when a column is missing, a code has no label or a power fails.
double EvaluateStoredModel(AspCode kind, const StoredModel& model, const std::vector<std::optional<double>>& values,
                           const std::vector<bool>& missingColumn = {});

// What happens to one plot's value. A value at or above the ceiling of a stored value
// (FigureLimits.h) but below kModelValueLimit is no error of the model: the plot is left without a
// value (OutOfRange), named, and the run goes on.
enum class PlotOutcome { Written, Cleared, OutOfRange, Error };
PlotOutcome ClassifyModelValue(double y);

// A subgroup to value: its Groups3 id and the node text used in messages.
struct SubgroupRef {
    qint64 groupId = 0;
    QString name;
};

// The type-3 plots' condition of a subgroup (" WHERE ((...) )" or empty), built from its break
// ranges by the data module.
using ConditionProvider = std::function<QString(qint64 groupId)>;

struct ApplicationResult {
    bool completed = false;   // every subgroup visited without a stop
    QString stopMessage;      // the message that stopped the run
    int subgroupsValued = 0;
    int plotsWritten = 0;
    int plotsInSubgroups = 0;  // type-3 plots of every subgroup of the run, reached or not
    // The plots that got no value: the subgroup, why, and how many.
    struct LeftOut {
        QString subgroup, reason;
        int plots = 0;
    };
    std::vector<LeftOut> leftOut;
    // The plots (cadastral numbers) left without a value because their specific value or value
    // is no figure in range; each is among leftOut too.
    QStringList outOfRange;
};

// The end message of a run: how many plots were valued of how many, and which were left out
// and why.
QString ApplicationEndMessage(const ApplicationResult& result);

// Values the plots of each subgroup in order. A subgroup with errors or negative values stops
// the run after it (what its plots got stays). Failed or unfitted models are stored as null
// model columns and so are passed over. Every plot the run leaves out (leftOut: its value not
// computed, its subgroup without a definition or not reached) holds no value afterwards, cleared
// in the transaction of its subgroup's stores: the plots with a value are the plotsWritten.
// Database errors propagate.
ApplicationResult ApplyStoredModels(db::Connection& c, const std::vector<SubgroupRef>& subgroups, const ConditionProvider& condition);

}  // namespace velm::model3
