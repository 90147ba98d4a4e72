#pragma once
#include "AgroData.h"
#include "YieldCalculator.h"
#include <QString>
#include <QStringList>
#include <array>
#include <vector>

namespace velm::agro {

// Per-crop vector of the rotation search, indexed by crop code (crop number - 1).
using CropCodeValues = std::array<double, crop::kCount>;

// Inputs of one soil row for the land-use choice and the rotation search.
struct RowRotationInputs {
    CropCodeValues yields{};  // normative yields, centners per hectare
    CropCodeValues humus{};   // humus balance of crops 1..14 in the reference rotation; codes 14, 15 are 0
    CropCodeValues costs{};   // cost per hectare + cost per centner x yield
    double zi = 0;            // liming cost
    double zo = 0;            // cost of running drainage systems
    bool flagA = false;       // soil type 791..872
    bool flagB = false;       // an additional sign 3 or 4
    // 2 (grassland only) when the soil type is above 930 or a sign is 5; else PriznakPrigodnID,
    // 1 when that is empty. A soil not valued by calculation type 1 keeps its PriznakPrigodnID
    // (above 2).
    int suitability = 1;
    int agroZoneNo = 0;       // sub-zone number of the row
    int subZoneIndex = -1;    // index of the row's sub-zone in RotationInputs::subZones
    // False for a soil not valued by calculation type 1 (PriznakPrigodnID above 2): it has no
    // yields, and no specific value may be computed or stored for it.
    bool valued = true;
};

// Inputs of one sub-zone.
struct SubZoneRotationInputs {
    int no = 0;
    CropCodeValues structure{};  // reference rotation shares of crops 1..14, percent
    CropCodeValues prices{};     // prices of crops 1..13, roubles per centner
    double manureCost = 0;       // roubles per centner of humus from manure: Cena1T / G1T
};

// Everything the specific-value run takes per row and per sub-zone, in record order.
struct RotationInputs {
    std::vector<RowRotationInputs> rows;
    std::vector<SubZoneRotationInputs> subZones;
    // Empty when the inputs are complete; otherwise the message that refuses the run.
    QString error;
    bool ok() const { return error.isEmpty(); }
};

// Builds the per-row and per-sub-zone inputs from the soil rows, their normative yields and
// the reference data. Every sub-zone needs a manure price, the humus of one tonne of manure
// and exactly one price for each crop 1..13, and every row a sub-zone that exists; otherwise
// the result carries the message that refuses the run and lists what is missing.
RotationInputs BuildRotationInputs(const std::vector<SoilRow>& rows, const YieldResults& yields,
                                   const AgroReference& ref);

// The steps of BuildRotationInputs, for rows read piece by piece: the sub-zones' inputs (the
// reference's problems added to `problems`), then each piece's rows appended to `out.rows` (a line
// per row whose sub-zone does not exist added to `missingZone`), then the refusal from both.
void AddSubZoneRotationInputs(RotationInputs& out, const AgroReference& ref, QStringList& problems);
void AddRowRotationInputs(RotationInputs& out, const std::vector<SoilRow>& rows, const YieldResults& yields,
                          const AgroReference& ref, QStringList& missingZone);
QString RotationInputsError(QStringList problems, const QStringList& missingZone);

// The per-row part alone (the arrays of one soil row).
RowRotationInputs PrepareRowInputs(const SoilRow& row, const CropValues& yields, const AgroReference& ref);

}  // namespace velm::agro
