/*
 * Tests for BuildRegisterList and the settings it reads. They cover the computed value columns on
 * a type page and on the page of every plot (page 0), the rounding of stored figures, the
 * minimum-value rules, address, land-user and filter restrictions, sorting, and which index the
 * queries use. Each case builds a fresh project and reads results through RegisterProject::listed,
 * keysBySql or the paged DataSet. The last test checks that RegisterSettingsCache runs no
 * statements until the connection reports a change or Reload is called.
 */
#include "RegisterProject.h"
#include "RoundedFigures.h"
#include "platform/db/DataSet.h"
#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterList.h"
#include "registers/calc/RegisterSettingsCache.h"
#include <gtest/gtest.h>
#include <cstdlib>

using namespace velm::registers;

namespace {

// One plot, the project variables set before it is added, and the one list column checked for it.
struct ChainCase {
    const char* what;
    int calcType;          // the plot's type, listed on its own page and on the all-parcels page
    PlotRow plot;
    QStringList vars;      // name=value pairs
    const char* column;
    double typePage;       // expected on the type page
    double allParcels;     // expected on the all-parcels page (NaN: not checked)
};

}  // namespace

TEST(RegisterList, ValueChainColumns) {
    // NaN marks a case whose all-parcels figure is not checked; it is tested with isnan because
    // NaN never compares equal.
    const double skip = std::nan("");
    // Worked figures: 1000 over 3 m² is 333.333, listed as 333.33 at two decimals, and 2.125 at
    // two decimals rounds half to even, giving 2.12. A district mean of 50 caps the specific value
    // of 100 (1000 over 10 m²), so the value becomes 500. A minimum of 5 per m² on 10 m² raises 30
    // to 50, and 7.0 over area 10 under rule 2 gives 100 from the value 1000. A current value of
    // 10 over 4 m² gives 2.5.
    const std::vector<ChainCase> cases = {
        {"specific value times area", 1, {"", 1, 100, kDistrictA, 9.0}, {}, "Cost2", 900, 900},
        {"tiny type-1 specific value shows 0", 1, {"", 1, 100, kDistrictA, 0.0000001}, {}, "SCCost2", 0, 0},
        {"value divided by area, specific decimals", 2, {"", 2, 3, kDistrictA, {}, 1000.0}, {"LenSCCost=2", "LenCost=4"},
         "SCCost2", 333.33, 333.33},
        {"half to even rounding of specific values", 5, {"", 5, 1, kDistrictA, 2.125}, {"LenSCCost=2"}, "SCCost2", 2.12, 2.12},
        {"amount adjustment wins over percent", 2, {"", 2, 10, kDistrictA, {}, 1000.0, 100.0, 10.0}, {}, "ServitutCost",
         1100, 1100},
        {"percent adjustment on the type page rounds the specific value first", 5,
         {"", 5, 3, kDistrictA, 1.0 / 3.0, {}, {}, 10.0}, {"LenSCCost=2", "LenCost=4"}, "ServitutCost", 1.08, skip},
        {"no district mean keeps the adjusted value", 2, {"", 2, 10, kDistrictA, {}, 1000.0}, {}, "ServitutCost2", 1000,
         1000},
        {"district mean caps the specific value", 2, {"", 2, 10, kDistrictA, {}, 1000.0, {}, {}, 50.0}, {},
         "ServitutSCCost2", 50, 50},
        {"district mean caps the value", 2, {"", 2, 10, kDistrictA, {}, 1000.0, {}, {}, 50.0}, {}, "ServitutCost2", 500, 500},
        {"district mean above keeps it", 2, {"", 2, 10, kDistrictA, {}, 1000.0, {}, {}, 500.0}, {}, "ServitutCost2", 1000,
         1000},
        {"fixed minimum raises a small value", 2, {"", 2, 10, kDistrictA, {}, 3000.0}, {"TypeCost6=0", "EnterCost6=5000"},
         "TotalCost", 5000, 5000},
        {"fixed minimum keeps a larger value", 2, {"", 2, 10, kDistrictA, {}, 7000.0}, {"TypeCost6=0", "EnterCost6=5000"},
         "TotalCost", 7000, 7000},
        {"total specific value follows the total", 2, {"", 2, 10, kDistrictA, {}, 3000.0},
         {"TypeCost6=0", "EnterCost6=5000"}, "TotalSCCost", 500, 500},
        {"minimum per square metre", 2, {"", 2, 10, kDistrictA, {}, 30.0}, {"TypeCost6=1", "EnterSCCost6=5"}, "TotalCost",
         50, 50},
        {"type 6 by specific value under rule 1", 6, {"", 6, 10, kDistrictA, 7.0, 1.0}, {"TypeCost6=1", "EnterSCCost6=0"},
         "SCCost2", 7, 7},
        {"type 6 by value under the other rules", 6, {"", 6, 10, kDistrictA, 7.0, 1000.0}, {"TypeCost6=2"}, "SCCost2", 100,
         100},
        {"current specific value", 7, {"", 7, 4, kDistrictA, {}, 1.0, {}, {}, {}, 10.0}, {}, "CurSCCost", 2.5, 2.5},
    };
    for (const ChainCase& c : cases) {
        RegisterProject p;
        // Splits each pair at its first '=' into a variable name and a value.
        for (const QString& v : c.vars) p.setVar(v.section('=', 0, 0), v.section('=', 1));
        const qint64 id = p.addPlot(c.plot);
        EXPECT_NEAR(p.listed(c.calcType, id, c.column).toDouble(), c.typePage, 1e-9) << c.what;
        if (!std::isnan(c.allParcels))
            EXPECT_NEAR(p.listed(0, id, c.column).toDouble(), c.allParcels, 1e-9) << c.what << " (all plots)";
    }
}

