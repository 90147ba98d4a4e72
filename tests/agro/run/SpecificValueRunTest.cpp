// The specific-value run on small project databases: the whole run on a land user, the refusals
// before the run, cancel, and the same results on one thread and on several.
#include "BruteForceRotation.h"
#include "RunProject.h"

#include "agro/calc/AgroReader.h"
#include "agro/calc/MethodTables.h"
#include "agro/calc/RotationInputs.h"
#include "agro/calc/YieldCalculator.h"
#include "agro/run/CorrectionLetters.h"
#include "core/ChangeHistory.h"
#include "platform/db/Statement.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace velm::agro;

namespace {

// Member order matters here. project is declared before zor, so the database exists when zor's
// initializer inserts the land user. SetUp then names the current operation, which the run reads,
// before each test body.
class SpecificValueRunTest : public ::testing::Test {
protected:
    void SetUp() override { velm::CurrentOperation.ObjectProgName = QStringLiteral("aZorPochvyUPKS"); }
    RunProject project;
    qint64 zor = agrotest::InsertZor(project.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));

    // Sets only the number of threads. Every other ComputeOptions field keeps its default (no
    // cancel flag, default solver library).
    ComputeOptions options(int threads = 1) {
        ComputeOptions o;
        o.threads = threads;
        return o;
    }
};

// Hand-checked figures of the fixture's mineral row made grassland only (sub-zone 1, PP 15,
// KK 0.05, ZI 40, ZO 20, price of perennial grasses 560, base yield 96.3328212):
//   hayfield yield 96.3328212 x 1.2 x 0.8 = 92.479508352, cost 115 + 3.5 x yield = 438.678279232,
//   rent 560 x 92.479508352 - 1.15 x (40 / 2 + 438.678279232 + 20) = 51238.0446560032;
//   pasture yield 29.5934426726, cost 222.536393621, rent 16316.4110440144.
constexpr double kHayfieldRent = 51238.0446560032;

TEST_F(SpecificValueRunTest, WholeRunOnALandUserWritesTheValuesOfEveryRow) {
    // Here the third argument of addRow picks the row's kind: 2 makes the grassland row and 3 the
    // row not valued by calculation type 1, as the comments further down state. markRows gives all
    // rows marker values (SCCost -7, CalcPrigodn 9 and VY1 7, checked in the cancel tests), so a
    // row that was never written can be told from one that was.
    const SoilRow arable = project.addRow(zor, QStringLiteral("П-1"));
    const SoilRow grass = project.addRow(zor, QStringLiteral("П-2"), 2);
    const SoilRow notValued = project.addRow(zor, QStringLiteral("П-3"), 3);
    project.markRows();

    const SpecificValueOutcome outcome = CalcSpecificCost({zor, {}}, options());
    ASSERT_EQ(outcome.status, SpecificValueOutcome::Done) << project.shown.join("\n").toStdString();
    // Two rows are written, the arable one and the grassland one. The type-3 row is counted but
    // not written.
    EXPECT_EQ(outcome.rowsWritten, 2);
    EXPECT_TRUE(project.shown.isEmpty()) << project.shown.join("\n").toStdString();

    // Grassland only: hayfield, whose rent beats the pasture's, no crops, no shares.
    EXPECT_EQ(project.field(grass, "CalcPrigodn").toInt(), kHayfield);
    // Worked figure: 51238.0446560032 / 0.05 = 1024760.893..., and six significant digits give
    // 1024760.0. EXPECT_DOUBLE_EQ therefore checks the stored rounding as well as the rent.
    EXPECT_DOUBLE_EQ(project.field(grass, "SCCost").toDouble(), 1024760.0) << "six significant digits of "
                                                                           << kHayfieldRent / 0.05;
    // A grassland result has no rotation. All 20 field crop numbers and all 14 crop shares must
    // stay at 0.
    for (int f = 1; f <= 20; ++f) EXPECT_EQ(project.field(grass, QStringLiteral("VY%1").arg(f)).toInt(), 0) << f;
    for (int k = 1; k <= 14; ++k) EXPECT_EQ(project.field(grass, QStringLiteral("VP%1").arg(k)).toDouble(), 0) << k;

    // Arable row: the best of the true optimum over every rotation of 4 fields, the hayfield and
    // the pasture, divided by KK.
    const AgroReference ref = ReadAgroReference(project.db());
    YieldCalculator calc(ref);
    const std::vector<SoilRow> rows = {arable};
    const RotationInputs in = BuildRotationInputs(rows, calc.calcYields(rows), ref);
    ASSERT_TRUE(in.ok());
    SoilRowData data;
    for (int k = 0; k < kCropCount; ++k) {
        data.yields[k] = in.rows[0].yields[k];
        data.humus[k] = in.rows[0].humus[k];
        data.costs[k] = in.rows[0].costs[k];
    }
    data.zi = 40;
    data.zo = 20;
    SubZoneData zone;
    for (int k = 0; k < kCropCount; ++k) {
        zone.structure[k] = in.subZones[0].structure[k];
        zone.prices[k] = in.subZones[0].prices[k];
    }
    // The sub-zone manure cost is 300 / 0.5 = 600. The next line checks that BuildRotationInputs
    // derives the same figure.
    zone.manureCost = 300.0 / 0.5;
    EXPECT_DOUBLE_EQ(in.subZones[0].manureCost, zone.manureCost);
    // The 15 passed to RowRotationData is the PP of the header comment. Standard rules are used
    // because this land user has no correction letters.
    const auto best = rotationtest::BestRotation(4, RotationRules::Standard(), RowRotationData(data, zone, 15));
    ASSERT_TRUE(best.feasible);
    // Costs passed as ZI / 2 + own cost + ZO = 20 + cost + 20, the same sum as in the header
    // formula 40 / 2 + 438.68 + 20.
    const double hay = RentValue(560, data.yields[kHayfieldCode], 20 + data.costs[kHayfieldCode] + 20, 15);
    ASSERT_GT(best.value, hay) << "the fixture's arable row is worth ploughing";
    EXPECT_EQ(project.field(arable, "CalcPrigodn").toInt(), kArable);
    // The stored value is rounded to six significant digits, so the check allows a relative error
    // of 1e-6 around StoredSpecificValue of the expected figure.
    EXPECT_NEAR(project.field(arable, "SCCost").toDouble(), StoredSpecificValue(best.value / 0.05),
                1e-6 * std::fabs(best.value / 0.05));
    double shares = 0;
    for (int k = 1; k <= 14; ++k) shares += project.field(arable, QStringLiteral("VP%1").arg(k)).toDouble();
    // The shares of an arable row are percentages of the 14 crops, so they must add up to 100
    // within 1e-4.
    EXPECT_NEAR(shares, 100.0, 1e-4);
    // A 4-field rotation fills VY1 to VY4 with crop numbers above 0 and leaves VY5 to VY20 at 0.
    for (int f = 1; f <= 4; ++f) EXPECT_GT(project.field(arable, QStringLiteral("VY%1").arg(f)).toInt(), 0) << f;
    for (int f = 5; f <= 20; ++f) EXPECT_EQ(project.field(arable, QStringLiteral("VY%1").arg(f)).toInt(), 0) << f;

    // Not valued by calculation type 1: no value at all, and a line in the protocol.
    EXPECT_TRUE(project.field(notValued, "SCCost").isNull());
    EXPECT_EQ(project.field(notValued, "CalcPrigodn").toInt(), kNotComputed);
    EXPECT_TRUE(outcome.protocol.contains(QStringLiteral("Почва с кодом П-3"))) << outcome.protocol.toStdString();

    // A finished run adds one log entry and raises the global SoilCostsCalculated flag.
    EXPECT_EQ(project.logCount(), 1);
    EXPECT_TRUE(velm::SoilCostsCalculated);
}

