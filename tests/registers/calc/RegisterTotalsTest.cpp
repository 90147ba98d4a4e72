#include "RegisterProject.h"
#include "platform/db/DataSet.h"
#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterList.h"
#include "registers/calc/RegisterTotals.h"
#include <gtest/gtest.h>
#include <cmath>
#include <cstring>

using namespace velm::registers;

namespace {

// Plots of every type with fractional figures, so that every rounding of the chain shows; no
// minimum value unless a case sets one (it would hide the steps before it).
void addPlots(RegisterProject& p) {
    p.setVar(QStringLiteral("TypeCost6"), QStringLiteral("0"));
    p.setVar(QStringLiteral("EnterCost6"), QStringLiteral("0"));
    for (int i = 0; i < 28; ++i) {
        PlotRow row{"", 1 + i % 7, 10.0 + i * 13.7, i % 2 ? kDistrictA : kDistrictB};
        row.scCost = i * 1.2345675;
        row.cost = i * 1000.0 / 3.0;
        if (i % 5 == 0) row.servitut = 7.125;
        if (i % 4 == 1) row.servitutPercent = 12.5;
        if (i % 3 == 2) row.avScCost = i * 0.61;
        p.addPlot(row);
    }
}

std::optional<double> column(const velm::db::Statement& st, int i) {
    if (st.isNull(i)) return std::nullopt;
    return st.real(i);
}

// Bit for bit: the same NULL, the same double.
bool same(std::optional<double> a, std::optional<double> b) {
    return a.has_value() == b.has_value() && (!a || std::memcmp(&*a, &*b, sizeof(double)) == 0 || *a == *b);
}

QList<qint64> datasetOrder(RegisterProject& p, const ListRequest& r) {
    velm::db::DataSet ds(&p.db);
    BuildRegisterList(p.db, p.settings(), r).applyTo(ds);
    ds.open();
    QList<qint64> keys;
    for (; !ds.eof(); ds.next()) keys << ds.field(QStringLiteral("ID")).value().toLongLong();
    return keys;
}

// Every plot's totals computed in C++ against the list's SQL, and the list's order by either
// total (ascending, descending; every plot, one district) against the database's ORDER BY.
void expectAgreement(RegisterProject& p, bool chainChecked, const char* what) {
    const RegisterSettings s = p.settings();
    const ListQuery q = BuildRegisterList(p.db, s, ListRequest());
    if (chainChecked) {
        const MinCostRule rule = MinCostRule::Read(p.db, s);
        const AllPlotsTotalChain chain(s, rule);
        velm::db::Statement list = p.db.prepare(QStringLiteral("SELECT ID, TotalCost, TotalSCCost FROM (%1)").arg(q.sql));
        BindParams(list, q.params);
        int plots = 0;
        while (list.step()) {
            velm::db::Statement in = p.db.prepare(QStringLiteral(
                "SELECT CalcNo, Area, Cost, SCCost, Servitut, ServitutPercent, AvSCCost FROM Parcels WHERE ID = ?1"));
            in.bind(1, list.int64(0));
            ASSERT_TRUE(in.step());
            RegisterPlotInputs inputs;
            if (!in.isNull(0)) inputs.calcNo = in.int64(0);
            inputs.area = column(in, 1);
            inputs.cost = column(in, 2);
            inputs.scCost = column(in, 3);
            inputs.servitut = column(in, 4);
            inputs.servitutPercent = column(in, 5);
            inputs.avSCCost = column(in, 6);
            const RegisterPlotTotals t = chain(inputs);
            EXPECT_TRUE(same(t.totalCost, column(list, 1))) << what << ", plot " << list.int64(0) << ": TotalCost "
                                                            << t.totalCost.value_or(-1) << " against "
                                                            << column(list, 1).value_or(-1);
            EXPECT_TRUE(same(t.totalSCCost, column(list, 2))) << what << ", plot " << list.int64(0) << ": TotalSCCost";
            ++plots;
        }
        EXPECT_GT(plots, 0) << what;
    }
    for (const char* sortField : {"TotalCost", "TotalSCCost"})
        for (bool ascending : {true, false})
            for (const QString& place : {QString(), kDistrictA}) {
                ListRequest r;
                r.sortField = QString::fromLatin1(sortField);
                r.sortAscending = ascending;
                r.kladrCode = place;
                EXPECT_EQ(datasetOrder(p, r), p.keysBySql(r))
                    << what << ", by " << sortField << (ascending ? "" : " descending") << (place.isEmpty() ? "" : " in one district");
            }
}

struct TotalInputChange {
    const char* what;
    QStringList vars;   // name=value pairs
    const char* sql;    // run on the plots (empty: none)
    bool chainChecked = true;
};

}  // namespace

