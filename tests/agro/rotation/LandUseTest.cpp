// The land-use choice, the search over lengths and the batch.
#include "RotationTestData.h"

#include <gtest/gtest.h>

#include <algorithm>

using namespace velm::agro;
using rotationtest::Solver;

namespace {

// One sub-zone growing silage maize (which may follow itself) and a row whose rents are set
// through the yields: arable rent = 10 x maize yield - costs, hayfield = price 6 x yield 15.
SubZoneData MaizeZone() {
    SubZoneData zone;
    zone.structure[7] = 100.0;
    zone.prices[7] = 10.0;
    zone.prices[kPerennialGrassCode] = 10.0;
    zone.manureCost = 1.0;
    return zone;
}

// subZoneNo 1 matches the only zone the tests pass in. Suitability 1 lets the row be valued as
// arable.
SoilRowData Row(double maizeYield, double hayYield, double pastureYield, int suitability = 1) {
    SoilRowData row;
    row.yields[7] = maizeYield;
    row.yields[kHayfieldCode] = hayYield;
    row.yields[kPastureCode] = pastureYield;
    row.humus[7] = 1.0;  // no deficit: the rents are the whole value
    row.suitability = suitability;
    row.subZoneNo = 1;
    return row;
}

RotationSearchSettings Lengths(int minFields, int maxFields) {
    RotationSearchSettings settings;
    settings.minFields = minFields;
    settings.maxFields = maxFields;
    return settings;
}

}  // namespace