// Each case builds a fresh project with two mineral rows, spoils one input, and expects a refusal
// before any row is valued. The refusal must show exactly one message containing the case's text,
// keep both rows at their -7 marker, leave SoilCostsCalculated unset, and still log the attempt.
TEST(SpecificValueRefusals, RefusalsBeforeTheRunWriteNothing) {
    struct Case {
        const char* what;
        std::function<void(RunProject&)> spoil;
        QString message;  // a part of the message shown
    };
    const std::vector<Case> cases = {
        {"KK empty", [](RunProject& p) { p.setVar("KK", ""); }, "Не задан коэффициент капитализации KK"},
        {"KK zero", [](RunProject& p) { p.setVar("KK", "0"); }, "должен быть больше нуля"},
        {"KK negative", [](RunProject& p) { p.setVar("KK", "-0.1"); }, "должен быть больше нуля"},
        {"KK not a number", [](RunProject& p) { p.setVar("KK", "abc"); }, "должен быть больше нуля"},
        {"sub-zone missing",
         [](RunProject& p) {
             // Only a database copied without its integrity rules can hold such a row.
             p.db().exec("DROP TRIGGER ZorPochvy_AgroZoneNo_reference_update");
             // Once the trigger is dropped, the update can point row П-2 at sub-zone 9, which has
             // no entry. The message must then name that row and that sub-zone.
             p.db().exec("UPDATE ZorPochvy SET AgroZoneNo = 9 WHERE RegPochvaID = (SELECT ID FROM RegPochvy "
                         "WHERE Code = 'П-2')");
         },
         "Почва с кодом П-2: подзона № 9"},
        {"a price missing",
         [](RunProject& p) { p.db().exec("DELETE FROM VegetableCosts WHERE AgroZoneNo = 1 AND VegetableID = 4"); },
         "Почва с кодом П-1: подзона № 1"},
        {"a fourteenth price row",
         [](RunProject& p) { p.db().exec("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV) VALUES (2, 14, 1)"); },
         "Не заданы цены на продукцию!!!"},
        {"a price of another crop in place of one",
         [](RunProject& p) { p.db().exec("UPDATE VegetableCosts SET VegetableID = 14 WHERE AgroZoneNo = 1 AND VegetableID = 2"); },
         "Почва с кодом П-2: подзона № 1"},
        // The method's coefficient tables come empty with the template: no yield without them.
        {"every method table empty",
         [](RunProject& p) {
             // Every coefficient table except Vegetables is emptied. The expected message names
             // KoefK1, the first table reported as unfilled.
             for (const QString& t : velm::agro::MethodTableNames())
                 if (t != QLatin1String("Vegetables")) p.db().exec(QStringLiteral("DELETE FROM ") + t);
         },
         "Не заполнена таблица коэффициентов методики KoefK1"},
        {"a K4 table empty", [](RunProject& p) { p.db().exec("DELETE FROM T5_12"); },
         "Не заполнена таблица коэффициентов методики T5_12"},
        {"no equations of a crop", [](RunProject& p) { p.db().exec("DELETE FROM Uravnenia WHERE VegetableID = 7"); },
         "таблица коэффициентов методики Uravnenia (нет уравнений культуры № 7)"},
        {"clay bands empty", [](RunProject& p) { p.db().exec("DELETE FROM MSostav"); },
         "Не заполнена таблица коэффициентов методики MSostav"},
        // A table read by record number whose keys do not run exactly as the method's rows would
        // shift every later coefficient by a row: refused before any row is valued.
        {"the records after a row's depth missing", [](RunProject& p) { p.db().exec("DELETE FROM KoefK2 WHERE HeightG > 20"); },
         "Таблица коэффициентов методики KoefK2 читается по номеру записи: нет записи с ключом HeightG = 21"},
        {"the 10 cm row of K2 missing", [](RunProject& p) { p.db().exec("DELETE FROM KoefK2 WHERE HeightG = 10"); },
         "KoefK2 читается по номеру записи: нет записи с ключом HeightG = 10 (ключи HeightG должны идти от 1 до 160"},
        {"a humus index missing", [](RunProject& p) { p.db().exec("DELETE FROM KoefK1 WHERE PercentG = 30"); },
         "KoefK1 читается по номеру записи: нет записи с ключом PercentG = 30"},
        {"a clay content missing", [](RunProject& p) { p.db().exec("DELETE FROM KoefK3 WHERE PercentGl = 5"); },
         "KoefK3 читается по номеру записи: нет записи с ключом PercentGl = 5"},
        {"a crop of K5 missing", [](RunProject& p) { p.db().exec("DELETE FROM KoefK5 WHERE VegetableID = 3"); },
         "KoefK5 читается по номеру записи: нет записи с ключом VegetableID = 3"},
        {"a fourteenth crop in K5", [](RunProject& p) { p.db().exec("INSERT INTO KoefK5 (VegetableID, VAll) VALUES (14, 1)"); },
         "KoefK5 читается по номеру записи: лишняя запись № 14 с ключом VegetableID = 14"},
        {"a low humus index missing", [](RunProject& p) { p.db().exec("DELETE FROM KoefK11 WHERE PercentG = 7"); },
         "KoefK11 читается по номеру записи: нет записи с ключом PercentG = 7"},
        {"a solonetz depth missing", [](RunProject& p) { p.db().exec("DELETE FROM T5_3 WHERE PriznakDopID = 45"); },
         "T5_3 читается по номеру записи: нет записи с ключом PriznakDopID = 45"},
        {"a slope group missing", [](RunProject& p) { p.db().exec("DELETE FROM T5_10 WHERE HeightGMin = 6"); },
         "T5_10 читается по номеру записи: нет записи № 6 (по методике записей 6, в таблице 5)"},
        {"a peat lithology missing", [](RunProject& p) { p.db().exec("DELETE FROM T5_12 WHERE LitologyID = 17"); },
         "T5_12 читается по номеру записи: нет записи с ключом LitologyID = 17"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        RunProject fresh;
        // There is no fixture here, so each case sets the operation name itself, as SetUp does for
        // the fixture tests.
        velm::CurrentOperation.ObjectProgName = QStringLiteral("aZorPochvyUPKS");
        const qint64 id = agrotest::InsertZor(fresh.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));
        fresh.addRow(id, QStringLiteral("П-1"));
        fresh.addRow(id, QStringLiteral("П-2"));
        fresh.markRows();
        c.spoil(fresh);
        ComputeOptions options;
        const SpecificValueOutcome outcome = CalcSpecificCost({id, {}}, options);
        EXPECT_EQ(outcome.status, SpecificValueOutcome::Refused);
        ASSERT_EQ(fresh.shown.size(), 1);
        EXPECT_TRUE(fresh.shown[0].contains(c.message)) << fresh.shown[0].toStdString();
        // Both rows must still carry the -7 marker, which shows that the refusal wrote no row at
        // all.
        EXPECT_EQ(fresh.db().scalar("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost = -7").toInt(), 2) << "nothing written";
        EXPECT_FALSE(velm::SoilCostsCalculated);
        EXPECT_EQ(fresh.logCount(), 1) << "the attempt is recorded";
    }
}

