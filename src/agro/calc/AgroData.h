#pragma once
#include "CoefTable.h"
#include "Crops.h"
#include <QString>
#include <array>
#include <map>
#include <optional>
#include <vector>

namespace velm::agro {

// Per-crop values of one soil row: entry k belongs to crop k (1..16), entry 0 to no crop.
using CropValues = std::array<double, crop::kEntries>;

// One soil row of a land user: a `ZorPochvy` record joined with its regional soil variety
// (`RegPochvy`) and its cost set (`Zatraty`). Empty numeric fields read as 0.
struct SoilRow {
    qint64 zorId = 0;
    qint64 regPochvaId = 0;
    int agroZoneNo = 0;
    double area = 0;
    qint64 zatratyId = 0;
    // False when the row names no cost set the project holds: its costs read as 0.
    bool hasCostSet = true;
    QString zorName;  // name of the land user, for messages

    // Soil variety.
    QString code;
    QString description;
    int pochvaId = 0;
    int litologyId = 0;
    std::optional<int> priznakPrigodnId;  // suitability sign; empty when not set
    std::array<int, 6> priznId{};         // additional signs PriznID1 ... PriznID6
    double percentG = 0;                  // humus content, %
    int heightG = 0;                      // humus horizon thickness, cm
    int percentGl = 0;                    // clay content, %
    double zi = 0;                        // liming cost, roubles per hectare
    double zo = 0;                        // cost of running drainage systems, roubles per hectare

    // Cost set: per hectare and per centner of yield, entry k = crop k.
    CropValues zv{};
    CropValues zu{};

    // Results of the last specific-value calculation.
    int calcPrigodn = 0;
    std::array<double, 15> vp{};  // share of crops 1..14 in the row's rotation, percent (entry k = crop k)

    // PriznakPrigodnID above 2: the soil is not valued by calculation type 1.
    bool notValuedByType1() const { return priznakPrigodnId.value_or(1) > 2; }
    // PriznakPrigodnID = 2: grassland only.
    bool grasslandOnly() const { return priznakPrigodnId.value_or(1) == 2; }
    // Peat soils: the tens part of the soil type is 67, 68, 69 or 87, or the type is 852.
    bool isOrganic() const;
};

bool IsOrganicSoil(int pochvaId);

// An agro-climatic sub-zone (`AgroZones`).
struct SubZone {
    int no = 0;
    double ap = 0;      // agro-climatic potential
    double g1t = 0;     // centners of humus from one tonne of manure
    double mgp = 0;     // humus mineralisation of bare fallow
    double cena1t = 0;  // price of one tonne of manure, roubles
    CropValues vk{};    // yield ratio to cereals, crops 5..13 (`VK5` ... `VK13`)
    std::array<double, 15> vp{};  // reference rotation shares of crops 1..14, percent
};

// An evaluation crop with its humus-balance coefficients (`Vegetables`).
struct CropRef {
    int id = 0;
    QString name;
    double g8 = 0, g9 = 0, g10 = 0, g11 = 0, g17 = 0, g20 = 0, g22 = 0, g25 = 0, g31 = 0;
};

// A yield band of a crop with the equations of by-product, surface residues and roots (`Uravnenia`).
struct YieldBand {
    int vegetableId = 0;
    double ymin = 0, ymax = 0;
    double a1 = 0, b1 = 0, a2 = 0, b2 = 0, a3 = 0, b3 = 0;
};

// Product prices of crops 1..13 by sub-zone number, matched by sub-zone and crop.
class PriceMatrix {
public:
    // Records one price row; rows of crops outside 1..13 count as rows but give no price.
    void set(int zoneNo, int cropNo, double price);
    // Price of crop 1..13 in a sub-zone; 0 for crops 14..16 and for a price that is not given.
    double price(int zoneNo, int cropNo) const;
    // Number of price rows recorded for the sub-zone.
    int priceRowCount(int zoneNo) const;
    // Exactly thirteen rows, one for each crop 1..13.
    bool isComplete(int zoneNo) const;
    // 17 entries of a sub-zone: entry k = crop k, entries 0 and 14..16 are 0.
    CropValues row(int zoneNo) const;

private:
    struct Zone {
        CropValues price{};
        std::array<bool, crop::kEntries> given{};
        int rows = 0;
    };
    std::map<int, Zone> zones_;
};

// The project's reference data that the agronomic calculation reads.
struct AgroReference {
    std::vector<SubZone> subZones;   // in the order of their numbers
    std::vector<CropRef> crops;      // by crop number
    std::vector<YieldBand> bands;    // by crop, then by lower bound
    std::vector<double> clayBandK;   // `MSostav`.K of clay bands 1..5, in table order
    std::map<QString, CoefTable> tables;  // `KoefK1` ... `KoefK11`, `T5_1` ... `T5_18` by name
    PriceMatrix prices;

    const SubZone* subZone(int no) const;
    const CropRef* crop(int id) const;
    // A coefficient table by name; throws CalcError when the project has none.
    const CoefTable& table(const QString& name) const;
};

}  // namespace velm::agro
