#pragma once
// The soil rows the calculation windows show (the data module's adsCalcPochvy): those of one
// land user, or of every land user of an address, in the order of the soil code.
#include "agro/calc/AgroData.h"
#include <QString>
#include <vector>

namespace velm {
namespace db { class Connection; class DataSet; }

namespace agro {

// Re-reads adsCalcPochvy: land user above 0 gives its rows; land user 0 with a 13-character
// address code the rows of the region or of the district the run would value; anything else
// gives no row. An open error is shown and leaves the list closed.
void LoadSoilsOfAddress(qint64 zorId, const QString& addressCode);

// The soil rows of `ds` (adsCalcPochvy) read for the calculation, in the dataset's record
// order (which a header click of a grid may have changed), without moving its record.
std::vector<SoilRow> SoilRowsInRecordOrder(const db::Connection& c, db::DataSet& ds);

}  // namespace agro
}  // namespace velm