// A grassland soil whose hayfield and pasture cost more than they could ever bring has no land use
// at all: it is stored as not valued with a protocol line, not with the search's placeholder.
TEST_F(SpecificValueRunTest, ARowWithoutAnyUsableLandUseIsStoredAsNotValued) {
    const SoilRow hopeless = project.addRow(zor, QStringLiteral("П-2"), 2);
    const SoilRow grass = project.addRow(zor, QStringLiteral("П-4"), 2);
    project.db().exec(QStringLiteral("UPDATE Zatraty SET ZV15 = 1e9, ZV16 = 1e9 WHERE ID = ?1"), {hopeless.zatratyId});
    project.markRows();
    const SpecificValueOutcome outcome = CalcSpecificCost({zor, {}}, options());
    EXPECT_EQ(outcome.status, SpecificValueOutcome::Done);
    EXPECT_EQ(outcome.rowsWritten, 1);
    EXPECT_TRUE(project.field(hopeless, "SCCost").isNull());
    // The row gets no SCCost and a CalcPrigodn of 0 instead of a search placeholder.
    EXPECT_EQ(project.field(hopeless, "CalcPrigodn").toInt(), 0);
    EXPECT_TRUE(outcome.protocol.contains(QStringLiteral("Почва с кодом П-2: нет допустимого использования")))
        << outcome.protocol.toStdString();
    EXPECT_FALSE(outcome.protocol.contains(QStringLiteral("П-4")));
    EXPECT_GT(project.field(grass, "SCCost").toDouble(), 0) << "the other row keeps its value";
}