TEST(LandUse, BestUseWithTiesGoingToTheLaterUse) {
    // The expected value is the best use's rent divided by the 2.0 passed to ChooseLandUse. Every
    // use here rents 10 x yield: the arable case gives 10 x 50 = 500, so 250, and a hayfield yield
    // of 40 gives 400, so 200. Ties go to the later use, and suitability 2 rules out arable, so
    // the maize rent of 5000 is ignored. With negative yields pasture wins at -30, since it is the
    // highest.
    struct Case { const char* name; SoilRowData row; int landUse; double value; int field1; };
    const std::vector<Case> cases = {
        {"arable", Row(50, 40, 30), kArable, 500 / 2.0, 8},
        {"hayfield", Row(30, 40, 20), kHayfield, 400 / 2.0, 0},
        {"pasture", Row(30, 20, 40), kPasture, 400 / 2.0, 0},
        {"arable equals hayfield", Row(40, 40, 30), kHayfield, 400 / 2.0, 0},
        {"hayfield equals pasture", Row(30, 40, 40), kPasture, 400 / 2.0, 0},
        {"all equal", Row(40, 40, 40), kPasture, 400 / 2.0, 0},
        {"grassland only", Row(500, 20, 10, 2), kHayfield, 200 / 2.0, 0},
        {"negative rent", Row(-5, -4, -3), kPasture, -30 / 2.0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SolveTally tally;
        const LandUseResult result = ChooseLandUse(c.row, MaizeZone(), 2.0, Lengths(3, 3), tally);
        EXPECT_TRUE(result.valued);
        EXPECT_EQ(result.landUse, c.landUse);
        EXPECT_NEAR(result.value, c.value, 1e-9);
        EXPECT_EQ(result.cropNumbers[0], c.field1);
        // With lengths fixed at 3, only arable rows fill fields 0 to 2 with maize, shown as number
        // 8. Every other field, and every field of a grassland row, is 0.
        for (int i = 1; i < kMaxFields; ++i) EXPECT_EQ(result.cropNumbers[i], i < 3 && c.field1 ? 8 : 0);
        // Grassland shows no crop share among crops 1..14; arable maize is the whole rotation.
        EXPECT_DOUBLE_EQ(result.shares[7], c.landUse == kArable ? 100.0 : 0.0);
        // Only an arable-suitable row solves a program, one for its single length. Suitability 2
        // solves none.
        EXPECT_EQ(tally.programs, c.row.suitability == 1 ? 1 : 0);
    }
}

TEST(LandUse, EqualValuesKeepTheShorterRotation) {
    // A maize monoculture is worth the same at every length.
    FieldCodes crops;
    SolveTally tally;
    // Lengths 4 to 7 each cost one program, four in all. The equal values keep length 4, so
    // exactly four fields hold maize.
    const double value = OptimiseRotation(Row(50, 0, 0), MaizeZone(), Lengths(4, 7), crops, tally);
    EXPECT_NEAR(value, 500.0, 1e-9);
    EXPECT_EQ(std::count(crops.begin(), crops.end(), 7), 4);
    EXPECT_EQ(tally.programs, 4);

    // No length tried: minus ten million and no rotation.
    EXPECT_EQ(OptimiseRotation(Row(50, 0, 0), MaizeZone(), Lengths(5, 4), crops, tally), -10000000.0);
    EXPECT_EQ(std::count(crops.begin(), crops.end(), -1), kMaxFields);
}

TEST(LandUse, RowFlagsAndCostsShapeTheRotationData) {
    SubZoneData zone;
    // Crop k gets share k + 1, so crop 4 starts at 5, crop 6 at 7 and crops 7 to 13 at 8 to 14.
    for (int k = 0; k < 14; ++k) zone.structure[k] = k + 1.0;
    SoilRowData row;
    for (int k = 0; k < kCropCount; ++k) row.costs[k] = 1000.0;
    row.zi = 100.0;
    row.zo = 10.0;

    row.flagA = true;
    RotationCropData a = RowRotationData(row, zone, 15);
    EXPECT_EQ(a.structure[4], 7.0);
    EXPECT_EQ(a.structure[5], 73.0);
    EXPECT_EQ(a.structure[6], 20.0);
    EXPECT_EQ(a.structure[0], 1.0);

    row.flagA = false;
    row.flagB = true;
    RotationCropData b = RowRotationData(row, zone, 15);
    // Under flagB, crop 6 keeps its own 7 and takes crop 4's 5 and the 8 to 14 of crops 7 to 13.
    // The next lines check those crops end at zero.
    EXPECT_EQ(b.structure[6], 7.0 + 5.0 + (8 + 9 + 10 + 11 + 12 + 13 + 14));
    EXPECT_EQ(b.structure[4], 0.0);
    for (int k = 7; k <= 13; ++k) EXPECT_EQ(b.structure[k], 0.0);
    EXPECT_EQ(b.structure[5], 6.0);

    // Arable crops carry both row charges: 1000 + zi 100 + zo 10 = 1110. Pasture carries neither.
    EXPECT_EQ(b.costs[0], 1110.0);
    EXPECT_EQ(b.costs[13], 1110.0);
    EXPECT_EQ(b.costs[14], 1060.0);  // hayfield: drainage and half the liming
    EXPECT_EQ(b.costs[15], 1000.0);
}

TEST(LandUseBatch, RefusesBadInputsBeforeTheFirstRow) {
    std::vector<SubZoneData> zones = {MaizeZone()};
    std::vector<SoilRowData> rows = {Row(50, 40, 30), Row(50, 40, 30), Row(50, 40, 30)};
    // The message numbers rows from 1, so rows 2 and 3 are reported, each with its missing
    // sub-zone. Both appear in one error before any row is valued.
    rows[1].subZoneNo = 2;
    rows[2].subZoneNo = 0;
    BatchSettings settings;
    settings.search = Lengths(3, 4);
    settings.library = &Solver();
    settings.kk = 0.05;
    EXPECT_EQ(CalcCropRotationsBatch(zones, rows, settings).error,
              "Почвенные разности с несуществующей агроклиматической подзоной: 2 (подзона 2), 3 (подзона 0)");

    rows[1].subZoneNo = rows[2].subZoneNo = 1;
    // A zero, negative or NaN kk is refused, and no rows are returned.
    for (double kk : {0.0, -1.0, std::nan("")}) {
        settings.kk = kk;
        const BatchResult result = CalcCropRotationsBatch(zones, rows, settings);
        EXPECT_FALSE(result.error.isEmpty());
        EXPECT_TRUE(result.rows.empty());
    }
    settings.kk = 0.05;
    // A maximum length of 21 is refused.
    settings.search = Lengths(3, 21);
    EXPECT_FALSE(CalcCropRotationsBatch(zones, rows, settings).error.isEmpty());

    // The library file does not exist, so loading the solver fails. Its error text is passed
    // through.
    SolverLibrary missing(QStringLiteral("/nonexistent/libDUD3.so"));
    settings.search = Lengths(3, 4);
    settings.library = &missing;
    EXPECT_TRUE(CalcCropRotationsBatch(zones, rows, settings).error.contains("НЕ была найдена"));
    // Without an arable row the solver is not needed.
    for (auto& row : rows) row.suitability = 2;
    EXPECT_TRUE(CalcCropRotationsBatch(zones, rows, settings).error.isEmpty());
}

TEST(LandUseBatch, ParallelRunsEqualTheSingleThreadedRun) {
    std::vector<SubZoneData> zones = {MaizeZone(), MaizeZone()};
    // The second zone gets a random structure over crops 0, 1, 2, 13 and 7, and random prices.
    zones[1].structure = rotationtest::RandomCropData({0, 1, 2, 13, 7}, 3).structure;
    zones[1].prices = rotationtest::RandomCropData({}, 4).prices;
    std::vector<SoilRowData> rows;
    for (int i = 0; i < 24; ++i) {
        // Rows 3, 10 and 17 get suitability 2, rows 5 and 16 get 3, and the rest get 1. Odd rows
        // use the second zone with random yields, costs and humus.
        SoilRowData row = Row(30 + i, 35, 30, i % 7 == 3 ? 2 : i % 11 == 5 ? 3 : 1);
        const auto data = rotationtest::RandomCropData({}, 100 + i);
        if (i % 2) {
            row.yields = data.yields;
            row.costs = data.costs;
            row.humus = data.humus;
            row.subZoneNo = 2;
        }
        rows.push_back(row);
    }
    BatchSettings settings;
    settings.search = Lengths(3, 5);
    settings.kk = 0.05;
    settings.threads = 1;
    const BatchResult single = CalcCropRotationsBatch(zones, rows, settings);
    settings.threads = 4;
    const BatchResult parallel = CalcCropRotationsBatch(zones, rows, settings);
    ASSERT_TRUE(single.error.isEmpty());
    ASSERT_EQ(parallel.rows.size(), rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(single.rows[i].valued, rows[i].suitability <= 2);
        EXPECT_EQ(parallel.rows[i].valued, single.rows[i].valued);
        EXPECT_EQ(parallel.rows[i].landUse, single.rows[i].landUse);
        // Exact equality is required: threading must not change any value, not even by rounding.
        EXPECT_EQ(parallel.rows[i].value, single.rows[i].value);
        EXPECT_EQ(parallel.rows[i].cropNumbers, single.rows[i].cropNumbers);
        EXPECT_EQ(parallel.rows[i].shares, single.rows[i].shares);
    }
    EXPECT_EQ(single.rows[5].landUse, kNotComputed);  // suitability 3: not valued by type 1
    EXPECT_EQ(parallel.tally.programs, single.tally.programs);
    // The global counter ends at one count per row after the second run, so it does not add up
    // across runs.
    EXPECT_EQ(CalcUPKSZProgress.load(), int(rows.size()));
}

TEST(LandUseBatch, CancelLeavesUnreachedRowsUnvalued) {
    std::vector<SubZoneData> zones = {MaizeZone()};
    std::vector<SoilRowData> rows(10, Row(50, 40, 30));
    std::atomic<bool> cancel{false};
    std::atomic<int> progress{0};
    // The stand-in solver presses cancel while row 4 is solved.
    static std::atomic<int>* seen;
    static std::atomic<bool>* press;
    seen = &progress;
    press = &cancel;
    static SolverLibrary::Entry real = Solver().entry();
    SolverLibrary pressing(+[](double* a, double* b, const int* c, const int* d, const double* e,
                               const double* f, const double* g, const double* h, const double* i,
                               const int* j, double* k, int l, int m, int n, int o, int p, int q,
                               int r, const char* s, double t) {
        // Once four rows have reported progress, the next solver call sets cancel and then still
        // runs the real solver. Row 4 is nonetheless expected to stay unvalued, like every later
        // row.
        if (seen->load() == 4) press->store(true);
        return real(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t);
    });
    BatchSettings settings;
    settings.search = Lengths(3, 3);
    settings.kk = 0.05;
    settings.library = &pressing;
    settings.cancel = &cancel;
    settings.progress = &progress;
    const BatchResult result = CalcCropRotationsBatch(zones, rows, settings);
    EXPECT_TRUE(result.error.isEmpty());
    EXPECT_TRUE(result.cancelled);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(result.rows[i].valued, i < 4) << i;
        EXPECT_EQ(result.rows[i].landUse, i < 4 ? kArable : kNotComputed) << i;
    }
}

