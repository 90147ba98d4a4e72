#pragma once
#include <QString>
#include <QVariant>

namespace velm {

namespace db { class DataSet; class Field; }
class Tdm;

// Handlers of the statistical-modelling data: stored codes shown as texts and typed texts
// stored as codes, per-factor statistics of the modelling page, the range grid and chart of the
// grouping page, the factor of new qualitative values, and the question before an edit erases
// stored type-3 values.
void ConnectModellingHandlers(Tdm& module);

// Texts of the factor list's columns.
QString FactorDataSourceText(const QVariant& value);
QString FactorStandartText(const QVariant& value);
QString FactorModelingText(const QVariant& value);
// "да" or "д" in any letter case means TRUE.
bool ExcludeFromText(const QString& text);

// Display and entry of a factor value field VID<n> of adsType3 or adsAnalogs; the pages give
// these to each VID field they create.
void adsType3GetText(db::Field& field, QString& text, bool display);
void adsType3SetText(db::Field& field, const QString& text);
void AttachFactorValueHandlers(db::Field& field);

// Bounds of a subgroup factor: a quantitative factor's value to two decimals, a qualitative
// factor's value text.
QString GroupFactorBoundText(qint64 factorId, const QVariant& value);

void adsNewFactorsAfterScroll(db::DataSet& ds);
void adsNewRangesBeforePost(db::DataSet& ds);
void adsNewRangesAfterPost(db::DataSet& ds);
void adtParcels3StBeforePost(db::DataSet& ds);
void adtFQValuesBeforePost(db::DataSet& ds);

}  // namespace velm
