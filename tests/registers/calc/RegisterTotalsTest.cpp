#include "RegisterProject.h"
#include "platform/db/DataSet.h"
#include "registers/calc/MinCostRule.h"
#include "registers/calc/RegisterList.h"
#include "registers/calc/AllPlotsKeyOrder.h"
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
        if (i % 3 != 1) row.curCost = i * 777.77 + 0.005;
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

// The chain's columns, named as the list names them.
const char* const kChainColumns[] = {"AvSCCost",        "CurCost",       "CurSCCost", "SCCost2",
                                     "Cost2",           "ServitutCost",  "ServitutSCCost", "ServitutSCCost2",
                                     "ServitutCost2",   "TotalCost",     "TotalSCCost"};

// Every plot's value columns computed in C++ against the list's SQL, and the list's order by
// each of them (ascending, descending; every plot, one district) against the database's ORDER BY.
void expectAgreement(RegisterProject& p, bool chainChecked, const char* what) {
    const RegisterSettings s = p.settings();
    const ListQuery q = BuildRegisterList(p.db, s, ListRequest());
    if (chainChecked) {
        const MinCostRule rule = MinCostRule::Read(p.db, s);
        const AllPlotsTotalChain chain(s, rule);
        QStringList names;
        for (const char* c : kChainColumns) names << QString::fromLatin1(c);
        velm::db::Statement list =
            p.db.prepare(QStringLiteral("SELECT ID, %1 FROM (%2)").arg(names.join(QStringLiteral(", ")), q.sql));
        BindParams(list, q.params);
        int plots = 0;
        while (list.step()) {
            velm::db::Statement in = p.db.prepare(QStringLiteral(
                "SELECT CalcNo, Area, Cost, SCCost, CurCost, Servitut, ServitutPercent, AvSCCost FROM Parcels WHERE ID = ?1"));
            in.bind(1, list.int64(0));
            ASSERT_TRUE(in.step());
            RegisterPlotInputs inputs;
            if (!in.isNull(0)) inputs.calcNo = in.int64(0);
            inputs.area = column(in, 1);
            inputs.cost = column(in, 2);
            inputs.scCost = column(in, 3);
            inputs.curCost = column(in, 4);
            inputs.servitut = column(in, 5);
            inputs.servitutPercent = column(in, 6);
            inputs.avSCCost = column(in, 7);
            const RegisterPlotTotals t = chain(inputs);
            for (int i = 0; i < names.size(); ++i) {
                const std::optional<TotalsColumn> member = ChainColumn(names[i]);
                ASSERT_TRUE(member) << names[i].toStdString();
                EXPECT_TRUE(same(t.*(*member), column(list, i + 1)))
                    << what << ", plot " << list.int64(0) << ": " << names[i].toStdString() << " "
                    << (t.*(*member)).value_or(-1) << " against " << column(list, i + 1).value_or(-1);
            }
            ++plots;
        }
        EXPECT_GT(plots, 0) << what;
    }
    for (const char* sortField : kChainColumns)
        for (bool ascending : {true, false})
            for (const QString& place : {QString(), kDistrictA}) {
                // The totals in one district as well; the other columns for every plot.
                if (!place.isEmpty() && !QByteArray(sortField).startsWith("Total")) continue;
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
        {"a current value", {}, "UPDATE Parcels SET CurCost = CurCost * 3.3 - 1000"},
        // Values rounded to zero from either side (-0.0 and 0.0 are one value) and many equal values.
        {"values of either sign rounded to zero", {},
         "UPDATE Parcels SET Cost = 0.0000004, Servitut = IIF(ID % 2 = 0, -0.0000001, 0.0000001)"},
        {"decimals of values", {"LenCost=1"}, ""},
        {"decimals of specific values", {"LenSCCost=1"}, ""},
        {"a fixed minimum", {"TypeCost6=0", "EnterCost6=2500.5"}, ""},
        {"a minimum per square metre", {"TypeCost6=1", "EnterSCCost6=3.75"}, ""},
        {"the mean of type 6 as minimum", {"TypeCost6=2"}, ""},
        {"survey-cost bands", {"TypeCost6=3"},
         "INSERT INTO MejCosts (Ot, Do, Cost, PerGa) VALUES (0, 0.02, 900, 0), (0.02, 0.05, 150000, 1)"},
        {"survey-cost bands missing", {"TypeCost6=3"}, ""},
        // Figures at and past the edges of their ranges: the chain leaves the same values without
        // a value (in_value_range) as the SQL does.
        {"values past the range", {},
         "UPDATE Parcels SET Cost = CASE ID % 3 WHEN 0 THEN 1e308 WHEN 1 THEN 1.02e304 ELSE 9e999 END WHERE ID % 2 = 0"},
        {"adjustments at and past their bounds", {},
         "UPDATE Parcels SET Servitut = IIF(ID % 3 = 2, -1e9, NULL), "
         "ServitutPercent = CASE ID % 3 WHEN 0 THEN -250 WHEN 1 THEN 1e308 ELSE -100 END"},
        {"areas at their edges", {},
         "UPDATE Parcels SET Area = CASE ID % 4 WHEN 0 THEN 1e-9 WHEN 1 THEN 1e-306 WHEN 2 THEN 1e308 ELSE -3 END"},
        {"the mean of type 6 with a value past the range", {"TypeCost6=2"},
         "UPDATE Parcels SET Cost = 1e308 WHERE CalcNo = 6 AND ID % 2 = 0"},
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

namespace {

// The list's keys as the page's dataset reads them, the filter's values bound.
QList<qint64> datasetOrder(RegisterProject& p, const ListRequest& r, const QVariantMap& filterParams) {
    velm::db::DataSet ds(&p.db);
    ListQuery q = BuildRegisterList(p.db, p.settings(), r);
    q.params.insert(filterParams);
    q.applyTo(ds);
    ds.open();
    QList<qint64> keys;
    for (; !ds.eof(); ds.next()) keys << ds.field(QStringLiteral("ID")).value().toLongLong();
    return keys;
}

QList<qint64> sqlOrder(RegisterProject& p, const ListRequest& r, const QVariantMap& filterParams) {
    ListQuery q = BuildRegisterList(p.db, p.settings(), r);
    q.params.insert(filterParams);
    velm::db::Statement st = p.db.prepare(q.orderedKeySql());
    BindParams(st, q.params);
    QList<qint64> keys;
    while (st.step()) keys << st.int64(0);
    return keys;
}

}  // namespace

// The list of every plot is ordered from one flat read of Parcels by its key, by Parcels' own
// columns (numbers, texts under their collation, nulls) and by the columns of the value chain,
// also under a filter that reads nothing but Parcels' own columns; a segment's column, a filter
// on a computed column and the lists of one type are left to the SQL. Either way every order is
// the list's SQL order.
TEST(RegisterTotals, EveryOrderOfTheListOfEveryPlotIsTheSqlOrder) {
    RegisterProject p;
    addPlots(p);
    p.db.exec("INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (1, 'Жильё', '2', 2), (2, 'сад', '1', 1)");
    p.db.exec("UPDATE Parcels SET SegmentID = 1 + ID % 2 WHERE ID % 3 <> 0");
    p.db.exec("UPDATE Parcels SET Name = CASE ID % 6 WHEN 0 THEN 'Ёлка' WHEN 1 THEN 'елка' WHEN 2 THEN 'ЕЛЬ' "
              "WHEN 3 THEN NULL WHEN 4 THEN 'abc' ELSE 'ABC' END, "
              "CadastralNo2 = IIF(ID % 4 = 0, lower('34:01:0000001:' || (ID % 5)), '34:01:0000001:' || (ID % 5)), "
              "DateRecord = IIF(ID % 2 = 0, date('2024-01-01', '+' || ID || ' days'), NULL), "
              "InnerArea = IIF(ID % 3 = 0, ID * 2, NULL)");
    struct Filter {
        const char* condition;
        QVariant value;
        bool flat;  // read from Parcels itself
    } filters[] = {
        {"", {}, true},
        {"\"Area\" > :flt1", 150.0, true},
        {"\"Name\" = :flt1 COLLATE NOCASE", QStringLiteral("ёлка"), true},
        {"(\"Name\" IS NULL OR \"Name\" = '')", {}, true},
        {"\"CadastralNo2\" LIKE :flt1 ESCAPE '\\' AND NOT \"CalcNo\" IN (2, 4)", QStringLiteral("%:3"), true},
        {"date(\"DateRecord\") >= :flt1", QStringLiteral("2024-01-10"), true},
        {"\"TotalCost\" > :flt1", 1000.0, false},
        {"\"SegmentNo\" = :flt1", 2, false},
    };
    const QStringList places = {QString(), kDistrictA, kRegion};
    velm::db::Statement columns = p.db.prepare(BuildRegisterList(p.db, p.settings(), ListRequest()).sql);
    const QStringList segmentColumns = {"CodeCalcVRI", "NameVRI", "CodeVRI", "SegmentNo"};
    int flatOrders = 0;
    for (int i = -1; i < columns.columnCount(); ++i) {
        const QString name = i < 0 ? QString() : columns.columnName(i);
        for (const Filter& f : filters)
            for (bool ascending : {true, false}) {
                    // Each column and filter in one place of the three in turn.
                    const QString& place = places[(i + 1 + int(&f - filters) + ascending) % places.size()];
                    if (name.isEmpty() && !ascending) continue;  // unsorted is by the key, ascending
                    ListRequest r;
                    r.sortField = name;
                    r.sortAscending = ascending;
                    r.kladrCode = place;
                    r.filter = QString::fromUtf8(f.condition);
                    QVariantMap params;
                    if (f.value.isValid()) params.insert(QStringLiteral("flt1"), f.value);
                    const std::string what = "by " + (name.isEmpty() ? std::string("the key") : name.toStdString()) +
                                             (ascending ? "" : " descending") + ", filter " + f.condition + ", place " +
                                             place.toStdString();
                    const QList<qint64> expected = sqlOrder(p, r, params);
                    EXPECT_EQ(datasetOrder(p, r, params), expected) << what;

                    ListQuery q = BuildRegisterList(p.db, p.settings(), r);
                    q.params.insert(params);
                    ASSERT_TRUE(q.keyOrder) << what;
                    const auto flat = q.keyOrder(p.db, name.isEmpty() ? QStringLiteral("ID") : name, !ascending, q.params);
                    const bool expectFlat = f.flat && !segmentColumns.contains(name);
                    EXPECT_EQ(flat.has_value(), expectFlat) << what;
                    if (flat) {
                        EXPECT_EQ(QList<qint64>(flat->begin(), flat->end()), expected) << what;
                        ++flatOrders;
                    }
            }
    }
    EXPECT_GT(flatOrders, 300);

    ListRequest ofType;
    ofType.calcType = 2;
    EXPECT_FALSE(BuildRegisterList(p.db, p.settings(), ofType).keyOrder);
}

// What a filter may read to be applied to Parcels itself: its plain columns, bound values,
// literals and a few operators and functions; nothing that could mean another thing there.
TEST(RegisterTotals, FilterReadsOnlyPlainColumns) {
    const QSet<QString> plain = {"area", "name", "cadastralno2", "daterecord"};
    const struct {
        const char* condition;
        bool plainOnly;
    } cases[] = {
        {"\"Area\" > :flt1", true},
        {"\"area\" >= 1.5e3 AND (\"Name\" IS NOT NULL OR \"Name\" <> 'x''y')", true},
        {"\"Name\" LIKE :flt1 ESCAPE '\\'", true},
        {"date(\"DateRecord\") < :flt2 AND lower(Name) = 'a'", true},
        {"Area BETWEEN 1 AND 2 OR Area IN (3, 4)", true},
        {"\"TotalCost\" > 1", false},
        {"Parcels.Area > 1", false},
        {"\"Area\" > 1; DROP TABLE Parcels", false},
        {"\"Area\" > 1 -- )", false},
        {"\"Area\" > 1 /* */", false},
        {"\"Area\" > (SELECT MAX(Area) FROM Parcels)", false},
        {"random() > 0", false},
        {"\"Area\" > 'unclosed", false},
        {"[Area] > 1", false},
        {"`Area` > 1", false},
        {"\"Ar\"\"ea\" > 1", false},
        {"Area > 1x", false},
        {"Area > :", false},
        {"Area - 1 > 2 / 3", true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ReadsOnlyPlainColumns(QString::fromUtf8(c.condition), plain), c.plainOnly) << c.condition;
}
