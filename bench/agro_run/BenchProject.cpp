/*
 * Writes a benchmark project file from the schema template, seeded so that a seed always gives the
 * same data. Sub-zones are cloned from the fixture's first sub-zone, with random crop shares and
 * price levels. The KK and PP project values are then set. Land users and soil rows are inserted
 * in one transaction. The data is then read back by queries that stop the run before anything is
 * timed if it is not as generated.
 */
#include "BenchProject.h"

#include "AgroFixture.h"
#include "AgroTestDb.h"
#include "DataCheck.h"

#include "agro/calc/Crops.h"
#include "core/schema/TemplateFile.h"
#include "platform/db/Connection.h"

#include <algorithm>
#include <random>
#include <vector>

namespace velm::agro::bench {

namespace {
// Per crop 1..16: price (roubles per centner), cost per hectare and cost per centner of yield.
constexpr double kPrice[14] = {0, 900, 700, 850, 650, 900, 250, 200, 150, 700, 2500, 300, 1800, 2000};
// Index 0 is unused, so crop numbers index these tables directly; the price table covers crops
// 1..13 only.
constexpr double kCostPerHa[17] = {0,     9000,  8000,  8500,  7500,  45000, 4000,  5000, 12000,
                                   14000, 17000, 50000, 12000, 11000, 4000,  2500,  1500};
constexpr double kCostPerCentner[17] = {0, 40, 35, 40, 30, 40, 12, 10, 7, 35, 120, 15, 90, 100, 0, 10, 8};
}  // namespace

QString BenchDistrictCode() { return QStringLiteral("7700000100000"); }

void WriteBenchProject(const QString& path, const BenchRegionSize& size, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    auto between = [&](double a, double b) { return a + (b - a) * unit(random); };

    schema::WriteTemplate(path);
    db::Connection c(path);
    AgroReference ref = agrotest::MakeReference();
    const SubZone base = ref.subZones.front();
    ref.subZones.clear();
    // The price matrix is rebuilt from empty, so only the generated sub-zones get prices.
    ref.prices = PriceMatrix();
    for (int z = 1; z <= size.zones; ++z) {
        SubZone zone = base;
        zone.no = z;
        zone.ap = between(40, 80);
        // Cleared so that crops outside the drawn set keep share 0 after the shares are scaled to
        // 100.
        zone.vp.fill(0);
        // Winter wheat, barley, perennial grasses and fallow nearly everywhere; 4 to 9 others.
        std::vector<int> crops = {1, 2, 6};
        if (unit(random) < 0.8) crops.push_back(14);
        std::vector<int> others = {3, 4, 5, 7, 8, 9, 10, 11, 12, 13};
        std::shuffle(others.begin(), others.end(), random);
        // 4 + int(unit * 6) gives 4 to 9 other crops, because unit is below 1.
        crops.insert(crops.end(), others.begin(), others.begin() + 4 + int(unit(random) * 6));
        double total = 0;
        for (int k : crops) total += zone.vp[k] = between(2, 20);
        for (int k : crops) zone.vp[k] *= 100 / total;
        const double level = between(0.9, 1.1);
        // One level per zone, between 0.9 and 1.1, scales every crop's price alike.
        for (int k = 1; k <= 13; ++k) ref.prices.set(z, k, kPrice[k] * level);
        ref.subZones.push_back(zone);
    }
    agrotest::InsertReference(c, ref);

    // These are the same KK and PP values as the rotation benchmark's settings (0.03 and 15).
    c.exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = '0.03' WHERE VarName = 'KK'"));
    c.exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = '15' WHERE VarName = 'PP'"));
    // All land users and rows are inserted in one transaction, committed after the last row.
    db::Transaction transaction(c);
    // Users cycle through these four letter strings by u % 4, two of which are empty.
    const QString letters[] = {QString(), QStringLiteral("к4"), QStringLiteral("с6л3"), QString()};
    std::vector<qint64> users;
    // Each user's code is 77000001 followed by its index zero-padded to 5 digits; the KLADR check
    // below requires that prefix.
    for (int u = 0; u < size.landUsers; ++u)
        users.push_back(agrotest::InsertZor(c, QStringLiteral("Землепользователь %1").arg(u + 1),
                                            QStringLiteral("77000001%1").arg(u, 5, 10, QLatin1Char('0')),
                                            letters[u % 4]));
    for (int r = 0; r < size.rows; ++r) {
        SoilRow row = agrotest::MakeMineralRow();
        // Rows go to users round robin, so landUsers must be positive. The rows then use min(rows,
        // landUsers) distinct users: 3 rows over 5 users use 3.
        row.zorId = users[std::size_t(r % size.landUsers)];
        // The code is r zero-padded to at least 5 digits; only the first two rows' codes are
        // checked for length 5.
        row.code = QStringLiteral("%1").arg(r, 5, 10, QLatin1Char('0'));
        row.agroZoneNo = 1 + int(unit(random) * size.zones);
        row.percentG = between(1.5, 6.0);
        row.heightG = int(between(15, 60));
        row.percentGl = int(between(5, 60));
        row.zi = between(0, 500);
        row.zo = unit(random) < 0.2 ? between(0, 300) : 0.0;
        const double kind = unit(random);
        // About 85% kind 1, 12% kind 2 and 3% kind 3.
        row.priznakPrigodnId = kind < 0.85 ? 1 : kind < 0.97 ? 2 : 3;
        // The cost tables have entries only for 1..16, so crop::kCount must not exceed 16.
        for (int k = 1; k <= crop::kCount; ++k) {
            row.zv[k] = kCostPerHa[k] * between(0.9, 1.1);
            row.zu[k] = kCostPerCentner[k] * between(0.9, 1.1);
        }
        agrotest::InsertSoilRow(c, row);
    }
    transaction.commit();

    // Before anything is timed: every soil row is there, of a land user of the district, with its
    // code, sub-zone and humus as generated.
    using namespace benchdata;
    // One aggregate row checks the count, the distinct users, the sub-zone range and the humus
    // range against the bounds used in generation.
    CheckRows(c.handle(), "SELECT COUNT(*), COUNT(DISTINCT ZorPochvy.ZorID), MIN(AgroZoneNo), MAX(AgroZoneNo), "
                          "MIN(RegPochvy.PercentG), MAX(RegPochvy.PercentG) FROM ZorPochvy "
                          "JOIN RegPochvy ON RegPochvy.ID = ZorPochvy.RegPochvaID",
              [&](sqlite3_stmt* st) {
                  Require(sqlite3_column_int(st, 0) == size.rows, "the number of soil rows", ColumnText(st, 0));
                  Require(sqlite3_column_int(st, 1) == std::min(size.rows, size.landUsers), "the land users of the rows",
                          ColumnText(st, 1));
                  Require(sqlite3_column_int(st, 2) >= 1 && sqlite3_column_int(st, 3) <= size.zones, "the rows' sub-zones");
                  Require(sqlite3_column_double(st, 4) >= 1.5 && sqlite3_column_double(st, 5) <= 6.0, "the rows' humus");
              });
    CheckRows(c.handle(), "SELECT KLADR FROM Zors", [](sqlite3_stmt* st) {
        const std::string code = ColumnText(st, 0);
        Require(IsAddressCode(code) && code.rfind("77000001", 0) == 0, "a land user's KLADR", code);
    });
    CheckRows(c.handle(), "SELECT Code FROM RegPochvy ORDER BY ID LIMIT 2", [](sqlite3_stmt* st) {
        Require(ColumnText(st, 0).size() == 5 && AllDigits(ColumnText(st, 0)), "a soil row's code", ColumnText(st, 0));
    });
}

}  // namespace velm::agro::bench
