/*
 * Builds the hand-made reference data and one soil row for the agronomic calculation tests,
 * without touching a database. MakeReference fills two sub-zones, one CropRef per crop, yield
 * bands, clay band factors, prices and every coefficient table. Each table is made by Table from
 * column names and rows, and numbered, vRows and lRows generate those rows. Their keyed rows
 * follow simple formulas, so a test can work out from a result which record was read.
 * MakeMineralRow gives a plain sub-zone 1 row that tests then alter field by field.
 */
#include "AgroFixture.h"
#include "agro/calc/Crops.h"

namespace agrotest {

using namespace velm::agro;

// Rows are added one by one in the given order, so a table's record order is the order of rows.
CoefTable Table(const QString& name, const QStringList& columns, const std::vector<std::vector<double>>& rows) {
    CoefTable t(name, columns);
    for (const auto& r : rows) t.addRow(r);
    return t;
}

namespace {

// Names follow the order of nos, e.g. numbered("P", {8, 9}) gives "P8", "P9"; an empty list gives
// an empty list.
QStringList numbered(const QString& prefix, std::initializer_list<int> nos) {
    QStringList l;
    for (int n : nos) l << prefix + QString::number(n);
    return l;
}

// Rows of a table keyed by the given keys whose value columns V<g> hold base + 0.01 g.
std::vector<std::vector<double>> vRows(const std::vector<std::vector<double>>& keys, std::initializer_list<int> groups,
                                      double base) {
    std::vector<std::vector<double>> rows;
    for (const auto& k : keys) {
        std::vector<double> r = k;
        // E.g. keys {{7}}, groups {1, 5}, base 0.8 give the row {7, 0.81, 0.85}; the key values
        // stay in front, matching the key columns.
        for (int g : groups) r.push_back(base + 0.01 * g);
        rows.push_back(r);
    }
    return rows;
}

// Crop groups of the V columns shared by T5_7, T5_8, T5_14 and T5_15.
const std::initializer_list<int> kGroupsM3 = {1, 5, 6, 7, 11};
// Numbers of the L columns shared by T5_9, T5_13 and T5_16.
const std::initializer_list<int> kLColumns = {2, 3, 4, 5, 6, 7, 8, 9, 12, 13, 14, 27, 28};

// Tables with L columns: L<n> = base + 0.001 n + 0.0001 crop group for sign 0, and 0.1 less for
// signs 25..30.
std::vector<std::vector<double>> lRows(const std::vector<int>& vegetables, double base) {
    std::vector<std::vector<double>> rows;
    // Each crop group yields seven rows, one per sign.
    for (int veg : vegetables)
        for (int sign : {0, 25, 26, 27, 28, 29, 30}) {
            std::vector<double> r;
            // A crop group of 0 adds no VegetableID key, which is how T5_16 gets rows keyed by
            // PriznakDopID alone.
            if (veg) r.push_back(veg);
            r.push_back(sign);
            // E.g. base 0.6, crop 5, column L2: sign 0 gives 0.6 + 0.002 + 0.0005 = 0.6025, sign
            // 25 gives 0.5025.
            for (int n : kLColumns) r.push_back((sign == 0 ? base : base - 0.1) + 0.001 * n + 0.0001 * veg);
            rows.push_back(r);
        }
    return rows;
}

}  // namespace

AgroReference MakeReference() {
    AgroReference ref;
    SubZone z1;
    z1.no = 1;
    z1.ap = 60;
    z1.g1t = 0.5;
    z1.mgp = 10;
    z1.cena1t = 300;
    const double vk[] = {4, 1.2, 1.1, 5, 1.3, 0.25, 6, 0.7, 0.6};
    // vk is indexed 5..13, so array element k - 5 goes to vk[k].
    for (int k = 5; k <= 13; ++k) z1.vk[k] = vk[k - 5];
    // The shares of crops 1..14 add up to 100; the second sub-zone's shares at vp2 also add up to
    // 100.
    const double vp1[] = {20, 20, 0, 10, 5, 15, 5, 0, 5, 0, 5, 5, 0, 10};
    for (int k = 1; k <= 14; ++k) z1.vp[k] = vp1[k - 1];
    // Sub-zone 2 starts as a copy of sub-zone 1, so it keeps the same vk values and only the
    // fields set below differ.
    SubZone z2 = z1;
    z2.no = 2;
    z2.ap = 40;
    z2.g1t = 0.4;
    z2.mgp = 8;
    z2.cena1t = 250;
    const double vp2[] = {30, 0, 20, 0, 0, 20, 10, 0, 0, 0, 0, 10, 0, 10};
    for (int k = 1; k <= 14; ++k) z2.vp[k] = vp2[k - 1];
    ref.subZones = {z1, z2};

    for (int k = 1; k <= crop::kCount; ++k) {
        CropRef c;
        c.id = k;
        c.name = CropName(k);
        c.g8 = 2.0;
        c.g9 = 0.6;
        c.g10 = 0.8;
        c.g11 = 1.0;
        c.g17 = 0.7;
        c.g20 = 0.3;
        // Only perennial grasses get a nonzero g22.
        c.g22 = k == crop::PerennialGrasses ? 40 : 0;
        c.g25 = 1.1;
        c.g31 = 0.2;
        ref.crops.push_back(c);
    }
    ref.bands = {
        {1, 0, 25, 1.0, 2, 0.1, 1, 0.6, 4},
        {1, 25, 100, 0.9, 3, 0.08, 2, 0.5, 6},
    };
    for (int k = 2; k <= 13; ++k) ref.bands.push_back({k, 0, 1000, 0.5, 1, 0.05, 1, 0.3, 3});
    ref.clayBandK = {1.2, 1.1, 1.0, 0.9, 0.8};

    for (int k = 1; k <= 13; ++k) {
        // E.g. crop 1 costs 510 in sub-zone 1 and 410 in sub-zone 2; prices are set only for crops
        // 1..13.
        ref.prices.set(1, k, 500 + 10 * k);
        ref.prices.set(2, k, 400 + 10 * k);
    }

    std::vector<std::vector<double>> rows;
    // Record n has key n + 9, so keys run 10..80 and values 0.51..1.21.
    for (int n = 1; n <= 71; ++n) rows.push_back({double(n + 9), 0.50 + 0.01 * n});
    ref.tables["KoefK1"] = Table("KoefK1", {"PercentG", "VAll"}, rows);
    rows.clear();
    for (int n = 1; n <= 5; ++n)
        rows.push_back({double(n + 4), 0.30 + 0.01 * n, 0.40 + 0.01 * n, 0.45 + 0.01 * n, 0.35 + 0.01 * n,
                        0.25 + 0.01 * n, 0.20 + 0.01 * n});
    ref.tables["KoefK11"] = Table("KoefK11", {"PercentG", "V1", "V5", "V6", "V9", "V12", "VAll"}, rows);
    rows.clear();
    // Keys 1..160 cm; e.g. 25 cm reads 0.6625.
    for (int n = 1; n <= 160; ++n) rows.push_back({double(n), 0.60 + 0.0025 * n});
    ref.tables["KoefK2"] = Table("KoefK2", {"HeightG", "VAll"}, rows);
    rows.clear();
    for (int n = 1; n <= 80; ++n) rows.push_back({double(n), 0.70 + 0.003 * n});
    ref.tables["KoefK3"] = Table("KoefK3", {"PercentGl", "VAll"}, rows);
    rows.clear();
    for (int n = 1; n <= 13; ++n) rows.push_back({double(n), 0.80 + 0.01 * n});
    ref.tables["KoefK5"] = Table("KoefK5", {"VegetableID", "VAll"}, rows);
    // Only three key pairs, so most soil and sign combinations find no KoefK6 record.
    ref.tables["KoefK6"] = Table("KoefK6", {"PochvaID", "PriznakDopID", "VAll"}, {{67, 48, 0.9}, {67, 49, 0.8}, {87, 50, 0.7}});

    // Table 5.1: P<s> = 0.5 + 0.01 s + 0.001 crop group; table 5.2 likewise with 0.4 + 0.01 (s - 14).
    rows.clear();
    // Crop groups 2, 3, 4 and 8 have no row; e.g. crop 5, column P8 holds 0.5 + 0.08 + 0.005 =
    // 0.585.
    for (int veg : {1, 5, 6, 7, 9, 10, 11, 12, 13}) {
        std::vector<double> r{double(veg)};
        for (int s = 8; s <= 14; ++s) r.push_back(0.5 + 0.01 * s + 0.001 * veg);
        rows.push_back(r);
    }
    ref.tables["T5_1"] = Table("T5_1", QStringList{"VegetableID"} + numbered("P", {8, 9, 10, 11, 12, 13, 14}), rows);
    rows.clear();
    for (int veg : {1, 5, 6, 7, 9, 11, 12, 13}) {
        std::vector<double> r{double(veg)};
        // E.g. crop 1, column P15 holds 0.4 + 0.01 + 0.001 = 0.411.
        for (int s = 15; s <= 20; ++s) r.push_back(0.4 + 0.01 * (s - 14) + 0.001 * veg);
        rows.push_back(r);
    }
    ref.tables["T5_2"] = Table("T5_2", QStringList{"VegetableID"} + numbered("P", {15, 16, 17, 18, 19, 20}), rows);
    rows.clear();
    // E.g. sign 44 gives V1 0.61 and V6 0.71.
    for (int sign = 44; sign <= 47; ++sign) rows.push_back({double(sign), 0.6 + 0.01 * (sign - 43), 0.7 + 0.01 * (sign - 43)});
    ref.tables["T5_3"] = Table("T5_3", {"PriznakDopID", "V1", "V6"}, rows);

    const std::initializer_list<int> groupsM2 = {1, 5, 6, 7, 9, 10, 11, 12};
    std::vector<std::vector<double>> litKeys;
    for (int lit : {7, 8, 9, 10, 11, 12, 13, 14, 21, 22, 23, 24, 25, 26}) litKeys.push_back({double(lit)});
    // Fourteen lithology keys, one V column per crop group of groupsM2, values 0.8 + 0.01 group.
    ref.tables["T5_4_5_6"] = Table("T5_4_5_6", QStringList{"LitologyID"} + numbered("V", groupsM2), vRows(litKeys, groupsM2, 0.8));
    // Keyed on soil and lithology together; e.g. (342, 3) reads V5 0.75.
    ref.tables["T5_7"] = Table("T5_7", QStringList{"PochvaID", "LitologyID"} + numbered("V", kGroupsM3),
                               vRows({{342, 3}, {342, 5}, {371, 3}, {372, 2}, {711, 27}}, kGroupsM3, 0.7));
    ref.tables["T5_8"] = Table("T5_8", QStringList{"PochvaID"} + numbered("V", kGroupsM3),
                               vRows({{341}, {342}, {371}, {372}, {711}}, kGroupsM3, 0.75));
    const QStringList lCols = numbered("L", kLColumns);
    ref.tables["T5_9"] = Table("T5_9", QStringList{"VegetableID", "PriznakDopID"} + lCols, lRows({1, 5, 6, 7, 10, 11}, 0.6));
    rows.clear();
    for (int rec = 1; rec <= 6; ++rec) {
        std::vector<double> r{0, double(rec)};  // record n is the n-th in key order
        // E.g. record 1, column P1 holds 1 - 0.05 - 0.01 = 0.94, and every later record is 0.05
        // lower.
        for (int s = 1; s <= 5; ++s) r.push_back(1.0 - 0.05 * rec - 0.01 * s);
        rows.push_back(r);
    }
    ref.tables["T5_10"] = Table("T5_10", QStringList{"LitologyID", "HeightGMin"} + numbered("P", {1, 2, 3, 4, 5}), rows);
    rows.clear();
    for (int sign : {21, 32, 33, 34, 35, 36, 37, 38, 39, 40, 41, 42, 43, 57, 83})
        for (int code : {0, 1, 3}) {
            // E.g. sign 21, code 0 gives VAll 0.899 and V5 0.849; code 3 raises both by 0.03.
            const double all = 0.9 - 0.001 * (sign - 20) + 0.01 * code;
            rows.push_back({double(sign), double(code), all - 0.05, all});
        }
    ref.tables["T5_11"] = Table("T5_11", {"PriznakDopID", "PriznakMelioratID", "V5", "VAll"}, rows);
    const std::initializer_list<int> groupsM5 = {1, 5, 6, 7, 9, 10, 11};
    std::vector<std::vector<double>> recKeys;
    for (int lit = 15; lit <= 20; ++lit) recKeys.push_back({double(lit)});
    ref.tables["T5_12"] = Table("T5_12", QStringList{"LitologyID"} + numbered("V", groupsM5), vRows(recKeys, groupsM5, 0.85));
    ref.tables["T5_13"] = Table("T5_13", QStringList{"VegetableID", "PriznakDopID"} + lCols, lRows({1, 5, 6, 7, 10, 11}, 0.65));
    ref.tables["T5_14"] = Table("T5_14", QStringList{"PochvaID"} + numbered("V", kGroupsM3),
                                vRows({{341}, {342}, {371}, {372}}, kGroupsM3, 0.72));
    ref.tables["T5_15"] = Table("T5_15", QStringList{"PochvaID", "LitologyID"} + numbered("V", kGroupsM3),
                                vRows({{342, 3}, {371, 3}, {711, 27}}, kGroupsM3, 0.78));
    // Built with crop group 0, so this table has no VegetableID column.
    ref.tables["T5_16"] = Table("T5_16", QStringList{"PriznakDopID"} + lCols, lRows({0}, 0.55));
    ref.tables["T5_17"] = Table("T5_17", {"PochvaID", "LitologyID", "V6"}, {{342, 3, 0.66}, {711, 27, 0.66}});
    ref.tables["T5_18"] = Table("T5_18", {"PochvaID", "V6"}, {{341, 0.77}, {342, 0.77}, {371, 0.77}, {372, 0.77}, {711, 0.77}});
    return ref;
}

SoilRow MakeMineralRow() {
    SoilRow r;
    r.zorId = 1;
    r.regPochvaId = 1;
    r.agroZoneNo = 1;
    r.area = 10;
    r.zorName = QStringLiteral("СПК Заря");
    r.code = QStringLiteral("П-1");
    r.pochvaId = 341;
    r.litologyId = 1;
    r.priznakPrigodnId = 1;
    r.percentG = 2.54;
    r.heightG = 25;
    r.percentGl = 30;
    r.zi = 40;
    r.zo = 20;
    // k / 10.0 keeps the division in floating point, so crop 1 gets 2.1 rather than 2.
    for (int k = 1; k <= crop::kCount; ++k) {
        r.zv[k] = 100 + k;
        r.zu[k] = 2 + k / 10.0;
    }
    return r;
}

}  // namespace agrotest
