// Every load asks the rule the window asks: a figure outside its column's range is refused with
// a line naming the row, the column and the value, and nothing of the row is stored; where the
// load keeps such a figure (a plot's area), the line says so and what follows from it.
#include "BadValues.h"
#include "ImportTestSupport.h"
#include "RawWorkbook.h"
#include "platform/ValueRanges.h"
#include <gtest/gtest.h>
#include <QFile>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <functional>
#include <limits>
#include <map>

using namespace importtest;
namespace kind = velm::excel::ImportKind;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }
const QString kValue = QStringLiteral("Значение");

// A load that writes a column: its setup, the sheet's row before the value (the header first),
// the pairs besides the value's, the field the value is paired with, and what the project holds
// of the column afterwards when the row is refused.
struct Load {
    const char* table;
    const char* column;
    int kind;
    const char* field;
    std::function<void(ImportDb&)> setup;
    std::vector<QVariant> header, cells;
    std::vector<std::pair<QString, QString>> pairs;
    const char* stored;   // SELECT of what the load may change
    QStringList before;  // its result when the row is refused
    bool kept = false;   // the load keeps the figure with a note
};

void soilClassifiers(ImportDb& d) {
    d.db.exec(s("INSERT INTO Pochvy (ID, Name) VALUES (1, 'Чернозём'); INSERT INTO Litology (ID, Stroenie) VALUES (1, 'Суглинок');"
                "INSERT INTO PriznakiPrigodn (ID, Priznak) VALUES (1, 'Пригодна')"));
}
void cropPrice(ImportDb& d) {
    d.db.exec(s("INSERT INTO AgroZones (No) VALUES (1); INSERT INTO Vegetables (ID, Name) VALUES (1, 'Ячмень');"
                "INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV, CenaS) VALUES (1, 1, 500, 400)"));
}
std::function<void(ImportDb&)> plotOfType(int type) {
    return [type](ImportDb& d) {
        d.addParcel(QStringLiteral("61:44:0000001:0001"), type);
        d.db.exec(QStringLiteral("UPDATE Parcels SET Cost = 1000, SCCost = 10"));
    };
}

std::vector<Load> loads() {
    std::vector<Load> all;
    for (const char* column : {"HeightG", "PercentGl"})
        all.push_back({"RegPochvy", column, kind::RegPochvy, column, soilClassifiers,
                       {s("Код"), s("Тип"), s("Литология")}, {s("Ч-1"), 1, 1},
                       {{s("Код"), "Code"}, {s("Тип"), "PochvaID"}, {s("Литология"), "LitologyID"}},
                       "SELECT COUNT(*) FROM RegPochvy", {"0"}});
    for (const char* column : {"CenaV", "CenaS"})
        all.push_back({"VegetableCosts", column, kind::VegetableCosts, column, cropPrice, {s("Зона"), s("Культура")},
                       {1, s("Ячмень")}, {{s("Зона"), "AgroZoneNo"}, {s("Культура"), "VegetableName"}},
                       "SELECT CenaV, CenaS FROM VegetableCosts", {"500|400"}});
    // The value loads of every calculation type that has one, and the factor load of type 3.
    for (const int type : {2, 4, 5, 6, 7})
        for (const auto& [column, field] : {std::pair{"Cost", "Cost2"}, std::pair{"SCCost", "SCCost2"}})
            all.push_back({"Parcels", column, 10 + type, field, plotOfType(type), {s("КН")}, {s("61:44:1:1")},
                           {{s("КН"), "CadastralNo"}}, "SELECT Cost, SCCost FROM Parcels", {"1000|10"}});
    for (const char* column : {"Cost", "SCCost"})
        all.push_back({"Parcels", column, kind::Type3Factors, column, plotOfType(3), {s("КН")}, {s("61:44:1:1")},
                       {{s("КН"), "CadastralNo"}}, "SELECT Cost, SCCost FROM Parcels", {"1000|10"}});
    // The plot's adjustments, by every load that writes them.
    for (const int k : {kind::Type2Costs, kind::Type4Costs, kind::Type5Costs, kind::Type6Costs, kind::Type7Costs,
                        kind::Type3Factors})
        for (const char* column : {"Servitut", "ServitutPercent"})
            all.push_back({"Parcels", column, k, column, plotOfType(k == kind::Type3Factors ? 3 : k - 10),
                           {s("КН")}, {s("61:44:1:1")}, {{s("КН"), "CadastralNo"}},
                           "SELECT Servitut, ServitutPercent FROM Parcels", {"∅|∅"}});
    // The indexation of type 7, of a value in force that no figure within its range takes below zero.
    for (const char* column : {"Index", "IndexPercent"})
        all.push_back({"Type7", column, kind::Type7Costs, column,
                       [](ImportDb& d) {
                           plotOfType(7)(d);
                           d.db.exec(QStringLiteral("UPDATE Parcels SET CurCost = 5e15, Area = 1e6"));
                       },
                       {s("КН")}, {s("61:44:1:1")}, {{s("КН"), "CadastralNo"}}, "SELECT Cost, SCCost FROM Parcels",
                       {"1000|10"}});
    all.push_back({"Parcels", "CurCost", kind::Parcels, "CurCost", {}, {s("КН")}, {s("61:44:1:1")},
                   {{s("КН"), "CadastralNo2"}}, "SELECT COUNT(*) FROM Parcels", {"0"}});
    // A plot whose area is refused is stored without it (∅); a row refused stores no plot.
    all.push_back({"Parcels", "Area", kind::Parcels, "Area", {}, {s("КН")}, {s("61:44:1:1")},
                   {{s("КН"), "CadastralNo2"}}, "SELECT Area FROM Parcels", {}, true});
    all.push_back({"Parcels", "InnerArea", kind::Parcels, "InnerArea", {}, {s("КН")}, {s("61:44:1:1")},
                   {{s("КН"), "CadastralNo2"}}, "SELECT COUNT(*) FROM Parcels", {"0"}});
    for (const char* column : {"Area", "Cost", "SCCost"})
        all.push_back({"Analogs", column, kind::Analogs, column, {}, {s("Имя")}, {s("Аналог 1")}, {{s("Имя"), "Name"}},
                       "SELECT COUNT(*) FROM Analogs", {"0"}});
    return all;
}
}  // namespace

