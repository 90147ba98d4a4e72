#pragma once
#include <QString>

namespace velm {

namespace db { class DataSet; }
class Tdm;

// Handlers of the agricultural inputs: before an edit makes the stored soil values stale the
// user is asked first; the joined soil datasets write a row themselves by an UPDATE with bound
// values and ask their page to reload; display texts of the computed soil-row columns.
void ConnectSoilHandlers(Tdm& module);

void adsZorPochvyBeforePost(db::DataSet& ds);
void adsRegPochvyBeforePost(db::DataSet& ds);
// A cancelled placeholder row is deleted (through the page's delete command when the page exists).
void SoilBeforeCancel(db::DataSet& ds);
// Sub-zones, crop prices and land users.
void adtAgroZonesBeforePost(db::DataSet& ds);
void adtZatratyBeforePost(db::DataSet& ds);
void adsCalcPochvyAfterScroll(db::DataSet& ds);

// Texts of the crop number of a rotation field (VY1..VY20) and of the computed land use.
QString CropNumberText(const QVariant& value);
QString CalcPrigodnText(const QVariant& value);

}  // namespace velm
