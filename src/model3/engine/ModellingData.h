#pragma once
// Reading a subgroup's modelling data from the project (its factors, its type-3 plots and its
// analogs) and storing the chosen value definition in its Parcels3St row.
#include "ModelState.h"
#include "Sample.h"
#include <QString>

namespace velm::db { class Connection; }

namespace velm::model3 {

// One factor row of a subgroup (GroupFactors, Derive TRUE) offered for modelling.
struct GroupFactorRow {
    qint64 id = 0;        // GroupFactors.ID
    qint64 factorId = 0;
    bool modeling = false;
};

// The subgroup's factor rows of factors offered for modelling, ordered by factor id (the order
// of the factor grid, whose row number indexes the factor list, and so of the models); one
// FACTOR each (codes and texts of qualitative factors filled, Modeling from the row).
struct GroupFactors {
    std::vector<GroupFactorRow> rows;
    std::vector<FACTOR> factors;
};
GroupFactors LoadGroupFactors(const db::Connection& c, qint64 groupId);

// The type-3 plots of a subgroup: cadastral number, plot id and factor values.
struct SubgroupPlot {
    QString cadastralNo;
    qint64 parcelId = 0;
};
struct SubgroupPlots {
    std::vector<SubgroupPlot> plots;
    std::vector<PlotValues> values;
};
// `condition` is the subgroup's WHERE clause over Type3 (or empty for every type-3 plot).
SubgroupPlots ListSubgroupParcels(const db::Connection& c, const std::vector<FACTOR>& factors, const QString& condition);

// The subgroup's analogs ordered by SCCost, then ID; `condition` is the clause over Type3, read
// over Analogs. Factor columns the table does not have read as missing.
struct SubgroupAnalogs {
    std::vector<qint64> ids;
    std::vector<AnalogRow> rows;
};
SubgroupAnalogs ReadSubgroupAnalogs(const db::Connection& c, const std::vector<FACTOR>& factors, const QString& condition);

// Sets the Modeling flag of one factor row of a subgroup.
void SetGroupFactorModeling(db::Connection& c, qint64 groupFactorId, bool modeling);
// Sets an analog's exclusion.
void SetAnalogExcluded(db::Connection& c, qint64 analogId, bool excluded);

// The stored value definition of a subgroup (null AspCode: none).
std::optional<int> StoredAspCode(const db::Connection& c, qint64 groupId);
// Stores AspCode and, for a model that was fitted and did not fail, its three model columns;
// otherwise the model columns are null. Creates the subgroup's row when it is missing.
// Throws ModelError when the model's factor list does not fit its column.
void SaveModel(db::Connection& c, qint64 groupId, std::optional<AspCode> code, const ModelState& state);
// Whether SaveModel would store anything other than what the subgroup's row holds.
bool ModelDiffers(const db::Connection& c, qint64 groupId, std::optional<AspCode> code, const ModelState& state);

}  // namespace velm::model3