TEST(ValueRules, EveryLoadRefusesWhatTheWindowRefuses) {
    const std::vector<Load> all = loads();
    for (const badvalues::BadValue& bad : badvalues::kBadValues) {
        int ways = 0;
        for (const Load& load : all) {
            if (qstrcmp(load.table, bad.table) != 0 || qstrcmp(load.column, bad.column) != 0) continue;
            ++ways;
            SCOPED_TRACE(QStringLiteral("%1.%2 = %3, kind %4").arg(bad.table, bad.column).arg(bad.value).arg(load.kind).toStdString());
            ImportDb d;
            if (load.setup) load.setup(d);
            Rows rows = {load.header, load.cells};
            rows[0].push_back(kValue);
            rows[1].push_back(bad.value);
            auto pairs = load.pairs;
            pairs.emplace_back(kValue, QString::fromLatin1(load.field));
            Recorder rec;
            const auto out = d.load(load.kind, rows, pairs, &rec);
            ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
            const QString figure = velm::ShownFigure(bad.value);
            const QString line =
                load.kept ? s("Строка 2, cтолбец \"Значение\": значение \"%1\" %2; площадь не сохранена").arg(figure, s(bad.rule))
                          : s("Строка 2 пропущена, cтолбец \"Значение\": значение \"%1\" %2").arg(figure, s(bad.rule));
            EXPECT_EQ(rec.lines, QStringList{line});
            EXPECT_EQ(out.storedRows, load.kept ? 1 : 0);
            EXPECT_EQ(d.rows(QString::fromLatin1(load.stored)), load.kept ? QStringList{"∅"} : load.before);
        }
        EXPECT_GT(ways, 0) << bad.table << "." << bad.column << ": no load writes it";
    }
}