// A register lists a stored figure rounded at its column's decimals as every way out writes it:
// by value (type 2, its value and its specific value over an area of 1) and by specific value
// (type 5), on the type's page and on the page of every plot.
TEST(RegisterList, AStoredFigureIsListedAsItsTextRounded) {
    // Every figure is checked in a fresh project with both decimal settings at that figure's
    // decimals. An area of 1 makes a type-2 plot's value and specific value the same number.
    for (const auto& f : roundedfigures::kRoundedFigures) {
        SCOPED_TRACE(testing::Message() << f.stored << " at " << f.decimals);
        RegisterProject p;
        p.setVar("LenCost", QString::number(f.decimals));
        p.setVar("LenSCCost", QString::number(f.decimals));
        const qint64 byValue = p.addPlot({"", 2, 1, kDistrictA, {}, f.value});
        const qint64 bySpecific = p.addPlot({"", 5, 1, kDistrictA, f.value});
        // The expected number is the written text parsed back, and it is compared exactly, not
        // within a tolerance.
        const double written = std::strtod(f.written, nullptr);
        const struct {
            int calcType;
            qint64 id;
            const char* column;
        } listed[] = {{2, byValue, "Cost2"}, {2, byValue, "SCCost2"}, {2, byValue, "TotalCost"},
                      {0, byValue, "TotalSCCost"},
                      {5, bySpecific, "SCCost2"}, {5, bySpecific, "TotalSCCost"}, {0, bySpecific, "Cost2"}};
        for (const auto& l : listed)
            EXPECT_EQ(p.listed(l.calcType, l.id, l.column).toDouble(), written) << l.column << " on page " << l.calcType;
    }
}

TEST(RegisterList, AreaBandsRaiseToTheBandMinimum) {
    RegisterProject p;
    p.setVar("TypeCost6", "3");
    // The bands are inserted out of order and given in hectares. The bound parameters come out in
    // ascending order, converted to square metres: 0.5 ha becomes 5000 and 2 ha becomes 20000.
    p.db.exec("INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0.5, 2, 3000, 1), (0, 0.5, 1000, 0)");
    // The bands' figures are bound, never written into the text.
    const MinCostExpression expr = MinCost6Expr(p.db, p.settings(), "ServitutCost2");
    EXPECT_EQ(expr.sql,
              "IIF(Area < :minCost6Area1, max(ServitutCost2, :minCost6Band1), "
              "IIF(Area < :minCost6Area2, max(ServitutCost2, Area/10000.*:minCost6Band2), ServitutCost2))");
    EXPECT_EQ(expr.params, (QVariantMap{{"minCost6Area1", 5000.0}, {"minCost6Band1", 1000.0},
                                        {"minCost6Area2", 20000.0}, {"minCost6Band2", 3000.0}}));
    // Tracing the expression: a 4000 m² plot is under 5000, so it gets max(10, 1000). A 10000 m²
    // plot gets max(10, 1 ha × 3000) = 3000, and a 30000 m² plot passes both tests and keeps its
    // 10.
    struct Case { double area, cost, total; } cases[] = {
        {4000, 10, 1000},      // first band, per plot
        {10000, 10, 3000},     // second band, per hectare
        {10000, 5000, 5000},   // above the band minimum
        {30000, 10, 10},       // 3 ha and more fall through every band
    };
    for (const Case& c : cases) {
        const qint64 id = p.addPlot({"", 2, c.area, kDistrictA, {}, c.cost});
        EXPECT_NEAR(p.listed(2, id, "TotalCost").toDouble(), c.total, 1e-9) << c.area;
    }
}