// A soil row whose yields the method cannot give (humus below 1 % on a lithology without K1)
// has no value: from yields of 0 only its costs would be left, a negative rent. A row without a
// cost set is valued as the method reads it, with costs of 0, and named so in the protocol and
// counted apart at the end.
TEST_F(SpecificValueRunTest, RowsWithoutYieldsOrCostSetAreNamedAndCountedAsWhatTheyGot) {
    const SoilRow good = project.addRow(zor, QStringLiteral("П-1"));
    const SoilRow noK1 = project.addRow(zor, QStringLiteral("П-2"));
    const SoilRow noCosts = project.addRow(zor, QStringLiteral("П-3"));
    const SoilRow noCostsNotValued = project.addRow(zor, QStringLiteral("П-4"), 3);
    // A humus content of 0.7 % is below the 1 % the test's comment names, so this row gets no
    // yields.
    project.db().exec(QStringLiteral("UPDATE RegPochvy SET PercentG = 0.7 WHERE ID = ?1"), {noK1.regPochvaId});
    // Both rows lose their cost set. П-3 is still valued, while П-4 (kind 3) is not valued by type
    // 1. That is why withoutCostSet counts 1, not 2.
    for (const SoilRow& row : {noCosts, noCostsNotValued})
        project.db().exec(QStringLiteral("UPDATE ZorPochvy SET ZatratyID = NULL WHERE RegPochvaID = ?1"),
                          {row.regPochvaId});
    project.markRows();

    const SpecificValueOutcome outcome = CalcSpecificCost({zor, {}}, options());
    ASSERT_EQ(outcome.status, SpecificValueOutcome::Done) << project.shown.join("\n").toStdString();
    // Four rows: good and noCosts are written (2), noK1 has no yields (1), and noCostsNotValued is
    // not valued by type 1 (1).
    EXPECT_EQ(outcome.rowsWritten, 2);
    EXPECT_EQ(outcome.noYields, 1);
    EXPECT_EQ(outcome.withoutCostSet, 1);
    EXPECT_EQ(outcome.notByType1, 1);

    EXPECT_TRUE(project.field(noK1, "SCCost").isNull());
    EXPECT_EQ(project.field(noK1, "CalcPrigodn").toInt(), kNotComputed);
    EXPECT_EQ(project.field(noK1, "VY1").toInt(), 0);
    EXPECT_TRUE(project.field(noCostsNotValued, "SCCost").isNull());

    // Valued without costs: worth more than the same soil with them, and stored.
    const double costless = project.field(noCosts, "SCCost").toDouble();
    // With its costs taken as 0, the same soil must be worth more than the row that keeps its
    // costs. That row's value must still be positive.
    EXPECT_GT(costless, project.field(good, "SCCost").toDouble());
    EXPECT_GT(project.field(good, "SCCost").toDouble(), 0);

    const QString& p = outcome.protocol;
    EXPECT_TRUE(p.contains(QStringLiteral("Почва с кодом П-2: указано литологическое строение для торфяных почв.")))
        << p.toStdString();
    EXPECT_TRUE(p.contains(QStringLiteral("Почва с кодом П-2: урожайность культур не рассчитана - не оценена")))
        << p.toStdString();
    EXPECT_TRUE(p.contains(QStringLiteral("Почва с кодом П-3: не указан набор затрат - оценена без затрат")))
        << p.toStdString();
    // П-4 has no cost set either, but it is not valued, so the protocol must not give it the "no
    // cost set" line.
    EXPECT_FALSE(p.contains(QStringLiteral("П-4: не указан набор затрат"))) << "a row not valued is not named so";
    EXPECT_FALSE(p.contains(QStringLiteral("П-1"))) << p.toStdString();

    // The summary counts what the outcome holds: 2 of 4 valued, 1 of them without a cost set, and
    // 2 not valued, split into 1 without yields and 1 not valued by type 1.
    const QString summary = SpecificValueSummary(outcome);
    for (const char* line : {"Оценено почвенных разностей: 2 из 4.",
                             "Из них оценено без набора затрат (затраты на возделывание культур приняты равными нулю): 1.",
                             "Не оценено: 2, из них:", " - урожайность культур не рассчитана (причина - в протоколе ошибок): 1",
                             " - не оцениваются по 1 ВР (почва или признак пригодности): 1"})
        EXPECT_TRUE(summary.contains(QString::fromUtf8(line))) << line << "\n" << summary.toStdString();
}

// A land user without soil rows ends as NothingToDo, with no log entry and no message, unlike a
// refusal.
TEST_F(SpecificValueRunTest, ALandUserWithoutSoilRowsDoesNothing) {
    const SpecificValueOutcome outcome = CalcSpecificCost({zor, {}}, options());
    EXPECT_EQ(outcome.status, SpecificValueOutcome::NothingToDo);
    EXPECT_EQ(project.logCount(), 0);
    EXPECT_TRUE(project.shown.isEmpty());
}