namespace {
// A 16-digit figure inside the range of a value: stored as written, not as the 15 digits it
// rounds to (1e+16, past the ceiling).
const badvalues::Figure k16Digits = {"9999999999999998", 9999999999999998.0,
                                     {nullptr, badvalues::kRegion, "должно быть не больше 1000", nullptr, badvalues::kRegion,
                                      nullptr}};

// How a cell carries a figure: as a text, or as a number cell whose figure the file writes with
// the same characters (the `<v>` of an .xlsx cell).
enum class CellForm { Text, Number };

// Every figure a workbook can carry by mistake, in a cell of `form`, against every load of every
// column of each kind of range: refused with a line quoting the cell as written, nothing of the
// row stored (a plot's area alone is left out of its plot, which is stored), or stored as written.
// No line says "inf", and a row counted stored stored the figure.
void holdEveryFigure(CellForm form) {
    const std::vector<Load> all = loads();
    std::vector<badvalues::Figure> figures(std::begin(badvalues::kFigures), std::end(badvalues::kFigures));
    figures.push_back(k16Digits);
    int tried = 0;
    for (const badvalues::RangedColumn& ranged : badvalues::kRangedColumns) {
        int ways = 0;
        for (const Load& load : all) {
            if (qstrcmp(load.table, ranged.table) != 0 || qstrcmp(load.column, ranged.column) != 0) continue;
            ++ways;
            for (const badvalues::Figure& figure : figures) {
                // An indexation of 10^16 roubles takes the value in force past the ceiling: the
                // figure computed is refused (EveryLoadRefusesAFigureItComputesOutsideItsRange).
                if (&figure == &figures.back() && qstrcmp(load.table, "Type7") == 0) continue;
                // A figure an office suite computed is read as it shows it (EveryLoadReadsAComputedCellAsTheSuiteShowsIt).
                if (qstrcmp(figure.text, "0.30000000000000004") == 0) continue;
                ++tried;
                const char* rule = figure.rule[ranged.kind];
                SCOPED_TRACE(QStringLiteral("%1.%2 = \"%3\" as a %4 cell, kind %5")
                                 .arg(ranged.table, ranged.column, figure.text,
                                      form == CellForm::Text ? QStringLiteral("text") : QStringLiteral("number"))
                                 .arg(load.kind)
                                 .toStdString());
                ImportDb d;
                if (load.setup) load.setup(d);
                Rows rows = {load.header, load.cells};
                rows[0].push_back(kValue);
                rows[1].push_back(form == CellForm::Text ? QVariant(s(figure.text)) : QVariant(QByteArray(figure.text)));
                auto pairs = load.pairs;
                pairs.emplace_back(kValue, QString::fromLatin1(load.field));
                Recorder rec;
                const auto out = d.load(load.kind, rows, pairs, &rec);
                ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
                EXPECT_FALSE(rec.lines.join(' ').contains(QLatin1String("inf"))) << rec.lines.join('\n').toStdString();
                const QString stored = QStringLiteral("SELECT \"%1\" FROM %2").arg(ranged.column, ranged.table);
                if (!rule) {
                    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join('\n').toStdString();
                    EXPECT_EQ(out.storedRows, 1);
                    // A value load leaves a figure of 0 as stored; every other figure, a money column's
                    // (a crop's price) too, is stored as written.
                    if (figure.value != 0) EXPECT_EQ(d.db.scalar(stored).toDouble(), figure.value);
                    continue;
                }
                const QString why = rule == badvalues::kNoFigure    ? s("содержит неверные данные \"%1\"").arg(s(figure.text))
                                    : rule == badvalues::kMoreDigits ? s(badvalues::kMoreDigitsReason).arg(s(figure.text))
                                                                     : s("значение \"%1\" %2").arg(s(figure.text), s(rule));
                // A text the reader refuses is no figure of the row: the row is refused whole.
                const bool kept = load.kept && rule != badvalues::kNoFigure && rule != badvalues::kMoreDigits;
                EXPECT_EQ(rec.lines, QStringList{kept ? s("Строка 2, cтолбец \"Значение\": %1; площадь не сохранена").arg(why)
                                                      : s("Строка 2 пропущена, cтолбец \"Значение\": %1").arg(why)});
                EXPECT_EQ(out.storedRows, kept ? 1 : 0);
                EXPECT_EQ(d.rows(QString::fromLatin1(load.stored)), kept ? QStringList{"∅"} : load.before);
            }
        }
        EXPECT_GT(ways, 0) << ranged.table << "." << ranged.column << ": no load writes it";
    }
    EXPECT_GT(tried, 0);
}
}  // namespace

TEST(ValueRules, EveryLoadHoldsEveryFigureToItsColumnsRange) { holdEveryFigure(CellForm::Text); }

// A number cell's figure as a table program stores it ("4.9e-324", "1e309", "9999999999999998" in
// the `<v>` of an .xlsx cell, even "0x10" in one made by hand) is read as the same characters in
// a text cell are: never as 0, as "inf" or as the 15 digits it rounds to.
TEST(ValueRules, EveryLoadHoldsEveryFigureOfANumberCellToItsColumnsRange) { holdEveryFigure(CellForm::Number); }

