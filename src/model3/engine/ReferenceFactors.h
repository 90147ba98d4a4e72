#pragma once
// The factor values of a subgroup's reference plot as the modelling page lists them: each
// factor's value on one plot, or its mean over the subgroup's plots, rounded to two decimals.
#include "ModelRecords.h"
#include <QStringList>
#include <optional>

namespace velm::db { class Connection; }

namespace velm::model3 {

// "name=value" per factor (in the given order): the value on plot `parcelId`, or with no plot
// the mean over the plots of `condition` (the subgroup's clause over Type3 and Parcels). A
// factor without a value shows an empty value; no row (an unknown plot): no lines.
QStringList ReferenceFactorLines(const db::Connection& c, const std::vector<FACTOR>& factors, std::optional<qint64> parcelId,
                                 const QString& condition);

}  // namespace velm::model3