// The list of every plot orders its keys by a total computed in C++ from the stored columns:
// whatever input of a total changes, the totals and the order are those of the list's SQL.
TEST(RegisterTotals, AgreeWithTheListsSqlWhateverInputChanges) {
    const std::vector<TotalInputChange> changes = {
        {"as made", {}, ""},
        {"a type", {}, "UPDATE Parcels SET CalcNo = 5 WHERE CalcNo IN (2, 6)"},
        {"no type", {}, "UPDATE Parcels SET CalcNo = NULL WHERE ID % 3 = 0"},
        {"the area", {}, "UPDATE Parcels SET Area = Area * 7.3 + 0.05"},
        {"a zero area", {}, "UPDATE Parcels SET Area = 0 WHERE ID % 2 = 0"},
        {"no area", {}, "UPDATE Parcels SET Area = NULL WHERE ID % 3 = 1"},
        {"the value", {}, "UPDATE Parcels SET Cost = Cost * 1.37 + 0.00005"},
        {"negative and tiny values", {}, "UPDATE Parcels SET Cost = IIF(ID % 2 = 1, -Cost, 0.0000004)"},
        {"no value", {}, "UPDATE Parcels SET Cost = NULL WHERE ID % 2 = 0"},
        {"the specific value", {}, "UPDATE Parcels SET SCCost = SCCost / 3.0"},
        {"negative and tiny specific values", {}, "UPDATE Parcels SET SCCost = IIF(ID % 2 = 1, -SCCost, 0.0000001)"},
        {"no specific value", {}, "UPDATE Parcels SET SCCost = NULL WHERE ID % 2 = 1"},
        {"an easement amount", {}, "UPDATE Parcels SET Servitut = ID * 3.3 - 40"},
        {"an easement percent", {}, "UPDATE Parcels SET Servitut = NULL, ServitutPercent = ID * 1.75 - 20"},
        {"a district mean", {}, "UPDATE Parcels SET AvSCCost = ID * 0.123456789"},
        {"no district mean", {}, "UPDATE Parcels SET AvSCCost = NULL"},
        {"decimals of values", {"LenCost=1"}, ""},
        {"decimals of specific values", {"LenSCCost=1"}, ""},
        {"a fixed minimum", {"TypeCost6=0", "EnterCost6=2500.5"}, ""},
        {"a minimum per square metre", {"TypeCost6=1", "EnterSCCost6=3.75"}, ""},
        {"the mean of type 6 as minimum", {"TypeCost6=2"}, ""},
        {"survey-cost bands", {"TypeCost6=3"},
         "INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.02, 900, 0), (0.02, 0.05, 150000, 1)"},
        {"survey-cost bands missing", {"TypeCost6=3"}, ""},
        // A text where a number belongs: the list orders by its SQL.
        {"a text for an area", {}, "UPDATE Parcels SET Area = 'много' WHERE ID = 5", false},
        {"a text for a type", {}, "UPDATE Parcels SET CalcNo = '2' || 'x' WHERE ID = 6", false},
    };
    for (const TotalInputChange& c : changes) {
        RegisterProject p;
        addPlots(p);
        for (const QString& v : c.vars) p.setVar(v.section('=', 0, 0), v.section('=', 1));
        if (std::strlen(c.sql) > 0) p.db.exec(QString::fromUtf8(c.sql));
        expectAgreement(p, c.chainChecked, c.what);
    }
}

// Only the total columns are ordered from the flat read; a list narrowed by a filter, or sorted
// by another column, is ordered by its SQL.
TEST(RegisterTotals, OnlyTheTotalsOfAnUnfilteredListOfEveryPlot) {
    RegisterProject p;
    addPlots(p);
    const QVariantMap none;
    EXPECT_FALSE(AllPlotsKeysByTotal(p.db, p.settings(), MinCostRule::Read(p.db, p.settings()), "Cost2", false, QString(),
                                     none));
    ListRequest filtered;
    filtered.filter = QStringLiteral("CalcNo <> 4");
    EXPECT_FALSE(BuildRegisterList(p.db, p.settings(), filtered).keyOrder);
    ListRequest ofType;
    ofType.calcType = 2;
    EXPECT_FALSE(BuildRegisterList(p.db, p.settings(), ofType).keyOrder);
    filtered.sortField = QStringLiteral("TotalCost");
    EXPECT_EQ(datasetOrder(p, filtered), p.keysBySql(filtered));
}