// A cell an office suite computed holds the binary noise past the 15 significant digits the suite
// computes with and shows (0.1 + 0.2 as 0.30000000000000004, 1.1 * 3 as 3.3000000000000003): every
// load that takes figures stores the figure shown where it fits the column's decimals, and still
// refuses a figure of more decimals than the column keeps at that precision (2.00005 at four), in
// the words typing uses; a figure within the column's decimals is stored as written. A factor's
// figure, of any decimals, is read by the same rule: 2.0999999999999996 stored so fell below a
// subgroup's bound of 2.1.
TEST(ValueRules, EveryLoadReadsAComputedCellAsTheSuiteShowsIt) {
    std::vector<Load> all = loads();
    for (const char* column : {"ZI", "ZO"})
        all.push_back({"RegPochvy", column, kind::RegPochvy, column, soilClassifiers,
                       {s("Код"), s("Тип"), s("Литология")}, {s("Ч-1"), 1, 1},
                       {{s("Код"), "Code"}, {s("Тип"), "PochvaID"}, {s("Литология"), "LitologyID"}},
                       "SELECT COUNT(*) FROM RegPochvy", {"0"}});
    all.push_back({"RegZatraty", "ZV1", kind::RegZatraty, "ZV1",
                   [](ImportDb& d) {
                       soilClassifiers(d);
                       d.db.exec(s("INSERT INTO AgroZones (No) VALUES (1);"
                                   "INSERT INTO RegPochvy (ID, Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES (1, 'Ч-1', 1, 1, 1)"));
                   },
                   {s("Код"), s("Зона")}, {s("Ч-1"), 1}, {{s("Код"), "Code"}, {s("Зона"), "AgroZoneNo"}},
                   "SELECT COUNT(*) FROM RegZatraty", {"0"}});
    all.push_back({"ZorPochvy", "Area", kind::ZorPochvy, "Area",
                   [](ImportDb& d) {
                       soilClassifiers(d);
                       d.db.exec(s("INSERT INTO AgroZones (No) VALUES (1);"
                                   "INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'СПК Колос', '6100000100000');"
                                   "INSERT INTO RegPochvy (ID, Code, PochvaID, LitologyID, PriznakPrigodnID) VALUES (1, 'Ч-1', 1, 1, 1)"));
                   },
                   {s("Хозяйство"), s("КЛАДР"), s("Почва"), s("Зона")}, {s("СПК Колос"), s("6100000100000"), s("Ч-1"), 1},
                   {{s("Хозяйство"), "ZorsName"}, {s("КЛАДР"), "KLADR"}, {s("Почва"), "Code"}, {s("Зона"), "AgroZoneNo"}},
                   "SELECT COUNT(*) FROM ZorPochvy", {"0"}});
    // The factor columns, of the type-3 plots and of the analogs: a figure of any decimals.
    const auto factor = [](ImportDb& d) {
        d.db.exec(s("INSERT INTO Factors (ID, Name, Numeric, DataSource, Standart) VALUES (1, 'Удалённость', 1, 'База', 1);"
                    "ALTER TABLE Type3 ADD COLUMN FF1 DOUBLE; ALTER TABLE Analogs ADD COLUMN FF1 DOUBLE"));
    };
    all.push_back({"Type3", "FF1", kind::Type3Factors, "FF1",
                   [factor](ImportDb& d) {
                       factor(d);
                       plotOfType(3)(d);
                   },
                   {s("КН")}, {s("61:44:1:1")}, {{s("КН"), "CadastralNo"}}, "SELECT FF1 FROM Type3", {"∅"}});
    all.push_back({"Analogs", "FF1", kind::Analogs, "FF1", factor, {s("Имя")}, {s("Аналог 1")}, {{s("Имя"), "Name"}},
                   "SELECT COUNT(*) FROM Analogs", {"0"}});
    const struct {
        const char* written;
        double shown;
    } cells[] = {{"0.30000000000000004", 0.3}, {"3.3000000000000003", 3.3}, {"2.0999999999999996", 2.1}, {"2.00005", 2.00005}};
    int ways = 0;
    for (const Load& load : all) {
        const velm::ValueRange* range = velm::ColumnRange(s(load.table), s(load.column));
        // The bounds of a soil variety's clay and humus horizon leave no room for these figures.
        if (range && range->decimals < 0) continue;
        // A column without a range keeps any decimals: every figure shown fits it.
        const int decimals = range ? range->decimals : std::numeric_limits<int>::max();
        ++ways;
        for (const auto& cell : cells) {
            SCOPED_TRACE(QStringLiteral("%1.%2 = %3, kind %4").arg(s(load.table), s(load.column), s(cell.written)).arg(load.kind).toStdString());
            ImportDb d;
            if (load.setup) load.setup(d);
            Rows rows = {load.header, load.cells};
            rows[0].push_back(kValue);
            rows[1].push_back(QVariant(QByteArray(cell.written)));
            auto pairs = load.pairs;
            pairs.emplace_back(kValue, QString::fromLatin1(load.field));
            Recorder rec;
            const auto out = d.load(load.kind, rows, pairs, &rec);
            ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
            const QString stored = QStringLiteral("SELECT \"%1\" FROM %2").arg(s(load.column), s(load.table));
            if (velm::FigureDecimals(cell.shown) <= decimals) {
                EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join('\n').toStdString();
                EXPECT_EQ(out.storedRows, 1);
                EXPECT_EQ(d.db.scalar(stored).toDouble(), cell.shown);
                continue;
            }
            const QString why = s("значение \"%1\" %2").arg(s(cell.written), velm::DecimalsRule(decimals));
            EXPECT_EQ(rec.lines, QStringList{load.kept ? s("Строка 2, cтолбец \"Значение\": %1; площадь не сохранена").arg(why)
                                                       : s("Строка 2 пропущена, cтолбец \"Значение\": %1").arg(why)});
            EXPECT_EQ(out.storedRows, load.kept ? 1 : 0);
            EXPECT_EQ(d.rows(QString::fromLatin1(load.stored)), load.kept ? QStringList{"∅"} : load.before);
        }
    }
    EXPECT_GT(ways, 20);
}