TEST(RegisterList, EmptySurveyTableGivesOneNoticeAndAListThatOpens) {
    RegisterProject p;
    p.setVar("TypeCost6", "3");
    const qint64 id = p.addPlot({"", 2, 10, kDistrictA, {}, 100.0});
    ListRequest r;
    r.calcType = 2;
    // With rule 3 and an empty MejCosts table, the list flags the missing bands, still opens, and
    // leaves the total at the plot's own value.
    EXPECT_TRUE(BuildRegisterList(p.db, p.settings(), r).bandsMissing);
    EXPECT_NEAR(p.listed(2, id, "TotalCost").toDouble(), 100, 1e-9);
}

TEST(RegisterList, MeanOfType6ValuesIsTheMinimumUnderRule2) {
    RegisterProject p;
    p.setVar("TypeCost6", "2");
    p.addPlot({"", 6, 1, kDistrictA, {}, 1000.0});
    p.addPlot({"", 6, 3, kDistrictA, {}, 3000.0});  // (1000*1 + 3000*3) / 4 = 2500
    const qint64 small = p.addPlot({"", 2, 10, kDistrictA, {}, 100.0});
    // The type-2 plot's value of 100 is raised to the area-weighted mean of the type-6 values.
    EXPECT_NEAR(p.listed(2, small, "TotalCost").toDouble(), 2500, 1e-9);
}

TEST(RegisterList, AddressFilterAndOrCondition) {
    RegisterProject p;
    const qint64 a1 = p.addPlot({"34:01:1:1", 2, 10, kDistrictA, {}, 100.0});
    const qint64 a2 = p.addPlot({"34:01:1:2", 1, 20, kVillageA, 5.0});
    const qint64 b1 = p.addPlot({"34:02:1:1", 2, 30, kDistrictB, {}, 300.0});
    struct Case {
        const char* what;
        int type;
        QString code, filter;
        QList<qint64> keys;
    } cases[] = {
        {"no address lists every plot", 0, "", "", {a1, a2, b1}},
        {"the region lists every plot of it", 0, kRegion, "", {a1, a2, b1}},
        {"a district lists its places", 0, kDistrictA, "", {a1, a2}},
        {"a village lists exactly its code", 0, kVillageA, "", {a2}},
        {"an OR in the filter stays inside the district", 0, kDistrictA, "CalcNo = 2 OR Area > 25", {a1}},
        {"a type page keeps its type", 2, "", "", {a1, b1}},
        {"a type page with district and OR", 2, kDistrictB, "Area < 15 OR Area > 25", {b1}},
    };
    for (const Case& c : cases) {
        ListRequest r;
        r.calcType = c.type;
        r.kladrCode = c.code;
        r.filter = c.filter;
        EXPECT_EQ(p.keysBySql(r), c.keys) << c.what;
    }
}

TEST(RegisterList, LandUserWinsOverTheAddressOnType1) {
    RegisterProject p;
    const qint64 zor = p.addLandUser("Заря", kDistrictA);
    const qint64 mine = p.addPlot({"34:01:1:1", 1, 10, kDistrictA});
    p.addPlot({"34:01:1:2", 1, 10, kDistrictA});
    p.linkType1(mine, zor);
    ListRequest r;
    r.calcType = 1;
    // The address points to district B, yet the land user's link decides which plots are listed,
    // and the always-true OR filter cannot widen that to the unlinked plot.
    r.kladrCode = kDistrictB;
    r.landUserId = zor;
    r.filter = "1 = 1 OR 1 = 1";
    EXPECT_EQ(p.keysBySql(r), QList<qint64>{mine});
}