// The stand-in solver presses cancel when the given row is being solved.
std::atomic<bool>* pressCancel = nullptr;
int pressAtRow = 0;
// Has the solver entry's argument list. It raises the shared cancel flag when the progress counter
// equals pressAtRow, then passes every argument unchanged to the entry of a default Solver.
// pressCancel must be set before the run, or the store dereferences nullptr.
int Pressing(double* a, double* b, const int* c, const int* d, const double* e, const double* f, const double* g,
             const double* h, const double* i, const int* j, double* k, int l, int m, int n, int o, int p, int q,
             int r, const char* s, double t) {
    if (CalcUPKSZProgress.load() == pressAtRow) pressCancel->store(true);
    return Solver().entry()(a, b, c, d, e, f, g, h, i, j, k, l, m, n, o, p, q, r, s, t);
}

TEST_F(SpecificValueRunTest, CancelWritesNothingForTheRowsItDidNotReach) {
    std::vector<SoilRow> rows;
    // Six arable rows in sub-zone 1. The last argument, 20 + i, differs on each row.
    for (int i = 0; i < 6; ++i) rows.push_back(project.addRow(zor, QStringLiteral("П-%1").arg(i), 1, 1, 20 + i));
    project.markRows();
    std::atomic<bool> cancel{false};
    pressCancel = &cancel;
    pressAtRow = 3;
    // The run calls Pressing wherever it would call the solver library, so cancel is pressed from
    // inside the solving itself.
    SolverLibrary pressing(&Pressing);
    ComputeOptions o = options();
    o.cancel = &cancel;
    o.library = &pressing;
    const SpecificValueOutcome outcome = CalcSpecificCost({zor, {}}, o);
    EXPECT_EQ(outcome.status, SpecificValueOutcome::Cancelled);
    // The flag is raised while the counter reads 3, and exactly three rows must be written. Rows 3
    // to 5 keep their markers (CalcPrigodn 9, SCCost -7, VY1 7).
    EXPECT_EQ(outcome.rowsWritten, 3);
    // The end message says so, with what was valued and what was left as it was.
    const QString summary = SpecificValueSummary(outcome);
    // The summary of a cancelled run opens with the interruption notice and counts the rows left
    // at their earlier values.
    EXPECT_TRUE(summary.startsWith(QStringLiteral("Расчет УПКСЗ прерван."))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("Оценено почвенных разностей: 3 из 6."))) << summary.toStdString();
    EXPECT_TRUE(summary.contains(QStringLiteral("расчет прерван до них, прежние значения сохранены: 3"))) << summary.toStdString();
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        if (i < 3) {
            EXPECT_EQ(project.field(rows[i], "CalcPrigodn").toInt(), kArable);
            EXPECT_GT(project.field(rows[i], "SCCost").toDouble(), 0);
        } else {
            EXPECT_EQ(project.field(rows[i], "CalcPrigodn").toInt(), 9) << "left as it was";
            EXPECT_EQ(project.field(rows[i], "SCCost").toDouble(), -7);
            EXPECT_EQ(project.field(rows[i], "VY1").toInt(), 7);
        }
    }
}

// "Отмена" pressed while the inputs are still being read: the run stops there, values and
// writes no row, and says it was cancelled.
TEST_F(SpecificValueRunTest, CancelWhileReadingWritesNothingAndSaysSo) {
    const SoilRow row = project.addRow(zor, QStringLiteral("П-1"));
    project.markRows();
    // The flag is already set when the run starts, so it stops while reading. The compute callback
    // must never run, and ReportSpecificValue must still turn the work into a Cancelled outcome
    // with 0 rows.
    std::atomic<bool> cancel{true};
    bool computed = false;
    SpecificValueWork work;
    RunSpecificValue(project.db(), {zor, {}}, [&computed](SpecificValueRun&) { computed = true; }, work, &cancel);
    const SpecificValueOutcome outcome = ReportSpecificValue(work, QDateTime::currentDateTime());
    EXPECT_EQ(outcome.status, SpecificValueOutcome::Cancelled);
    EXPECT_FALSE(computed);
    EXPECT_EQ(outcome.rowsWritten, 0);
    EXPECT_EQ(project.field(row, "CalcPrigodn").toInt(), 9) << "left as it was";
    EXPECT_EQ(project.field(row, "SCCost").toDouble(), -7);
}

