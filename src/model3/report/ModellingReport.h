#pragma once
// The modelling report of one subgroup: the three model formulas, the coefficients of every
// model factor under each model, and the quality figures of the three models, on one sheet.
#include "model3/engine/ModelState.h"
#include <QString>
#include <optional>

namespace velm::model3 {

// The first row (1-based) of the statistics table for `modelFactors` model factors: the
// coefficient table ends at row 12 + m, the caption "Параметры моделей" stands at 15 + m.
inline int ReportStatisticsRow(int modelFactors) { return 16 + modelFactors; }

// Writes the report as an .xlsx workbook at `path`; `selected` is the model chosen for the
// subgroup (its formula row is bold). False with the reason in `error` when the file could not
// be written.
bool WriteModellingReport(const QString& path, const ModelState& state, std::optional<ModelKind> selected, QString* error);

// The file name the report proposes: the page title, the subgroup and what the file holds.
QString ModellingReportFileName(const QString& pageTitle, const QString& subgroup);

}  // namespace velm::model3