// An empty cell is no figure: a peat variety has neither clay nor a humus horizon, and is stored.
TEST(ValueRules, AnEmptyCellIsNoFigure) {
    ImportDb d;
    soilClassifiers(d);
    const Rows rows = {{s("Код"), s("Тип"), s("Литология"), s("Глина")}, {s("Т-1"), 1, 1, {}}, {s("Т-2"), 1, 1, 80}};
    Recorder rec;
    const auto out = d.load(kind::RegPochvy, rows,
                            {{"Код", "Code"}, {"Тип", "PochvaID"}, {"Литология", "LitologyID"}, {"Глина", "PercentGl"}}, &rec);
    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join('\n').toStdString();
    EXPECT_EQ(out.storedRows, 2);
    EXPECT_EQ(d.rows("SELECT Code, PercentGl FROM RegPochvy ORDER BY ID"), (QStringList{s("Т-1|0"), s("Т-2|80")}));
}

// A figure a load computes is held to the range of the column it goes to, as a figure it reads:
// the row is refused with a line naming the row, the cell the figure was computed from and the
// figure, and nothing of the row is stored. The value load of type 7 is the load that computes
// the figures it stores (the value indexed from the value in force, and the specific value).
TEST(ValueRules, EveryLoadRefusesAFigureItComputesOutsideItsRange) {
    struct Case {
        const char* what;
        double curCost, area;
        std::vector<std::pair<QString, QVariant>> cells;  // header and cell, each paired with its field
        const char* refusedColumn;                        // the header the line names
        const char* computed;                             // "КС (руб.)", "УПКС (руб./м2)"
        const char* figure;  // the figure computed as the line quotes it: at the column's 4 decimals
        const char* rule;
    };
    const QString percent = s("Индексация (%)"), roubles = s("Индексация (руб.)"), cost = s("КС");
    const double inForce = 2372080.91;
    const std::vector<Case> cases = {
        {"an indexation of 1000 % of a value near the ceiling", 1e15, 1000, {{percent, 1000}}, "Индексация (%)",
         "КС (руб.)", "11000000000000000.0000", "должно быть меньше 10000000000000000"},
        {"an indexation of -1 000 000 000 roubles", inForce, 1000, {{roubles, -1e9}}, "Индексация (руб.)", "КС (руб.)",
         "-997627919.0900", "не может быть отрицательным"},
        {"a value in force below zero indexed by roubles", -5000, 1000, {{roubles, 100}}, "Индексация (руб.)",
         "КС (руб.)", "-4900.0000", "не может быть отрицательным"},
        {"a value in force below zero indexed by percent", -5000, 1000, {{percent, 10}}, "Индексация (%)", "КС (руб.)",
         "-5500.0000", "не может быть отрицательным"},
        {"the percent replaces the roubles and is named", -5000, 1000, {{roubles, 1000}, {percent, 10}},
         "Индексация (%)", "КС (руб.)", "-5500.0000", "не может быть отрицательным"},
        {"a value read in the same row is replaced by the one computed", -5000, 1000, {{cost, 500}, {percent, 10}},
         "Индексация (%)", "КС (руб.)", "-5500.0000", "не может быть отрицательным"},
        // Said in words, without "inf".
        {"a value past any number", 1e308, 1000, {{percent, 200}}, "Индексация (%)", "КС (руб.)", nullptr,
         "не является конечным числом"},
        {"a specific value at the ceiling", 2e13, 0.0015, {{roubles, 1}}, "Индексация (руб.)", "УПКС (руб./м2)",
         "13333333333334000.0000", "должно быть меньше 10000000000000000"},
        // 0.1 - 0.3 is held as -0.19999999999999998: quoted at the column's decimals, not in binary digits.
        {"a value in force of 0.1 indexed by -0.3 roubles", 0.1, 1000, {{roubles, -0.3}}, "Индексация (руб.)",
         "КС (руб.)", "-0.2000", "не может быть отрицательным"},
    };
    const std::map<QString, const char*> fields = {{percent, "IndexPercent"}, {roubles, "Index"}, {cost, "Cost2"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ImportDb d;
        d.addParcel(QStringLiteral("61:44:0000001:0001"), 7);
        d.db.exec(QStringLiteral("UPDATE Parcels SET Cost = 1000, SCCost = 10, CurCost = ?1, Area = ?2"), {c.curCost, c.area});
        Rows rows = {{s("КН")}, {s("61:44:1:1")}};
        std::vector<std::pair<QString, QString>> pairs = {{s("КН"), "CadastralNo"}};
        for (const auto& [header, cell] : c.cells) {
            rows[0].push_back(header);
            rows[1].push_back(cell);
            pairs.emplace_back(header, QString::fromLatin1(fields.at(header)));
        }
        Recorder rec;
        const auto out = d.load(kind::Type7Costs, rows, pairs, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        const QString figure = c.figure ? s(c.figure) + QLatin1Char(' ') : QString();
        EXPECT_EQ(rec.lines, QStringList{s("Строка 2 пропущена, cтолбец \"%1\": вычисленное значение %2 %3%4")
                                             .arg(s(c.refusedColumn), s(c.computed), figure, s(c.rule))});
        EXPECT_FALSE(rec.lines.join(' ').contains(QLatin1String("inf")));
        EXPECT_EQ(out.storedRows, 0);
        EXPECT_EQ(d.rows("SELECT Cost, SCCost FROM Parcels"), QStringList{"1000|10"});
        EXPECT_EQ(d.rows("SELECT [Index], IndexPercent FROM Type7"), QStringList{"∅|∅"});
    }
}

// The figures an indexation gives within the ranges are stored as before.
TEST(ValueRules, AComputedFigureWithinItsRangeIsStored) {
    ImportDb d;
    d.addParcel(QStringLiteral("61:44:0000001:0001"), 7);
    d.db.exec(QStringLiteral("UPDATE Parcels SET Cost = 1000, SCCost = 10, CurCost = 3000, Area = 100"));
    const Rows rows = {{s("КН"), s("Индексация (%)")}, {s("61:44:1:1"), -50}};
    Recorder rec;
    const auto out = d.load(kind::Type7Costs, rows, {{s("КН"), "CadastralNo"}, {s("Индексация (%)"), "IndexPercent"}}, &rec);
    EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join('\n').toStdString();
    EXPECT_EQ(out.storedRows, 1);
    EXPECT_EQ(d.rows("SELECT Cost, SCCost FROM Parcels"), QStringList{"1500|15"});
    EXPECT_EQ(d.rows("SELECT IndexPercent FROM Type7"), QStringList{"-50"});
}

// The neighbours of a type-5 plot are lists, each item held to its range: a share of the perimeter
// within 0–100 %, a neighbour's specific value as any value. The first item refused is quoted.
TEST(ValueRules, EveryItemOfANeighbourListIsHeldToItsRange) {
    struct Case {
        const char* field;
        const char* list;
        const char* refused;  // the item's line; null: stored
    } cases[] = {
        {"BorderPerimetrs", "40;60", nullptr},
        {"BorderPerimetrs", "40; 500", "значение \"500\" должно быть не больше 100"},
        {"BorderPerimetrs", "-10\n110", "значение \"-10\" не может быть отрицательным"},
        {"BorderPerimetrs", "25;1e-9", "значение \"1e-9\" отлично от нуля, но меньше 0.0001 по модулю"},
        // An item is a figure as a whole, read as every figure is: none is read from its front.
        {"BorderPerimetrs", "0x10; 50", "содержит неверные данные \"0x10\""},
        {"BorderPerimetrs", "50;25 %", "содержит неверные данные \"25 %\""},
        {"BorderPerimetrs", "4.9e-324", "значение \"4.9e-324\" отлично от нуля, но меньше 0.0001 по модулю"},
        {"BorderSCCosts", "100,5;200", nullptr},
        {"BorderSCCosts", "100;-5", "значение \"-5\" не может быть отрицательным"},
        {"BorderSCCosts", "1e308", "значение \"1e308\" должно быть меньше 10000000000000000"},
        {"BorderSCCosts", "1e400", "содержит неверные данные \"1e400\""},
        {"BorderSCCosts", "100;9999999999999998", nullptr},
        // Read as written, or refused for digits the double would not keep.
        {"BorderSCCosts", "100;9007199254740993", "в числе \"9007199254740993\" больше значащих цифр, чем сохраняет число"},
        {"BorderSCCosts", "100;9999999999999999", "в числе \"9999999999999999\" больше значащих цифр, чем сохраняет число"},
        {"BorderPerimetrs", "60.000000000000001", "в числе \"60.000000000000001\" больше значащих цифр, чем сохраняет число"},
        {"BorderSCCosts", "100.1234;123456789012345.6", nullptr},
        // A neighbour's УПКС keeps four decimals, as the plot's own does.
        {"BorderSCCosts", "0.30000000000000004;123456789012345.6",
         "значение \"0.30000000000000004\" должно иметь не более 4 цифр после десятичного разделителя"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 = %2").arg(s(c.field), s(c.list)).toStdString());
        ImportDb d;
        plotOfType(5)(d);
        const Rows rows = {{s("КН"), kValue}, {s("61:44:1:1"), s(c.list)}};
        Recorder rec;
        const auto out = d.load(kind::Type5Costs, rows, {{s("КН"), "CadastralNo"}, {kValue, s(c.field)}}, &rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        const QString stored = d.db.scalar(QStringLiteral("SELECT %1 FROM Type5").arg(s(c.field))).toString();
        if (!c.refused) {
            EXPECT_TRUE(rec.lines.isEmpty()) << rec.lines.join('\n').toStdString();
            EXPECT_EQ(stored, s(c.list));
            continue;
        }
        EXPECT_EQ(rec.lines, QStringList{s("Строка 2 пропущена, cтолбец \"Значение\": %1").arg(s(c.refused))});
        EXPECT_EQ(out.storedRows, 0);
        EXPECT_TRUE(stored.isEmpty());
    }
}

namespace {
// A type-6 value workbook: six plots, each with a figure of its value (КС) in a number cell.
struct TypeSixBook {
    ImportDb d;
    TypeSixBook() {
        for (int n = 1; n <= 6; ++n) d.addParcel(QStringLiteral("61:44:0000001:000%1").arg(n), 6);
        d.db.exec(QStringLiteral("UPDATE Parcels SET Cost = 1000, SCCost = 10"));
    }
    // Loads `file`, whose rows are those of `rows`' form: the header, then a row of each plot.
    velm::excel::ImportOutcome load(const QString& file, Recorder& rec) {
        const Rows header = {{s("КН"), s("КС")}};
        velm::excel::ImportJob job;
        job.kind = kind::Type6Costs;
        job.fileName = file;
        job.relations = Pairs(header, {{s("КН"), "CadastralNo"}, {s("КС"), "Cost2"}});
        return d.run(job, rec);
    }
};

// The .ods of the plots' rows by hand, each figure its cell's office:value as written.
void WriteOds(const QString& path, const std::vector<QByteArray>& figures) {
    const auto text = [](const QString& t) {
        return "<table:table-cell office:value-type=\"string\"><text:p>" + t.toUtf8() + "</text:p></table:table-cell>";
    };
    QByteArray rows = "<table:table-row>" + text(s("КН")) + text(s("КС")) + "</table:table-row>";
    for (size_t i = 0; i < figures.size(); ++i)
        rows += "<table:table-row>" + text(QStringLiteral("61:44:1:%1").arg(i + 1)) +
                "<table:table-cell office:value-type=\"float\" office:value=\"" + figures[i] + "\"><text:p>" + figures[i] +
                "</text:p></table:table-cell></table:table-row>";
    const QByteArray content =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><office:document-content "
        "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
        "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
        "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\"><office:body>"
        "<office:spreadsheet><table:table table:name=\"Sheet1\">" + rows +
        "</table:table></office:spreadsheet></office:body></office:document-content>";
    const QByteArray manifest =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?><manifest:manifest "
        "xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" manifest:version=\"1.2\">"
        "<manifest:file-entry manifest:full-path=\"/\" "
        "manifest:media-type=\"application/vnd.oasis.opendocument.spreadsheet\"/>"
        "<manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/></manifest:manifest>";
    WriteArchive(path, {{"mimetype", "application/vnd.oasis.opendocument.spreadsheet"},
                        {"META-INF/manifest.xml", manifest},
                        {"content.xml", content}});
}

QByteArray DoubleBytes(double v) {
    QByteArray b(8, '\0');
    std::memcpy(b.data(), &v, 8);  // little-endian, as the records hold it
    return b;
}
}  // namespace

// A value workbook whose number cells carry a figure a file can carry by mistake, as each format
// stores a number: the `<v>` of an .xlsx cell, the office:value of an .ods cell (as written in
// both), the double of an .xls number record (written as the shortest text that reads back as
// it). Each is refused naming its row, its column and the figure as written, or stored as
// written; no line says "inf"; the rows counted stored are the rows that stored their figure.
// A figure the double holds only with other digits is refused for that; one of more than 15
// digits that it holds is stored as written (the .xls rows stop at the fourth plot).
TEST(ValueRules, AValueWorkbookNamesEveryNumberCellAsWrittenInEveryFormat) {
    const QString kNotAFigure = s("Строка %1 пропущена, cтолбец \"КС\": содержит неверные данные \"%2\"");
    // A denormal has more decimals than the column keeps: refused for them, as typing refuses it.
    const QString kTinyLine = s("Строка %1 пропущена, cтолбец \"КС\": значение \"%2\" должно иметь не более 4 цифр после "
                                "десятичного разделителя");
    const QString kDigitsLine =
        s("Строка %1 пропущена, cтолбец \"КС\": в числе \"%2\" больше значащих цифр, чем сохраняет число");
    struct Form {
        const char* name;
        std::function<QString(TestDir&)> write;
        QStringList lines;
        int stored;
        std::vector<double> costs;  // of each plot afterwards
    };
    const std::vector<QByteArray> written = {"4.9e-324", "1e309", "9999999999999998", "1234.5", "9007199254740993",
                                             "123456789012345.6"};
    const std::vector<double> allWritten = {1000, 1000, 9999999999999998.0, 1234.5, 1000, 123456789012345.6};
    const Form forms[] = {
        {"xlsx",
         [&](TestDir& dir) {
             Rows rows = {{s("КН"), s("КС")}};
             for (size_t i = 0; i < written.size(); ++i) rows.push_back({QStringLiteral("61:44:1:%1").arg(i + 1), written[i]});
             const QString path = dir.file(QStringLiteral("values.xlsx"));
             WriteXlsx(path, rows);
             return path;
         },
         {kTinyLine.arg(2).arg(s("4.9e-324")), kNotAFigure.arg(3).arg(s("1e309")),
          kDigitsLine.arg(6).arg(s("9007199254740993"))},
         3,
         allWritten},
        {"ods",
         [&](TestDir& dir) {
             const QString path = dir.file(QStringLiteral("values.ods"));
             WriteOds(path, written);
             return path;
         },
         {kTinyLine.arg(2).arg(s("4.9e-324")), kNotAFigure.arg(3).arg(s("1e309")),
          kDigitsLine.arg(6).arg(s("9007199254740993"))},
         3,
         allWritten},
        {"xls",
         [&](TestDir& dir) {
             // The office suite writes the .xls; its number records then get the doubles no suite
             // writes from a figure it reads (a denormal, infinity).
             const double placeholders[] = {1234.5678901234, 2345.6789012345, 3456.7890123456};
             const double doubles[] = {4.9e-324, std::numeric_limits<double>::infinity(), 9999999999999998.0};
             Rows rows = {{s("КН"), s("КС")}};
             for (int i = 0; i < 3; ++i) rows.push_back({QStringLiteral("61:44:1:%1").arg(i + 1), placeholders[i]});
             rows.push_back({s("61:44:1:4"), 1234.5});
             const QString xlsx = dir.file(QStringLiteral("values.xlsx"));
             WriteXlsx(xlsx, rows);
             const QString path = ConvertWorkbook(xlsx, QStringLiteral("xls"));
             QFile f(path);
             if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("no .xls");
             QByteArray bytes = f.readAll();
             f.close();
             for (int i = 0; i < 3; ++i) {
                 const QByteArray from = DoubleBytes(placeholders[i]);
                 const qsizetype at = bytes.indexOf(from);
                 if (at < 0 || bytes.indexOf(from, at + 1) >= 0) throw std::runtime_error("placeholder not once in the .xls");
                 bytes.replace(at, 8, DoubleBytes(doubles[i]));
             }
             if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw std::runtime_error("no .xls");
             f.write(bytes);
             return path;
         },
         {kTinyLine.arg(2).arg(s("5e-324")), kNotAFigure.arg(3).arg(s("(больше любого числа)"))},
         2,
         {1000, 1000, 9999999999999998.0, 1234.5, 1000, 1000}},
    };
    for (const Form& form : forms) {
        SCOPED_TRACE(form.name);
        TypeSixBook book;
        Recorder rec;
        const auto out = book.load(form.write(book.d.dir), rec);
        ASSERT_TRUE(out.failure.isEmpty()) << out.failure.toStdString();
        EXPECT_EQ(rec.lines, form.lines);
        EXPECT_FALSE(rec.lines.join(' ').contains(QLatin1String("inf")));
        EXPECT_EQ(out.storedRows, form.stored);
        const auto cost = [&](int n) {
            return book.d.db.scalar(QStringLiteral("SELECT Cost FROM Parcels WHERE CadastralNo = '61:44:0000001:000%1'").arg(n)).toDouble();
        };
        for (int n = 1; n <= int(form.costs.size()); ++n) EXPECT_EQ(cost(n), form.costs[size_t(n - 1)]) << n;
    }
}