TEST_F(SpecificValueRunTest, SeveralThreadsGiveTheResultsOfOne) {
    // A district of two land users with different correction letters, rows in both sub-zones.
    const qint64 other = agrotest::InsertZor(project.db(), QStringLiteral("ООО Нива"), QStringLiteral("7700000100200"),
                                             QStringLiteral("к2с3"));
    for (int i = 0; i < 8; ++i) {
        // Odd i goes to zor and even i to other. Row 5 is grassland. The fourth argument is 2 when
        // i % 3 == 2 and 1 otherwise, which spreads rows over both sub-zones. The last argument,
        // 15 + 4 * i, differs on each row.
        project.addRow(i % 2 ? zor : other, QStringLiteral("Р-%1").arg(i), i == 5 ? 2 : 1, 1 + i % 3 / 2,
                       15 + 4 * i);
    }
    // These globals bound the rotation lengths searched, here 3 to 5 fields.
    velm::nMinFields = 3;
    velm::nMaxFields = 5;
    // A land-user id of 0 with a district code prepares the district run, which covers both land
    // users.
    SpecificValueRun one = SpecificValueRun::Prepare(project.db(), {0, QStringLiteral("7700000100000")});
    ASSERT_TRUE(one.refusal().isEmpty()) << one.refusal().toStdString();
    ASSERT_EQ(one.landUsers().size(), 2u);
    // The order of landUsers() is not assumed: the lettered one is picked by id.
    const auto& lettered = one.landUsers()[0].zorId == other ? one.landUsers()[0] : one.landUsers()[1];
    EXPECT_EQ(lettered.rules.iarrReturn[kPotatoSlot], 2);
    EXPECT_EQ(lettered.rules.iarrReturn[kSugarBeetSlot], 3);
    ASSERT_EQ(one.rowCount(), 8);
    // many is copied from the prepared run before either one computes, so the one-thread and
    // four-thread runs start from identical inputs.
    SpecificValueRun many = one;
    one.compute(options(1));
    many.compute(options(4));
    ASSERT_TRUE(one.error().isEmpty()) << one.error().toStdString();
    for (int i = 0; i < one.rowCount(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(one.result(i).valued);
        EXPECT_EQ(one.result(i).landUse, many.result(i).landUse);
        // Values are compared exactly, not with a tolerance: the thread count must not change any
        // figure.
        EXPECT_EQ(one.result(i).value, many.result(i).value);
        EXPECT_EQ(one.result(i).shares, many.result(i).shares);
        EXPECT_EQ(one.result(i).cropNumbers, many.result(i).cropNumbers);
    }
    // write stores the computed results and returns the number of rows written, here all 8.
    EXPECT_EQ(one.write(project.db()), 8);
}

// A district larger than the groups the run reads and values its rows in: two land users with
// their own correction letters, grassland and not-valued rows scattered through it.
class GroupedRunTest : public SpecificValueRunTest {
protected:
    // 1100 rows exceed one reading group, so the run must split its reading and valuing.
    static constexpr int kRows = 1100;  // more than one reading group
    qint64 other = agrotest::InsertZor(project.db(), QStringLiteral("ООО Нива"), QStringLiteral("7700000100200"),
                                       QStringLiteral("к2с3"));
    std::vector<SoilRow> rows;

    void SetUp() override {
        SpecificValueRunTest::SetUp();
        // The 1100 inserts are committed together in one transaction.
        velm::db::Transaction t(project.db());
        for (int i = 0; i < kRows; ++i)
            rows.push_back(project.addRow(i % 3 ? zor : other, QStringLiteral("Р-%1").arg(i, 4, 10, QLatin1Char('0')),
                                          i % 97 == 3 ? 3 : i % 41 == 5 ? 2 : 1, 1 + i % 5 / 4, 12 + i % 37));
        t.commit();
        velm::nMinFields = 3;
        velm::nMaxFields = 4;
    }

    // Every stored result, a line per soil row in key order.
    QStringList stored() {
        // quote() is used on the columns that may be NULL. Concatenating a NULL with || would make
        // the whole line NULL, while quote() turns it into text.
        QStringList columns{QStringLiteral("CalcPrigodn"), QStringLiteral("quote(SCCost)")};
        for (int k = 1; k <= 14; ++k) columns << QStringLiteral("quote(VP%1)").arg(k);
        for (int f = 1; f <= 20; ++f) columns << QStringLiteral("VY%1").arg(f);
        velm::db::Statement s = project.db().prepare(QStringLiteral("SELECT ") + columns.join(QStringLiteral(" || ',' || ")) +
                                                     QStringLiteral(" FROM ZorPochvy ORDER BY ZorID, RegPochvaID, AgroZoneNo"));
        QStringList lines;
        while (s.step()) lines << s.text(0);
        return lines;
    }
};

// Each row's inputs, read group by group, must equal those of the whole district read at once.
// subZoneNo counts from 1 and subZoneIndex from 0, hence the + 1.
TEST_F(GroupedRunTest, RowsReadInGroupsGetTheInputsOfTheWholeDistrictReadAtOnce) {
    const SpecificValueRun run = SpecificValueRun::Prepare(project.db(), {0, QStringLiteral("7700000100000")});
    ASSERT_TRUE(run.refusal().isEmpty()) << run.refusal().toStdString();
    const std::vector<SoilRow> all = ReadSoilRows(project.db(), 0, QStringLiteral("7700000100000"));
    const AgroReference ref = ReadAgroReference(project.db());
    const YieldResults yields = YieldCalculator(ref).calcYields(all);
    const RotationInputs whole = BuildRotationInputs(all, yields, ref);
    ASSERT_EQ(run.rowCount(), kRows);
    ASSERT_EQ(whole.rows.size(), std::size_t(kRows));
    for (int i = 0; i < kRows; ++i) {
        SCOPED_TRACE(i);
        const SoilRowData& a = run.soilRows()[std::size_t(i)];
        const RowRotationInputs& b = whole.rows[std::size_t(i)];
        for (int k = 0; k < kCropCount; ++k) {
            ASSERT_EQ(a.yields[k], b.yields[k]) << k;
            ASSERT_EQ(a.humus[k], b.humus[k]) << k;
            ASSERT_EQ(a.costs[k], b.costs[k]) << k;
        }
        ASSERT_EQ(a.suitability, b.suitability);
        ASSERT_EQ(a.subZoneNo, b.subZoneIndex + 1);
    }
    EXPECT_EQ(run.protocol(), yields.errorText) << "the protocol of every group, in order";
    // Worked example: 1070 % 97 = 3, so Р-1070 is a kind-3 row, and its protocol line proves the
    // last group's protocol is kept.
    EXPECT_TRUE(run.protocol().contains(QStringLiteral("Почва с кодом Р-1070"))) << "a row of the last group";
}

TEST_F(GroupedRunTest, ARefusalNamesTheRowsOfEveryGroupAndWritesNothing) {
    // Rows 2 and 1060 are far apart, so their bad sub-zone falls in different groups. The one
    // message must name both rows, and all 1100 rows must keep the -7 marker.
    project.db().exec(QStringLiteral("DROP TRIGGER ZorPochvy_AgroZoneNo_reference_update"));
    for (const int i : {2, 1060})
        project.db().exec(QStringLiteral("UPDATE ZorPochvy SET AgroZoneNo = 9 WHERE RegPochvaID = ?1"),
                          {rows[std::size_t(i)].regPochvaId});
    project.markRows();
    const SpecificValueOutcome outcome = CalcSpecificCost({0, QStringLiteral("7700000100000")}, options(2));
    EXPECT_EQ(outcome.status, SpecificValueOutcome::Refused);
    ASSERT_EQ(project.shown.size(), 1);
    EXPECT_TRUE(project.shown[0].contains(QStringLiteral("Почва с кодом Р-0002: подзона № 9"))) << project.shown[0].toStdString();
    EXPECT_TRUE(project.shown[0].contains(QStringLiteral("Почва с кодом Р-1060: подзона № 9"))) << project.shown[0].toStdString();
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost = -7").toInt(), kRows) << "nothing written";
}

TEST_F(GroupedRunTest, RowsValuedInGroupsStoreTheFiguresOfOneBatch) {
    // The run with rowsPerGroup 0 and 3 threads gives the reference lines. Each later group size
    // must reproduce them exactly.
    ComputeOptions whole = options(3);
    whole.rowsPerGroup = 0;
    const SpecificValueOutcome first = CalcSpecificCost({0, QStringLiteral("7700000100000")}, whole);
    ASSERT_EQ(first.status, SpecificValueOutcome::Done) << project.shown.join("\n").toStdString();
    const QStringList expected = stored();
    ASSERT_EQ(expected.size(), kRows);
    // Group sizes of 1, 7, 500 and 2048 are tried. 2048 is larger than the 1100 rows.
    for (const int group : {1, 7, 500, 2048}) {
        SCOPED_TRACE(group);
        // The markers are reset before each rerun, so stored() reads this run's writes, not those
        // of the run before.
        project.markRows();
        ComputeOptions o = options(3);
        o.rowsPerGroup = group;
        const SpecificValueOutcome outcome = CalcSpecificCost({0, QStringLiteral("7700000100000")}, o);
        ASSERT_EQ(outcome.status, SpecificValueOutcome::Done);
        EXPECT_EQ(outcome.rowsWritten, first.rowsWritten);
        EXPECT_EQ(outcome.notByType1, first.notByType1);
        EXPECT_EQ(stored(), expected);
    }
}

TEST_F(SpecificValueRunTest, AWorkerErrorWritesNothingAndSetsNoResultFlag) {
    const SoilRow row = project.addRow(zor, QStringLiteral("П-1"));
    project.markRows();
    // The library path cannot be loaded. The outcome must be Failed, with one message, the row
    // still at -7, no SoilCostsCalculated flag and one log entry.
    SolverLibrary missing(QStringLiteral("/nonexistent/libDUD3.so"));
    ComputeOptions o = options();
    o.library = &missing;
    const SpecificValueOutcome outcome = CalcSpecificCost({zor, {}}, o);
    EXPECT_EQ(outcome.status, SpecificValueOutcome::Failed);
    ASSERT_EQ(project.shown.size(), 1);
    EXPECT_EQ(project.field(row, "SCCost").toDouble(), -7);
    EXPECT_FALSE(velm::SoilCostsCalculated);
    EXPECT_EQ(project.logCount(), 1);
}

TEST_F(SpecificValueRunTest, ProgramsTheSolverRefusesAreReportedOnceForTheRun) {
    // Every crop in the reference rotation: programs of 9 and 10 fields exceed the solver's limit.
    QStringList shares;
    // Each of the 14 crops gets a share of 7 in every sub-zone, so every crop enters the reference
    // rotation.
    for (int k = 1; k <= 14; ++k) shares << QStringLiteral("VP%1 = 7").arg(k);
    project.db().exec(QStringLiteral("UPDATE AgroZones SET ") + shares.join(", "));
    velm::nMinFields = 9;
    velm::nMaxFields = 10;
    for (int i = 0; i < 3; ++i) project.addRow(zor, QStringLiteral("П-%1").arg(i), 1, 1, 20 + i);
    // 3 rows times 2 field counts (9 and 10) make the 6 programs the single message reports as "6
    // из 6". The rows are still written.
    const SpecificValueOutcome outcome = CalcSpecificCost({zor, {}}, options(2));
    EXPECT_EQ(outcome.status, SpecificValueOutcome::Done);
    EXPECT_EQ(outcome.rowsWritten, 3);
    ASSERT_EQ(project.shown.size(), 1) << project.shown.join("\n").toStdString();
    EXPECT_TRUE(project.shown[0].contains(QStringLiteral("6 из 6"))) << project.shown[0].toStdString();
}

// к sets the potato return, л the flax, с the sugar beet and п the sunflower, each from the digits
// after the letter. A letter with no digits gives 0, only the first occurrence counts, and a very
// long number reads as 9999.
TEST(CorrectionLetters, SetTheReturnRulesOfFourCrops) {
    struct Case {
        QString text;
        int potato, flax, beet, sunflower;
    };
    const Case cases[] = {
        {"", 5, 5, 5, 5},
        {"к4с6", 4, 5, 6, 5},
        {"К4С6", 4, 5, 6, 5},              // upper case counts
        {"л3п", 5, 3, 5, 5},               // a letter at the end changes nothing
        {"пx", 5, 5, 5, 0},                // no digits: no rule
        {"к2 к7", 2, 5, 5, 5},             // the first occurrence counts
        {"к99999999999999999999", 9999, 5, 5, 5},
    };
    for (const Case& c : cases) {
        RotationRules rules = RotationRules::Standard();
        // The potato return is set to 1 first, so the empty text must bring it back to 5. This
        // shows that ApplyCorrectionLetters sets all four slots, not only the ones named in the
        // text.
        rules.iarrReturn[kPotatoSlot] = 1;  // reset by every land user
        ApplyCorrectionLetters(rules, c.text);
        EXPECT_EQ(rules.iarrReturn[kPotatoSlot], c.potato) << c.text.toStdString();
        EXPECT_EQ(rules.iarrReturn[kFlaxSlot], c.flax) << c.text.toStdString();
        EXPECT_EQ(rules.iarrReturn[kSugarBeetSlot], c.beet) << c.text.toStdString();
        EXPECT_EQ(rules.iarrReturn[kSunflowerSlot], c.sunflower) << c.text.toStdString();
    }
}

}  // namespace

