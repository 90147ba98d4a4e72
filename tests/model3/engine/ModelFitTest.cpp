/*
 * Tests for the model3 engine. Each test builds a ModelState from factor definitions and analog
 * rows. It then runs BuildSample, ApplyLabels, CalcCorrelations and FitRegressionModels one at a
 * time in that order, or all through RunModelling. The checks cover the training/control split,
 * range flags and factor status, qualitative labels, correlations, and the linear, multiplicative
 * and exponential fits with their statistics and quality judgements. They also cover the formula
 * text and the factor problem list.
 */
#include "model3/engine/Correlations.h"
#include "model3/engine/ModelFit.h"
#include "model3/engine/Sample.h"
#include <gtest/gtest.h>
#include <cmath>

using namespace velm::model3;

namespace {

// Builds a numeric factor whose IDText, FNo ("F<id>") and Column ("FF<id>") all derive from id;
// modeling defaults to true, and passing false is how a test leaves no factor to fit.
FACTOR numericFactor(int id, bool modeling = true) {
    FACTOR f;
    f.IDText = QString::number(id);
    f.FNo = QStringLiteral("F%1").arg(id);
    f.Column = QStringLiteral("FF%1").arg(id);
    f.Numeric = true;
    f.Modeling = modeling;
    return f;
}

// Starts from the numeric defaults, then switches the column prefix to "FI", clears Numeric and
// adds one cost-free FactorCode and one text per code; an empty list leaves Codes empty so a test
// can push codes that carry costs itself.
FACTOR qualitativeFactor(int id, QList<int> codes, bool modeling = true) {
    FACTOR f = numericFactor(id, modeling);
    f.Column = QStringLiteral("FI%1").arg(id);
    f.Numeric = false;
    for (int code : codes) {
        f.Codes.push_back(FactorCode{QString::number(code), {}});
        f.Texts << QStringLiteral("value %1").arg(code);
    }
    return f;
}

// The arguments come in the order cost, values, exclude, unlike the aggregate's order; values are
// indexed by factor position and std::nullopt stands for a missing value.
AnalogRow analog(double cost, std::vector<std::optional<double>> values, bool exclude = false) {
    return AnalogRow{std::move(values), cost, exclude};
}

// The tolerance is 1e-9 relative to the expected value, but never below 1e-9 absolute, so
// expectations near zero are not compared against a vanishing bound.
void expectRelative(double expected, double actual, const std::string& what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

// F-table stub that returns 0 for every column and degrees of freedom, for tests that do not check
// FTable.
double noFisher(const QString&, int) { return 0.0; }

}  // namespace

// Six analogs, the second excluded: records 1, 3 and 5 train and records 4 and 6 are the control,
// so the excluded record keeps its place in the alternation instead of shifting the later ones.
TEST(ModellingSample, OddRecordsTrainEvenRecordsControlAndExclusionKeepsTheAlternation) {
    ModelState s;
    s.FactorArr = {numericFactor(1)};
    std::vector<AnalogRow> rows;
    for (int i = 1; i <= 6; ++i) rows.push_back(analog(10.0 * i, {double(i)}, i == 2));
    BuildSample(s, rows);
    EXPECT_EQ(s.SampleCols, 3);
    EXPECT_EQ(s.SampleRows, 8);
    EXPECT_EQ(s.TrainCount, 3);
    std::vector<double> training, control;
    // isTrainingRow depends only on the index, so excluded analogs are filtered out separately
    // before costs are sorted into the two lists.
    for (int r = 0; r < s.analogCount(); ++r)
        if (!s.excluded(r)) (ModelState::isTrainingRow(r) ? training : control).push_back(s.cost(r));
    EXPECT_EQ(training, std::vector<double>({10, 30, 50}));
    EXPECT_EQ(control, std::vector<double>({40, 60}));
}

TEST(ModellingSample, RangeOfControlAndSubgroupAgainstTraining) {
    // Training values 10 .. 20; control minimum varies.
    struct Case {
        double controlMin;
        bool rangeFlag;
        int status;
    };
    // Training spans 10..20, a range of 10, so a tenth is 1. A control minimum of 9.0 is exactly a
    // tenth below: flagged, status stays 2. At 8.9 it is flagged and the status drops to 0. At 9.5
    // and 10.0 nothing is flagged.
    const Case cases[] = {{9.0, true, 2}, {8.9, true, 0}, {9.5, false, 2}, {10.0, false, 2}};
    for (const Case& c : cases) {
        ModelState s;
        s.FactorArr = {numericFactor(1)};
        // Analogs 1 and 3 train (10 and 20), while 2 and 4 are the control pair holding the varied
        // minimum and 15.
        BuildSample(s, {analog(1, {10.0}), analog(2, {c.controlMin}), analog(3, {20.0}), analog(4, {15.0})});
        EXPECT_EQ(s.FactorArr[0].RangeControl, c.rangeFlag) << c.controlMin;
        EXPECT_EQ(s.FactorArr[0].Status, c.status) << c.controlMin;
    }
    // The subgroup's plots are checked the same way.
    ModelState s;
    s.FactorArr = {numericFactor(1)};
    // Three subgroup plots, one missing: EmptyGroup is set and the extremes 12 and 23 come from
    // the two present values only.
    AccumulateGroupValues(s.FactorArr, {{12.0}, {23.0}, {std::nullopt}});
    EXPECT_TRUE(s.FactorArr[0].EmptyGroup);
    EXPECT_EQ(s.FactorArr[0].MaxGroup, 23.0);
    EXPECT_EQ(s.FactorArr[0].MinGroup, 12.0);
    // The group maximum 23 exceeds the training maximum 20 by 3, more than a tenth of the range
    // 10, so RangeGroup is set and status becomes 0 while the control values 12 and 15 lie inside.
    BuildSample(s, {analog(1, {10.0}), analog(2, {12.0}), analog(3, {20.0}), analog(4, {15.0})});
    EXPECT_TRUE(s.FactorArr[0].RangeGroup);
    EXPECT_EQ(s.FactorArr[0].Status, 0);
}

// Figures a distance takes (kilometres with decimals): an excess of exactly a tenth of the training
// range computes a hair above 0.1 in binary, and is still a tenth: flagged, but the factor is kept.
TEST(ModellingSample, AnExcessOfExactlyATenthKeepsTheFactorWhateverTheDecimals) {
    struct Case {
        const char* what;
        double trainMin, trainMax, control, group;  // one control value and one subgroup plot
        bool controlFlag, groupFlag;
        int status;
    };
    const Case cases[] = {
        {"control a tenth below 0.1 .. 0.3", 0.1, 0.3, 0.08, 0.2, true, false, 2},
        {"subgroup a tenth above 0.1 .. 0.3", 0.1, 0.3, 0.2, 0.32, false, true, 2},
        {"subgroup a tenth above 0.5 .. 2.5", 0.5, 2.5, 1.0, 2.7, false, true, 2},
        {"both a tenth out", 0.1, 0.3, 0.08, 0.32, true, true, 2},
        {"subgroup beyond a tenth", 0.1, 0.3, 0.2, 0.3201, false, true, 0},
        {"control beyond a tenth", 0.5, 2.5, 0.2999, 1.0, true, false, 0},
    };
    for (const Case& c : cases) {
        ModelState s;
        s.FactorArr = {numericFactor(1)};
        AccumulateGroupValues(s.FactorArr, {{c.group}});
        // The control value fills both control positions, so it is both the control minimum and
        // maximum. For 0.1..0.3 the tenth is 0.02: 0.08 and 0.32 sit exactly on it, 0.3201 exceeds
        // it. For 0.5..2.5 the tenth is 0.2: 0.2999 lies 0.2001 below.
        BuildSample(s, {analog(1, {c.trainMin}), analog(2, {c.control}), analog(3, {c.trainMax}), analog(4, {c.control})});
        EXPECT_EQ(s.FactorArr[0].RangeControl, c.controlFlag) << c.what;
        EXPECT_EQ(s.FactorArr[0].RangeGroup, c.groupFlag) << c.what;
        EXPECT_EQ(s.FactorArr[0].Status, c.status) << c.what;
    }
}

TEST(ModellingSample, NarrowTrainingRangeNeverSetsARangeFlagAndMissingValuesAreMarked) {
    ModelState s;
    s.FactorArr = {numericFactor(1), numericFactor(2)};
    // Factor 1 trains on 5.0 and 5.00005, a range of 0.00005, while control values 100 and -50 lie
    // far outside; no flag is expected. Factor 2 misses its first training value, so its training
    // values are 0 and 4.
    BuildSample(s, {analog(1, {5.0, std::nullopt}), analog(2, {100.0, 1.0}), analog(3, {5.00005, 4.0}), analog(4, {-50.0, 2.0})});
    EXPECT_FALSE(s.FactorArr[0].RangeControl);
    EXPECT_EQ(s.FactorArr[0].Status, 2);
    EXPECT_TRUE(s.FactorArr[1].EmptyTrain);
    EXPECT_EQ(s.FactorArr[1].MinTrain, 0.0);  // the missing value enters the range as 0
    // Factor 2 is expected to end with status 0 while carrying EmptyTrain.
    EXPECT_EQ(s.FactorArr[1].Status, 0);
}

TEST(ModellingSample, QualitativeFactorIsFitOnlyWhenEveryValueTrains) {
    struct Case {
        std::vector<double> trainingCodes;
        int status;
    };
    const Case cases[] = {
        {{1, 1, 2, 2, 2, 2, 2, 3}, 1},  // codes 1, 2, 3 occur 2, 5 and 1 times
        {{1, 1, 2, 2}, 0},              // code 3 never trains
    };
    // Each listed code goes into a training record followed by a control record that always holds
    // code 1. Only the training codes decide whether every code is represented: status 1 when all
    // three occur, 0 when code 3 is absent.
    for (const Case& c : cases) {
        ModelState s;
        s.FactorArr = {qualitativeFactor(7, {1, 2, 3})};
        std::vector<AnalogRow> rows;
        for (size_t i = 0; i < c.trainingCodes.size(); ++i) {
            // Both records of a pair share the cost 100 + i.
            rows.push_back(analog(100 + i, {c.trainingCodes[i]}));
            rows.push_back(analog(100 + i, {1.0}));
        }
        BuildSample(s, rows);
        EXPECT_EQ(s.FactorArr[0].Status, c.status);
    }
}

TEST(Labels, MeansOverTheMedianInAscendingOrder) {
    struct Case {
        std::vector<std::vector<double>> costsPerCode;
        double median;
        std::vector<double> labels;
    };
    const Case cases[] = {
        {{{400}, {100, 100}, {150, 250}}, 200, {0.5, 1, 2}},
        {{{600}, {300}, {100}, {200}}, 250, {0.4, 0.8, 1.2, 2.4}},
    };
    for (const Case& c : cases) {
        FACTOR f = qualitativeFactor(3, {});
        for (size_t i = 0; i < c.costsPerCode.size(); ++i) f.Codes.push_back(FactorCode{QString::number(i + 1), c.costsPerCode[i]});
        ComputeLabels(f);
        EXPECT_DOUBLE_EQ(f.Median, c.median);
        ASSERT_EQ(f.Labels.size(), c.labels.size());
        for (size_t i = 0; i < c.labels.size(); ++i) EXPECT_DOUBLE_EQ(f.Labels[i].Label, c.labels[i]);
    }
    FACTOR f = qualitativeFactor(3, {});
    // A single code whose mean cost is 0 gives median 0, and ComputeLabels is expected to throw
    // ModelError rather than divide by it.
    f.Codes = {FactorCode{"4", {0.0}}};
    EXPECT_THROW(ComputeLabels(f), ModelError);
    // Looking up value 2 in a one-entry label list is expected to throw ModelError.
    EXPECT_THROW(QualitativeFactorValue({QLABEL{"", 1, 1, 1}}, 2), ModelError);
}

TEST(Correlations, WeakFactorsLoseTheirStatusAndSignificanceIsRelative) {
    ModelState s;
    s.FactorArr = {numericFactor(1), numericFactor(2), numericFactor(3)};
    // F1 follows the cost exactly; F2 is constant; F3 varies independently of the cost.
    std::vector<AnalogRow> rows;
    const double f3[] = {1, -1, -1, 1, 0, 0, 1, -1};
    // Cost 100 + 10 i with F1 = i gives a perfect correlation. F2 is held at 5, and F3 alternates
    // signs so it does not track the cost.
    for (int i = 0; i < 8; ++i) rows.push_back(analog(100 + 10 * i, {double(i), 5.0, f3[i]}));
    BuildSample(s, rows);
    ASSERT_TRUE(CalcCorrelations(s));
    expectRelative(1.0, s.FactorArr[0].Korel, "Korel F1");
    EXPECT_EQ(s.FactorArr[1].Korel, 0.0);
    EXPECT_EQ(s.FactorArr[1].Status, 0);
    expectRelative(1.0, s.FactorArr[0].Znach, "Znach F1");
    // With F1 at |r| = 1, F3's Znach is expected to equal its own absolute correlation.
    expectRelative(std::fabs(s.FactorArr[2].Korel), s.FactorArr[2].Znach, "Znach F3");
    // Read as a 3×3 matrix stored row by row, index 1 pairs F1 with the constant F2, and indices 2
    // and 6 are the mirrored F1/F3 entries.
    EXPECT_EQ(s.PairKorel[0], 1.0);
    EXPECT_EQ(s.PairKorel[1], 0.0);
    EXPECT_DOUBLE_EQ(s.PairKorel[2], s.PairKorel[6]);

    ModelState one;
    one.FactorArr = {numericFactor(1)};
    // Excluding the second of two analogs leaves one usable analog. CalcCorrelations then reports
    // failure, and the state afterwards holds no sample.
    BuildSample(one, {analog(1, {1.0}), analog(2, {2.0}, true)});
    EXPECT_FALSE(CalcCorrelations(one));
    EXPECT_FALSE(one.hasSample());
}

TEST(ModelFit, OneFactorFitOfEachFormReproducesItsGeneratingCurve) {
    struct Case {
        const char* what;
        ModelKind kind;
        double (*curve)(double);
        double a0, a1;
    };
    const Case cases[] = {
        {"linear", ModelKind::Linear, [](double x) { return 10 + 2 * x; }, 10, 2},
        {"multiplicative", ModelKind::Multiplicative, [](double x) { return 3 * std::pow(x, 1.5); }, 3, 1.5},
        {"exponential", ModelKind::Exponential, [](double x) { return 4 * std::exp(0.3 * x); }, 4, 0.3},
    };
    for (const Case& c : cases) {
        ModelState s;
        s.FactorArr = {numericFactor(8)};
        std::vector<AnalogRow> rows;
        // Twelve exact points starting at x = 1 keep every x positive, so the logarithm the
        // multiplicative form needs is defined.
        for (int i = 1; i <= 12; ++i) rows.push_back(analog(c.curve(i), {double(i)}));
        BuildSample(s, rows);
        // ApplyLabels runs between BuildSample and CalcCorrelations, the same order RunModelling
        // is tested with.
        ApplyLabels(s);
        ASSERT_TRUE(CalcCorrelations(s));
        ASSERT_TRUE(FitRegressionModels(s)) << c.what;
        const auto& koef = s.Koef(c.kind);
        // Two coefficients: the intercept (or multiplier) a0 and one coefficient a1 for the single
        // factor.
        ASSERT_EQ(koef.size(), 2u) << c.what;
        EXPECT_FALSE(s.Model(c.kind).isFailed()) << c.what;
        expectRelative(c.a0, koef[0].Koef, std::string(c.what) + " a0");
        expectRelative(c.a1, koef[1].Koef, std::string(c.what) + " a1");
    }
}

TEST(ModelFit, StatisticsOfAWorkedLinearExample) {
    // Training (x, y): (1, 1), (2, 3), (3, 2): y = 1 + 0.5 x, SSE 1.5, SST 2.
    // Control: (1.5, 2), (2.5, 2), (3.5, 3).
    ModelState s;
    s.FactorArr = {numericFactor(8)};
    const std::vector<AnalogRow> rows{analog(1, {1.0}), analog(2, {1.5}), analog(3, {2.0}),
                                      analog(2, {2.5}), analog(2, {3.0}), analog(3, {3.5})};
    QString column;
    int df = -1;
    // The stub records the column and degrees of freedom it was asked for. The test expects K1 and
    // 1, which matches one factor and 3 training analogs minus 2 coefficients.
    const auto fisher = [&](const QString& c, int d) { column = c, df = d; return 161.45; };
    ASSERT_EQ(RunModelling(s, rows, fisher), RunOutcome::Fitted);
    const MODEL_DATA& lin = s.Model(ModelKind::Linear);
    ASSERT_FALSE(lin.isFailed());
    expectRelative(1.0, s.KoefLin[0].Koef, "a0");
    expectRelative(0.5, s.KoefLin[1].Koef, "a1");
    // X'X over x = 1, 2, 3 is [[3, 6], [6, 14]] with determinant 6, so the inverse's diagonal is
    // 14/6 and 3/6 = 0.5.
    expectRelative(14.0 / 6.0, s.KoefLin[0].Diag, "d0");
    expectRelative(0.5, s.KoefLin[1].Diag, "d1");
    // Predictions 1.5, 2 and 2.5 against y = 1, 3, 2 give relative errors 0.5, 1/3 and 0.25.
    // Control predictions 1.75, 2.25 and 2.75 against 2, 2 and 3 give 0.125, 0.125 and 0.25/3.
    const double rt = 0.5 + 1.0 / 3.0 + 0.25, rc = 0.125 + 0.125 + 0.25 / 3.0;
    expectRelative(rt, lin.ScaleTrain, "ScaleTrain");
    expectRelative(rc, lin.ScaleControl, "ScaleControl");
    // Each error is the sum of relative errors divided by the 3 analogs, in percent: about 36.1 %
    // for training and 11.1 % for control.
    expectRelative(rt / 3 * 100, lin.ErrTrain, "ErrTrain");
    expectRelative(rc / 3 * 100, lin.ErrControl, "ErrControl");
    // 1 - SSE/SST = 1 - 1.5/2 = 0.25. For control, the residuals ±0.25 square to 0.1875, and the
    // deviations from the mean 7/3 give SST = 2/3, so R2 ≈ 0.719.
    expectRelative(0.25, lin.R2Train, "R2Train");
    expectRelative(1 - 0.1875 / (2.0 / 3.0), lin.R2Control, "R2Control");
    // F is R2 / (1 - R2), here 0.25 / 0.75 = 1/3.
    expectRelative(0.25 / 0.75, lin.FTrain, "FTrain");
    expectRelative(lin.R2Control / (1 - lin.R2Control), lin.FControl, "FControl");
    // The slope 0.5 is divided by the square root of its diagonal element 0.5 times the training
    // scale.
    expectRelative(0.5 / (std::sqrt(0.5) * rt), lin.Student[0], "Student");
    expectRelative(lin.Student[0], s.KoefLin[1].Student, "Student in the coefficient list");
    EXPECT_EQ(column, "K1");
    EXPECT_EQ(df, 1);
    for (const MODEL_DATA& m : s.Models) EXPECT_EQ(m.FTable, 161.45);
    // The judgements face F = 1/3 against the table value 161.45, R2Train 0.25, R2Control 0.719
    // and errors of about 36.1 % and 11.1 %.
    EXPECT_EQ(JudgeFTrain(lin), Quality::Bad);
    EXPECT_EQ(JudgeR2Train(lin), Quality::Bad);
    EXPECT_EQ(JudgeR2Control(lin), Quality::Good);
    EXPECT_EQ(JudgeErrTrain(lin), Quality::Good);
    EXPECT_EQ(JudgeErrControl(lin), Quality::Good);
    // The coefficients 1 and 0.5 are printed in shortest form, and the factor is named by its FNo.
    EXPECT_EQ(ModelFormula(s, ModelKind::Linear), "УПКС = 1+0.5*F8");
}

TEST(ModelFit, ManyFactorFitWithAQualitativeFactor) {
    // y = 50 + 3 x1 - 2 x2 + 40 * label(x3) with noise-free training rows; the qualitative
    // factor's labels come from its training means.
    ModelState s;
    s.FactorArr = {numericFactor(1), numericFactor(2), qualitativeFactor(3, {1, 2})};
    std::vector<AnalogRow> rows;
    for (int i = 0; i < 24; ++i) {
        // x1 cycles 1..7 and x2 runs 1 + 5i mod 11. The code follows (i / 2) % 2, so the even
        // (training) rows alternate codes 1 and 2 and both codes train.
        const double x1 = 1 + i % 7, x2 = 1 + (i * 5) % 11, code = 1.0 + (i / 2) % 2;
        const double y = 200 + 3 * x1 - 2 * x2 + (code == 2 ? 30 : 0) + (i % 3);
        rows.push_back(analog(y, {x1, x2, code}));
    }
    ASSERT_NO_THROW(RunModelling(s, rows, noFisher));
    // All three factors are selected for the model, so the linear fit has an intercept plus three
    // coefficients and three Student values.
    ASSERT_EQ(s.ModelIdx, std::vector<int>({0, 1, 2}));
    ASSERT_EQ(s.KoefLin.size(), 4u);
    EXPECT_FALSE(s.Model(ModelKind::Linear).isFailed());
    EXPECT_FALSE(s.Model(ModelKind::Multiplicative).isFailed());
    EXPECT_FALSE(s.Model(ModelKind::Exponential).isFailed());
    EXPECT_GT(s.Model(ModelKind::Linear).R2Train, 0.9);
    EXPECT_EQ(s.Model(ModelKind::Linear).Student.size(), 3u);
    // The sample holds labels in place of codes, so the predictions of every row are finite.
    for (double p : s.Predicted) EXPECT_TRUE(std::isfinite(p));
    // Code 1 lacks the +30, so it has the lower mean and takes Labels[0]. The sample stores that
    // label, and times the median it gives back the code's mean cost.
    EXPECT_NEAR(s.at(0, 2) * s.FactorArr[2].Median, s.FactorArr[2].Labels[0].Mean, 1e-9);
}

TEST(ModelFit, WhichModelsFailAndWhy) {
    struct Case {
        const char* what;
        std::vector<AnalogRow> rows;
        bool lin, mul, exp;
    };
    auto line = [](double firstCost, double firstX) {
        std::vector<AnalogRow> rows;
        // Ten analogs with x = i and cost 5 + i + i % 3; only the first record, a training one,
        // takes the case's cost or x.
        for (int i = 1; i <= 10; ++i) rows.push_back(analog(i == 1 ? firstCost : 5 + i + (i % 3), {i == 1 ? firstX : double(i)}));
        return rows;
    };
    const Case cases[] = {
        {"a training cost at the logarithm floor", line(0.00001, 1), false, true, true},
        {"a factor value 0 in training", line(6, 0), false, true, false},
        {"a singular sample: two training analogs", {analog(1, {1.0}), analog(2, {2.0}), analog(3, {3.0})}, true, true, true},
    };
    for (const Case& c : cases) {
        ModelState s;
        s.FactorArr = {numericFactor(1)};
        // RunModelling may throw ModelError. The exception is swallowed so the failure flags set
        // before the throw are still checked.
        try {
            RunModelling(s, c.rows, noFisher);
        } catch (const ModelError&) {
        }
        EXPECT_EQ(s.Model(ModelKind::Linear).isFailed(), c.lin) << c.what;
        EXPECT_EQ(s.Model(ModelKind::Multiplicative).isFailed(), c.mul) << c.what;
        EXPECT_EQ(s.Model(ModelKind::Exponential).isFailed(), c.exp) << c.what;
    }
}

TEST(ModelFit, ExponentialInterceptBounds) {
    // ln y = b0 + 0.1 x exactly on the training rows, b0 chosen per case.
    struct Case {
        double b0;
        bool failed;
    };
    const Case cases[] = {{47, false}, {48, true}, {1000, true}};
    for (const Case& c : cases) {
        ModelState s;
        s.FactorArr = {numericFactor(1)};
        std::vector<AnalogRow> rows;
        // Odd i are the training records and get exactly b0 + 0.1 i. Even i are control records,
        // offset by 0.01.
        for (int i = 1; i <= 8; ++i) rows.push_back(analog(std::exp(c.b0 + 0.1 * i + (i % 2 ? 0 : 0.01)), {double(i)}));
        BuildSample(s, rows);
        ASSERT_TRUE(CalcCorrelations(s));
        ASSERT_TRUE(FitRegressionModels(s));
        EXPECT_EQ(s.Model(ModelKind::Exponential).isFailed(), c.failed) << c.b0;
        // exp(47) is about 2.6e20, so the multiplier is compared as a ratio to exp(b0) rather than
        // by absolute difference.
        if (!c.failed) EXPECT_NEAR(s.KoefExp[0].Koef / std::exp(c.b0), 1.0, 1e-6);
    }
}

TEST(ModelFit, PerfectTrainingFitEndsTheRunAtTheStudentStatistics) {
    // Two training analogs for two coefficients: the training scale is 0.
    ModelState s;
    s.FactorArr = {numericFactor(1)};
    // The training points are (1, 12) and (3, 16), which a line fits exactly. The records with
    // costs 13 and 17 form the control.
    const std::vector<AnalogRow> rows{analog(12, {1.0}), analog(13, {2.0}), analog(16, {3.0}), analog(17, {3.5})};
    EXPECT_THROW(RunModelling(s, rows, noFisher), ModelError);
    EXPECT_NEAR(s.Model(ModelKind::Linear).R2Train, 1.0, 1e-12);
    // With 1 - R2 at zero, FTrain is expected to be the fixed 3e10 rather than a division result.
    EXPECT_EQ(s.Model(ModelKind::Linear).FTrain, 3e10);
}

TEST(ModelFit, FewAnalogsWarningFisherColumnsAndNoModelCases) {
    ModelState s;
    s.FactorArr = {numericFactor(1), numericFactor(2)};
    std::vector<AnalogRow> rows;
    // Fourteen alternating records give 7 training analogs for 2 factors.
    for (int i = 1; i <= 14; ++i) rows.push_back(analog(100 + i * 3 + (i % 4), {double(i), double((i * 3) % 5)}));
    BuildSample(s, rows);  // 7 training analogs, 2 factors: 7 < 9
    CalcCorrelations(s);
    FitRegressionModels(s);
    EXPECT_TRUE(TooFewAnalogs(s));
    // Degrees of freedom up to 8 map to their own column. 9 and 10 both map to K12, 13 and 24 to
    // K24, and 25 to KM.
    const std::pair<int, const char*> columns[] = {{1, "K1"}, {3, "K3"}, {8, "K8"}, {9, "K12"}, {10, "K12"}, {13, "K24"}, {24, "K24"}, {25, "KM"}};
    for (const auto& [m, name] : columns) EXPECT_EQ(FisherColumn(m), name) << m;

    ModelState none;
    // With the only factor excluded from modelling, a sample exists but nothing is fitted; with no
    // rows there is no sample at all.
    none.FactorArr = {numericFactor(1, false)};
    EXPECT_EQ(RunModelling(none, rows, noFisher), RunOutcome::NoModels);
    EXPECT_EQ(RunModelling(none, {}, noFisher), RunOutcome::NoSample);
    // Without a fit, the formula is the error text.
    EXPECT_EQ(ModelFormula(none, ModelKind::Linear), "УПКС = ОШИБКА");
}

TEST(ModelFit, FormulasOfTheThreeForms) {
    ModelState s;
    s.FactorArr = {numericFactor(8), numericFactor(9)};
    // Coefficients are set directly, without a fit, to test only the text. Terms are joined with
    // "+" even before a negative value, giving "+-".
    s.ModelIdx = {0, 1};
    s.KoefLin = {{12.5}, {-0.7}, {2}};
    s.KoefMul = {{3}, {0.5}, {-1.25}};
    s.KoefExp = {{4}, {0.3}, {-0.02}};
    EXPECT_EQ(ModelFormula(s, ModelKind::Linear), "УПКС = 12.5+-0.7*F8+2*F9");
    EXPECT_EQ(ModelFormula(s, ModelKind::Multiplicative), "УПКС = 3*F8^0.5*F9^-1.25");
    EXPECT_EQ(ModelFormula(s, ModelKind::Exponential), "УПКС = 4*EXP(0.3*F8+-0.02*F9)");
    // Any nonzero Failed turns the formula into the error text, whatever the coefficients.
    s.Model(ModelKind::Exponential).Failed = 1.0;
    EXPECT_EQ(ModelFormula(s, ModelKind::Exponential), "УПКС = ОШИБКА");
    EXPECT_EQ(FormulaNumber(2.58e20), "2.58E+20");
}

// A coefficient whose term is rounding residue of the fit shows as 0 in every formula, while a
// small coefficient of a factor with large values keeps its value: what counts is the term's
// share of the specific values (of their logarithms for the logarithmic models).
TEST(ModelFit, ACoefficientZeroUpToTheFitsRoundingShowsAsZero) {
    // Specific values 400 .. 900; F8 from 1 to 12, F9 (an area) up to 120000.
    ModelState s;
    s.FactorArr = {numericFactor(8), numericFactor(9)};
    std::vector<AnalogRow> rows;
    // Costs run 900 - 40 i + 3 (i % 3). F9 takes 10000 × (1 + 5i mod 12), so it ranges
    // 10000..120000.
    for (int i = 0; i < 12; ++i) rows.push_back(analog(900 - 40 * i + 3 * (i % 3), {double(1 + i), 10000.0 * (1 + (i * 5) % 12)}));
    // The fit runs first so a sample exists to judge residue against. Each case then overwrites
    // the coefficients of one form.
    ASSERT_EQ(RunModelling(s, rows, noFisher), RunOutcome::Fitted);
    ASSERT_EQ(s.ModelIdx.size(), 2u);
    struct Case {
        ModelKind kind;
        std::vector<double> koef;
        const char* formula;
    };
    const Case cases[] = {
        {ModelKind::Linear, {-7.27596e-12, -40, 1e-4}, "УПКС = 0+-40*F8+0.0001*F9"},
        {ModelKind::Linear, {900, 2.3e-13, -1.5e-15}, "УПКС = 900+0*F8+0*F9"},
        {ModelKind::Linear, {-1e-13, 1e-6, 1e-9}, "УПКС = 0+1E-06*F8+1E-09*F9"},  // 1E-09 * 120000 is no residue
        {ModelKind::Linear, {0.5, -40, 0}, "УПКС = 0.5+-40*F8+0*F9"},
        {ModelKind::Multiplicative, {1e-12, 3e-12, -0.2}, "УПКС = 1E-12*F8^0*F9^-0.2"},
        {ModelKind::Exponential, {950, -0.05, -4e-17}, "УПКС = 950*EXP(-0.05*F8+0*F9)"},
    };
    for (const Case& c : cases) {
        // Resizing to the case's coefficient count resets every entry before the Koef values are
        // written.
        s.Koef(c.kind).assign(c.koef.size(), KOEF_MODEL_DATA());
        for (size_t i = 0; i < c.koef.size(); ++i) s.Koef(c.kind)[i].Koef = c.koef[i];
        // Clearing Failed keeps the error text from masking the coefficients being tested.
        s.Model(c.kind).Failed = 0;
        EXPECT_EQ(ModelFormula(s, c.kind), QString::fromUtf8(c.formula));
    }
    // Without the sample nothing tells rounding from a value: coefficients are shown as they are.
    s.Sample.clear();
    // With the sample cleared there are no values to compare against, so -4e-17 comes back
    // unchanged.
    EXPECT_EQ(ShownCoefficient(s, ModelKind::Exponential, 2), -4e-17);
}

TEST(FactorInfo, ProblemsAreListedInOrderAndNumberedByTheLinesBeforeThem) {
    FACTOR f = numericFactor(12);
    f.EmptyTrain = true;
    f.RangeControl = true;
    f.MinTrain = 10, f.MaxTrain = 20, f.MinControl = 8.5, f.MaxControl = 20;
    f.Korel = 0.005;
    // Each problem is numbered by the count of lines before it. The range problem adds two range
    // lines with two decimals, so the correlation problem after it is number 5.
    const QStringList lines = FactorInfoLines(f);
    ASSERT_EQ(lines.size(), 5);
    EXPECT_EQ(lines[0], "1. Фактор F12 содержит пустые значения в обучающей выборке.");
    EXPECT_EQ(lines[1], "2. Диапазон значений фактора F12 значительно отличается в обучающей выборке и в контрольной выборке.");
    EXPECT_EQ(lines[2], "Обучающая  : от 10.00 до 20.00");
    EXPECT_EQ(lines[3], "Контрольная: от 8.50 до 20.00");
    EXPECT_EQ(lines[4], "5. Фактор F12 не коррелирует с УПКС.");

    FACTOR q = qualitativeFactor(7, {1, 2});
    // Code 2 has no costs, so not every value of the qualitative factor is represented in
    // training. This is the only problem listed.
    q.Codes[0].Costs = {100};
    q.Korel = 0.5;
    EXPECT_EQ(FactorInfoLines(q), QStringList({"1. Не все значения фактора F7 представлены в обучающей выборке."}));
}