TEST(RegisterList, SortByComputedColumnIsDoneByTheDatabase) {
    RegisterProject p;
    const qint64 mid = p.addPlot({"34:01:1:1", 2, 10, kDistrictA, {}, 500.0});
    const qint64 high = p.addPlot({"34:01:1:2", 1, 10, kDistrictA, 90.0});
    const qint64 low = p.addPlot({"34:01:1:3", 2, 10, kDistrictA, {}, 100.0});
    ListRequest r;
    r.sortField = "TotalCost";
    // TotalCost is computed: 100, 500 and the type-1 plot's 9 per m² × 10 m² = 900. That gives
    // low, mid, high ascending.
    EXPECT_EQ(p.keysBySql(r), (QList<qint64>{low, mid, high}));
    r.sortAscending = false;
    EXPECT_EQ(p.keysBySql(r), (QList<qint64>{high, mid, low}));

    // The same order through the lazy dataset the pages use.
    velm::db::DataSet ds(&p.db);
    BuildRegisterList(p.db, p.settings(), r).applyTo(ds);
    ds.open();
    // The descending order must come out the same through the dataset's windowed reading as
    // through the plain ORDER BY.
    ASSERT_TRUE(ds.isWindowed());
    QList<qint64> seen;
    for (ds.first(); !ds.eof(); ds.next()) seen << ds.field("ID").value().toLongLong();
    EXPECT_EQ(seen, (QList<qint64>{high, mid, low}));
}

TEST(RegisterList, SortFieldMustBeAColumnName) {
    RegisterProject p;
    ListRequest r;
    // A sort field that is not a plain column name is refused with invalid_argument before any SQL
    // is built.
    r.sortField = "TotalCost; DROP TABLE Parcels";
    EXPECT_THROW(BuildRegisterList(p.db, p.settings(), r), std::invalid_argument);
}

TEST(RegisterList, AddressRestrictionUsesTheIndex) {
    RegisterProject p;
    for (int type : {0, 2}) {
        ListRequest r;
        r.calcType = type;
        r.kladrCode = kDistrictA;
        const ListQuery q = BuildRegisterList(p.db, p.settings(), r);
        // Column 3 of EXPLAIN QUERY PLAN output is the plan's text, where an index in use is
        // named.
        velm::db::Statement plan = p.db.prepare("EXPLAIN QUERY PLAN " + q.sql);
        BindParams(plan, q.params);
        QString text;
        while (plan.step()) text += plan.text(3) + "\n";
        EXPECT_TRUE(text.contains("Parcels_KLADR")) << type << text.toStdString();
    }
}

