#pragma once
// The tables of the modelling page: the subgroup's factors (use in the models, correlation,
// significance, fitness), the quality figures of the three models coloured by their judgement,
// the pair correlations, and the formulas of the fitted models.
#include "model3/engine/ModelState.h"
#include <QTableWidget>

namespace velm::model3 {

// Columns of the factor table.
enum FactorColumn { kUseColumn = 0, kCodeColumn, kNameColumn, kKorelColumn, kZnachColumn, kInfoColumn };

// Refills the factor table: a check box per factor (greyed texts for an unfit factor) and an
// information button for every factor that has something to tell. The check boxes are
// disabled unless `editable` (the administrator's session).
void FillFactorTable(QTableWidget* table, const ModelState& state, bool editable);
// Whether the information button of a factor row works (not for a fit numeric factor).
bool FactorHasInfo(const FACTOR& f);

// Refills the statistics table: one row per model (linear, multiplicative, exponential), the
// Fisher, determination and error figures coloured green or red, one Student column per model
// factor. A failed model shows its name only.
void FillStatisticsTable(QTableWidget* table, const ModelState& state);

// Refills the pair-correlation table; cells coloured by the shown value.
void FillPairTable(QTableWidget* table, const ModelState& state);
// The colour of a pair correlation as shown.
QColor PairColour(double shown);

// The formula of a model as rich text for its panel (factor labels bold, exponents raised);
// empty for a model without coefficients; "УПКС = ОШИБКА" for a failed logarithmic model.
QString FormulaPanelText(const ModelState& state, ModelKind kind);

}  // namespace velm::model3