// Prices a workbook can carry by mistake: a specific value past the range of a stored figure is
// not stored (the row is named in the protocol and counted); a negative one, which the method
// allows as computed, is stored as computed and counted in the end message.
TEST_F(SpecificValueRunTest, ValuesPastTheRangeAreNotStoredAndNegativeOnesAreCounted) {
    // Two price levels: at 1e300 both rows fall outside the storable range, while at 1e-3 costs
    // outweigh income and values turn negative.
    const struct {
        const char* what;
        double price;
        bool outOfRange;
    } cases[] = {
        {"prices of 1e300", 1e300, true},
        {"prices of 1e-3", 1e-3, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Rows from the previous case are deleted, so each case values exactly two new rows.
        project.db().exec(QStringLiteral("DELETE FROM ZorPochvy"));
        const SoilRow arable = project.addRow(zor, QStringLiteral("Р-1"));
        const SoilRow grass = project.addRow(zor, QStringLiteral("Р-2"), 2);
        project.db().exec(QStringLiteral("UPDATE VegetableCosts SET CenaV = ?1"), {c.price});
        project.markRows();
        const SpecificValueOutcome outcome = CalcSpecificCost({zor, {}}, options());
        ASSERT_EQ(outcome.status, SpecificValueOutcome::Done) << project.shown.join("\n").toStdString();
        const QString summary = SpecificValueSummary(outcome);
        // A value out of range must be reported in words; neither the summary nor the protocol may
        // print "inf".
        EXPECT_FALSE(summary.contains("inf") || outcome.protocol.contains("inf")) << summary.toStdString();
        const int negativeStored =
            project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost < 0")).toInt();
        // The negative count in the outcome must equal the negative SCCost values actually stored.
        EXPECT_EQ(outcome.negative, negativeStored);
        if (c.outOfRange) {
            EXPECT_EQ(outcome.outOfRange, 2);
            // Rows out of range are not written: both get a NULL SCCost and kNotComputed, each
            // gets a protocol line, and the summary counts 2.
            EXPECT_EQ(outcome.rowsWritten, 0);
            for (const SoilRow& row : {arable, grass}) {
                EXPECT_TRUE(project.field(row, "SCCost").isNull());
                EXPECT_EQ(project.field(row, "CalcPrigodn").toInt(), kNotComputed);
            }
            for (const char* code : {"Р-1", "Р-2"})
                EXPECT_TRUE(outcome.protocol.contains(QStringLiteral("Почва с кодом %1: удельный показатель не вычисляется "
                                                                     "в допустимых пределах").arg(QString::fromUtf8(code))))
                    << outcome.protocol.toStdString();
            EXPECT_TRUE(summary.contains(QStringLiteral(" - удельный показатель не вычисляется в допустимых пределах "
                                                        "(см. протокол ошибок): 2")))
                << summary.toStdString();
        } else {
            EXPECT_EQ(outcome.outOfRange, 0);
            // Incomes from prices of 1e-3 are nearly nothing, so at least one stored value is
            // negative and the summary names their count.
            EXPECT_GT(negativeStored, 0) << "the costs outweigh incomes of nearly nothing";
            EXPECT_TRUE(summary.contains(
                QStringLiteral("Из них с отрицательным удельным показателем (записан как рассчитан): %1.").arg(negativeStored)))
                << summary.toStdString();
        }
    }
}