// The region holds every plot of its project: a list of it read through the address index
// fetches the whole table row by row in address order. No statement that the page's dataset runs
// for the region's list (opened, sorted by a total or another column either way, filtered, on
// the all-plots and a type page) may take that index; the list still leaves out the plots of
// another region.
TEST(RegisterList, RegionListsReadThePlotsInPlace) {
    RegisterProject p;
    const qint64 a = p.addPlot({"34:01:1:1", 2, 10, kDistrictA, {}, 100.0});
    const qint64 b = p.addPlot({"34:02:1:1", 2, 30000, kDistrictB, {}, 300.0});
    const qint64 c = p.addPlot({"34:01:1:2", 5, 20, kVillageA, 6.0});
    // This plot's address belongs to another region, so no case may list it.
    p.addPlot({"50:01:1:1", 2, 30, "5000100000000", {}, 300.0});
    struct Case {
        int type;
        const char* sortField;
        bool ascending;
        const char* filter;
        QList<qint64> keys;
    } cases[] = {
        {0, "", true, "", {a, b, c}},
        {0, "TotalCost", false, "", {b, c, a}},
        {0, "TotalCost", true, "", {a, c, b}},
        {0, "TotalCost", false, "\"Area\" > :flt1", {b, c}},
        {0, "CadastralNo2", false, "", {b, c, a}},
        {0, "Area", true, "", {a, c, b}},
        {0, "ServitutCost2", true, "", {a, c, b}},
        {2, "", true, "", {a, b}},
        {2, "TotalCost", false, "", {b, a}},
    };
    for (const Case& k : cases) {
        ListRequest r;
        r.calcType = k.type;
        r.kladrCode = kRegion;
        r.sortField = k.sortField;
        r.sortAscending = k.ascending;
        r.filter = k.filter;
        ListQuery q = BuildRegisterList(p.db, p.settings(), r);
        // The filter's placeholder is bound here, as a page would bind it, before the dataset
        // opens.
        q.params.insert("flt1", 15);
        const std::string what = std::to_string(k.type) + " " + k.sortField + " " + k.filter;

        std::vector<QString> statements;
        // Collects the text of every statement the dataset runs while it opens and reads the list,
        // so each can be explained afterwards.
        sqlite3_trace_v2(p.db.handle(), SQLITE_TRACE_STMT, [](unsigned, void* list, void* st, void*) {
            static_cast<std::vector<QString>*>(list)->push_back(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(st))));
            return 0;
        }, &statements);
        velm::db::DataSet ds(&p.db);
        q.applyTo(ds);
        ds.open();
        QList<qint64> listed;
        for (ds.first(); !ds.eof(); ds.next()) listed << ds.field(q.keyColumn).value().toLongLong();
        // Tracing is switched off before the statements are prepared for their plans, so those
        // EXPLAIN statements are not collected.
        sqlite3_trace_v2(p.db.handle(), 0, nullptr, nullptr);
        EXPECT_EQ(listed, k.keys) << what;

        ASSERT_FALSE(statements.empty()) << what;
        for (const QString& sql : statements) {
            velm::db::Statement plan = p.db.prepare("EXPLAIN QUERY PLAN " + sql);
            BindParams(plan, q.params);
            QString text;
            while (plan.step()) text += plan.text(3) + "\n";
            EXPECT_FALSE(text.contains("Parcels_KLADR")) << what << "\n" << sql.toStdString() << "\n" << text.toStdString();
        }
    }

    // With every plot in the region, the list of every plot needs no range at all; a plot without
    // an address keeps it.
    p.db.exec("DELETE FROM Parcels WHERE KLADR = '5000100000000'");
    ListRequest region;
    region.kladrCode = kRegion;
    // (The minimum-cost rule's figures are parameters of every list.)
    const auto rangeParams = [&] {
        QVariantMap params = BuildRegisterList(p.db, p.settings(), region).params;
        params.remove(QStringLiteral("minCost6"));
        return params;
    };
    EXPECT_TRUE(rangeParams().isEmpty());
    EXPECT_EQ(p.keysBySql(region), (QList<qint64>{a, b, c}));
    // A plot with no address gives the region list its range back, so that plot stays out;
    // clearing the code lists it too.
    const qint64 nowhere = p.addPlot({"34:03:1:1", 2, 10, QString(), {}, 1.0});
    EXPECT_FALSE(rangeParams().isEmpty());
    EXPECT_EQ(p.keysBySql(region), (QList<qint64>{a, b, c}));
    region.kladrCode.clear();
    EXPECT_EQ(p.keysBySql(region), (QList<qint64>{a, b, c, nowhere}));
}

// The settings as the pages ask for them on every enabling pass: read from the project once,
// again after the connection changed anything, and anew when asked to (after another open).
TEST(RegisterSettings, CacheReadsAgainOnlyAfterAChangeOrWhenAsked) {
    RegisterProject p;
    p.setVar("TypeCost6", "1");
    int statements = 0;
    // Counts every statement run on the connection, so a cached read shows up as no new
    // statements.
    sqlite3_trace_v2(p.db.handle(), SQLITE_TRACE_STMT, [](unsigned, void* n, void*, void*) {
        ++*static_cast<int*>(n);
        return 0;
    }, &statements);
    RegisterSettingsCache cache;
    EXPECT_EQ(cache.Read(p.db).typeCost6, 1);
    const int firstRead = statements;
    EXPECT_GT(firstRead, 0);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(cache.Read(p.db).typeCost6, 1);
    EXPECT_EQ(statements, firstRead) << "read again without a change";

    p.setVar("TypeCost6", "2");
    EXPECT_EQ(cache.Read(p.db).typeCost6, 2);
    // A no-op update still counts as a change to the connection, and the next read must run again
    // and get the same value.
    p.db.exec("UPDATE Parcels SET Area = Area");  // any change: read again, still right
    EXPECT_EQ(cache.Read(p.db).typeCost6, 2);
    sqlite3_trace_v2(p.db.handle(), 0, nullptr, nullptr);

    // Another open of the same file, changed meanwhile by another connection.
    const QString path = p.db.path();
    p.db.close();
    {
        velm::db::Connection other(path);
        other.exec("UPDATE ProjectData2 SET VarValue = '3' WHERE VarName = 'TypeCost6'");
    }
    p.db.open(path);
    // After another connection changed the file and it was reopened, Reload reads the new value
    // and later Reads keep it.
    EXPECT_EQ(cache.Reload(p.db).typeCost6, 3);
    EXPECT_EQ(cache.Read(p.db).typeCost6, 3);
}