TEST(LandUseBatch, ProgramsTheSolverRefusesAreCountedAndReportedOnce) {
    SubZoneData zone = MaizeZone();
    for (int k = 0; k < 14; ++k) zone.structure[k] = 5.0;  // all 19 slots
    SoilRowData row = Row(50, 0, 0);
    row.yields[kPerennialGrassCode] = 40;  // the fallback rents 400, hayfield and pasture nothing
    std::vector<SoilRowData> rows(2, row);
    BatchSettings settings;
    // Two rows with lengths 8 and 9 make four programs. With all 19 slots as candidates, every one
    // exceeds the size limit and is refused.
    settings.search = Lengths(8, 9);
    settings.kk = 0.05;
    const BatchResult result = CalcCropRotationsBatch({zone}, rows, settings);
    ASSERT_TRUE(result.error.isEmpty());
    EXPECT_EQ(result.tally.programs, 4);
    EXPECT_EQ(result.tally.notSolved, 4);
    EXPECT_EQ(result.tally.tooLarge, 4);
    EXPECT_EQ(result.refusalReport(),
              "Программ севооборота, не решенных решателем: 4 из 4, из них больше предела N + M > 2000: 4. "
              "Для них взят доход многолетних трав.");
    // Every field perennial grasses at the shorter length.
    EXPECT_EQ(result.rows[0].cropNumbers[7], 6);
    // Fields 0 to 7 are filled and field 8 is empty, so length 8 was kept over 9.
    EXPECT_EQ(result.rows[0].cropNumbers[8], 0);
}
