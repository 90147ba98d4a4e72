// RezGP through the loaded library: known optima, every status, every refusal.
#include "RezProgram.h"
#include "TempDir.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

using dud3test::RezProgram;

namespace {

// An unreadable or missing file yields an empty string, so checks on it fail by comparison instead
// of throwing.
QString ReadText(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// min -x1 - 2 x2 with x1 + x2 <= 4, x1 + 3 x2 <= 6: optimum (3, 1), value -5, duals -1/2, -1/2.
RezProgram SmallLp(int objsen) {
    // The costs are multiplied by objsen, so with objsen -1 the program maximizes x1 + 2 x2 over
    // the same rows: same point (3, 1), value 5, duals +1/2.
    RezProgram p;
    p.addRow({1, 1}, 1, 4);
    p.addRow({1, 3}, 1, 6);
    // Row kind 1 is "<=" (see the row-kind test). Both columns get lower bound 0 and upper bound
    // 1e30.
    p.setColumns({-1.0 * objsen, -2.0 * objsen}, 0, 1e30);
    p.objsen = objsen;
    return p;
}

// max 5a + 4b + 3c with 2a + 3b + c <= 5, 0/1: a = b = 1, value 9.
RezProgram Knapsack() {
    RezProgram p;
    // numbin 3 marks all three columns as 0/1, and objsen -1 maximizes.
    p.addRow({2, 3, 1}, 1, 5);
    p.setColumns({5, 4, 3}, 0, 1);
    p.numbin = 3;
    p.objsen = -1;
    return p;
}

// A knapsack whose search takes many iterations.
RezProgram HardKnapsack(int items, unsigned seed) {
    std::mt19937 random(seed);
    // Weights run 20..60, and each value is its weight plus 2.0..6.0, so many subsets come close
    // in value.
    std::uniform_int_distribution<int> weight(20, 60);
    RezProgram p;
    std::vector<double> w(items), v(items);
    double total = 0;
    for (int k = 0; k < items; ++k) {
        w[k] = weight(random);
        v[k] = w[k] + weight(random) / 10.0;
        total += w[k];
    }
    // The weights are integers, so floor(total/2) + 0.5 puts the bound between two reachable sums.
    p.addRow(w, 1, std::floor(total / 2) + 0.5);
    // items / 2 is integer division: 30 items allow at most 15 chosen.
    p.addRow(std::vector<double>(items, 1.0), 1, items / 2);
    p.setColumns(v, 0, 1);
    p.numbin = items;
    p.objsen = -1;
    return p;
}

}  // namespace

TEST(RezGP, SolvesLinearProgramsWithRowDuals) {
    struct Case { int objsen; double value; double dual; };
    for (const Case c : {Case{1, -5.0, -0.5}, Case{-1, 5.0, 0.5}}) {
        SCOPED_TRACE(c.objsen);
        RezProgram p = SmallLp(c.objsen);
        ASSERT_EQ(p.solve(), REZ_SOLVED);
        EXPECT_NEAR(p.objval, c.value, 1e-9);
        EXPECT_NEAR(p.x[0], 3.0, 1e-9);
        EXPECT_NEAR(p.x[1], 1.0, 1e-9);
        // pi holds one dual per row, in row order.
        EXPECT_NEAR(p.pi[0], c.dual, 1e-9);
        EXPECT_NEAR(p.pi[1], c.dual, 1e-9);
    }
}

TEST(RezGP, SolvesZeroOneAndMixedPrograms) {
    RezProgram knapsack = Knapsack();
    ASSERT_EQ(knapsack.solve(), REZ_SOLVED);
    EXPECT_DOUBLE_EQ(knapsack.objval, 9.0);
    EXPECT_EQ(knapsack.x, (std::vector<double>{1, 1, 0}));

    // Fixing a 0/1 column by its bounds: c forced in, so a + c (value 8) beats b + c (7).
    RezProgram fixed = Knapsack();
    // a + b + c would weigh 6 > 5, so with c forced in, only one of a and b fits.
    fixed.lb[2] = 1;
    ASSERT_EQ(fixed.solve(), REZ_SOLVED);
    EXPECT_DOUBLE_EQ(fixed.objval, 8.0);
    EXPECT_EQ(fixed.x, (std::vector<double>{1, 0, 1}));

    // Open a site (cost 10, 0/1 column y) to ship x >= 3 at 2 each, x <= 5 y: 10 + 6.
    RezProgram mixed;
    // The first row is -5 y + x <= 0, i.e. x <= 5 y. The second row has kind -1, i.e. x >= 3.
    mixed.addRow({-5, 1}, 1, 0);
    mixed.addRow({0, 1}, -1, 3);
    mixed.setColumns({10, 2}, 0, 1e30);
    // setColumns gave both columns the upper bound 1e30; y's bound is lowered to 1.
    mixed.ub[0] = 1;
    // numbin 1 makes only the first column, y, a 0/1 column; x stays continuous and lands on 3.
    mixed.numbin = 1;
    ASSERT_EQ(mixed.solve(), REZ_SOLVED);
    EXPECT_NEAR(mixed.objval, 16.0, 1e-9);
    EXPECT_NEAR(mixed.x[0], 1.0, 1e-9);
    EXPECT_NEAR(mixed.x[1], 3.0, 1e-9);
    EXPECT_NEAR(mixed.pi[1], 2.0, 1e-9);  // one more unit of demand costs 2
}

TEST(RezGP, RowKindsOtherThanOneAndMinusOneAreEqualities) {
    struct Case { int rowtype; double x; };
    // With min x, kind 1 (x <= 2) gives 0 and kind -1 (x >= 2) gives 2. Kinds 0, 2 and -7 also
    // give 2, which only an equality forces here.
    for (const Case c : {Case{1, 0.0}, Case{-1, 2.0}, Case{0, 2.0}, Case{2, 2.0}, Case{-7, 2.0}}) {
        SCOPED_TRACE(c.rowtype);
        RezProgram p;  // min x with x (kind) 2, 0 <= x <= 5
        p.addRow({1}, c.rowtype, 2);
        p.setColumns({1}, 0, 5);
        ASSERT_EQ(p.solve(), REZ_SOLVED);
        EXPECT_NEAR(p.x[0], c.x, 1e-9);
    }
}

TEST(RezGP, UnsolvedStatusesLeaveZerosAndDualsUntouched) {
    RezProgram infeasible;  // x + y >= 5 with x, y <= 1
    infeasible.addRow({1, 1}, -1, 5);
    infeasible.setColumns({1, 1}, 0, 1);

    RezProgram unbounded;  // min -x - y with x - y <= 1
    unbounded.addRow({1, -1}, 1, 1);
    unbounded.setColumns({-1, -1}, 0, 1e20);

    RezProgram noInteger;  // 2x = 1 with x 0/1
    noInteger.addRow({2}, 0, 1);
    noInteger.setColumns({1}, 0, 1);
    noInteger.numbin = 1;

    RezProgram emptyBounds;  // a 0/1 column bounded to [0.2, 0.8]
    emptyBounds.addRow({1}, 1, 1);
    // Neither 0 nor 1 lies in [0.2, 0.8], so the 0/1 column has no allowed value. This is reported
    // as no integer solution, not as infeasible.
    emptyBounds.setColumns({1}, 0.2, 0.8);
    emptyBounds.numbin = 1;

    struct Case { const char* name; RezProgram* program; int status; };
    for (const Case& c : {Case{"infeasible", &infeasible, REZ_INFEASIBLE},
                          Case{"unbounded", &unbounded, REZ_UNBOUNDED},
                          Case{"no integer", &noInteger, REZ_NO_INTEGER_SOLUTION},
                          Case{"empty 0/1 bounds", &emptyBounds, REZ_NO_INTEGER_SOLUTION}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.program->solve(), c.status);
        EXPECT_EQ(c.program->objval, 0.0);
        for (double v : c.program->x) EXPECT_EQ(v, 0.0);
        // pi keeps the sentinel 42 from solveTriplets while objval and x read zero: these statuses
        // reset the primal outputs but write no duals.
        for (double v : c.program->pi) EXPECT_EQ(v, 42.0);
    }
}

TEST(RezGP, IterationLimitStopsTheSolve) {
    RezProgram lp = SmallLp(1);
    // A limit of one iteration stops the two-row problem before its continuous optimum.
    lp.itlim = 1;
    EXPECT_EQ(lp.solve(), REZ_STOPPED_BEFORE_LP);

    RezProgram full = HardKnapsack(30, 5);
    ASSERT_EQ(full.solve(), REZ_SOLVED);
    const double optimum = full.objval;

    // Raising the limit step by step: first the continuous optimum is not reached, then the
    // search is interrupted and returns its best integer solution as solved.
    bool sawStoppedBeforeLp = false, sawInterruptedWithSolution = false;
    // The limit climbs from 2 by one until an interrupted search shows up; 3000 caps the loop.
    for (int limit = 2; limit < 3000 && !sawInterruptedWithSolution; limit += 1) {
        RezProgram p = HardKnapsack(30, 5);
        p.itlim = limit;
        const int status = p.solve();
        if (status == REZ_STOPPED_BEFORE_LP) sawStoppedBeforeLp = true;
        // The problem maximizes, so a solved value below the full optimum can only come from an
        // interrupted search. Its x must still be 0/1, add up to the reported value and fit the
        // weight row.
        if (status == REZ_SOLVED && p.objval < optimum - 1e-6) {
            sawInterruptedWithSolution = true;
            double value = 0, weight = 0;
            for (int k = 0; k < p.columns(); ++k) {
                EXPECT_TRUE(p.x[k] == 0.0 || p.x[k] == 1.0);
                value += p.obj[k] * p.x[k];
                weight += p.rows[0][k] * p.x[k];
            }
            EXPECT_NEAR(value, p.objval, 1e-6);
            EXPECT_LE(weight, p.rhs[0]);
        }
    }
    EXPECT_TRUE(sawStoppedBeforeLp);
    EXPECT_TRUE(sawInterruptedWithSolution);

    // 2 (x1 + ... + xn) = n has no integer solution for odd n, while every continuous
    // relaxation has one: the search runs until it has seen every branch or meets the limit.
    auto parity = [](int n, int limit) {
        RezProgram p;
        p.addRow(std::vector<double>(n, 2.0), 0, n);
        p.setColumns(std::vector<double>(n, 1.0), 0, 1);
        p.numbin = n;
        p.itlim = limit;
        return p.solve();
    };
    // itlim 0, as in the other tests, sets no limit, so five binaries finish as no integer
    // solution. With 41 binaries and a limit of 30, the search stops first.
    EXPECT_EQ(parity(5, 0), REZ_NO_INTEGER_SOLUTION);
    EXPECT_EQ(parity(41, 30), REZ_STOPPED_BEFORE_MIP);
}

TEST(RezGP, SizeLimitIsNPlusMAtMost2000) {
    // N + M counts columns plus rows: 1000 + 1000 = 2000 is solved, while 1000 + 1001 = 2001 is
    // refused. In the refused case objval keeps the sentinel and the log names both sizes.
    for (const int rows : {1000, 1001}) {
        SCOPED_TRACE(rows);
        TestDir dir;
        RezProgram p;  // 1000 columns, each in its own "<=" row (rows beyond 1000 are empty)
        for (int r = 0; r < rows; ++r) {
            std::vector<double> row(1000, 0.0);
            if (r < 1000) row[r] = 1.0;
            p.addRow(row, 1, 1);
        }
        p.setColumns(std::vector<double>(1000, -1.0), 0, 1);
        p.numbin = 1000;
        p.logname = dir.file("log.").toStdString();
        const int status = p.solve();
        if (rows == 1000) {
            EXPECT_EQ(status, REZ_SOLVED);
            EXPECT_DOUBLE_EQ(p.objval, -1000.0);
        } else {
            EXPECT_EQ(status, 1001);
            EXPECT_EQ(p.objval, 42.0);  // nothing touched
            EXPECT_EQ(ReadText(dir.file("log.log")), "in LP Solve:  N + M > 2000 !!! 1000 1001\n");
        }
    }
}

TEST(RezGP, RowAboveNumrowsReturns77) {
    TestDir dir;
    RezProgram p;
    p.addRow({1, 1, 1, 1}, 1, 4);
    p.addRow({1, 0, 1, 0}, 1, 4);
    p.addRow({0, 1, 1, 0}, 1, 4);
    p.setColumns({1, 1, 1, 1}, 0, 1);
    p.logname = dir.file("log.").toStdString();
    std::vector<int> rowind, colind;
    std::vector<double> val;
    p.triplets(rowind, colind, val);
    // Column 3 holds triplets 5, 6, 7 (rows 1, 2, 3): its second names row 4.
    ASSERT_EQ(colind[5], 3);
    // Row 4 lies past the three rows. The refusal leaves x and objval at zero rather than the
    // sentinel.
    rowind[5] = 4;
    EXPECT_EQ(p.solveTriplets(rowind, colind, val), REZ_ROW_OUT_OF_RANGE);
    EXPECT_EQ(ReadText(dir.file("log.log")), "i1>m-1: j = 2 i 4 m 3 l 6\n");
    EXPECT_EQ(p.x, std::vector<double>(4, 0.0));
    EXPECT_EQ(p.objval, 0.0);
}

TEST(RezGP, MalformedProblemsAreRefusedWithTheDump) {
    TestDir dir;
    const QString dump = dir.file("ERR_in_RezGet");
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* name;
        std::function<void(RezProgram&, std::vector<int>&, std::vector<int>&, std::vector<double>&)> spoil;
    };
    // Each case spoils one part of a valid three-column, two-row problem: its sense, a row index,
    // a coefficient, a right-hand side, a pair of bounds or the end marker.
    const std::vector<Case> cases = {
        {"objective sense 0", [](RezProgram& p, auto&, auto&, auto&) { p.objsen = 0; }},
        {"row 0", [](RezProgram&, std::vector<int>& r, auto&, auto&) { r[1] = 0; }},
        {"row twice in a column", [](RezProgram&, std::vector<int>& r, auto&, auto&) { r[1] = r[0]; }},
        {"coefficient NaN", [nan](RezProgram&, auto&, auto&, std::vector<double>& v) { v[0] = nan; }},
        {"right-hand side infinite", [](RezProgram& p, auto&, auto&, auto&) { p.rhs[0] = INFINITY; }},
        {"lower above upper", [](RezProgram& p, auto&, auto&, auto&) { p.lb[2] = 2.0; p.ub[2] = 1.0; }},
        {"end marker missing", [](RezProgram&, auto&, std::vector<int>& c, auto&) { c.back() = 7; }},
        {"row number INT_MIN", [](RezProgram&, std::vector<int>& r, auto&, auto&) { r[1] = INT_MIN; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The dump is removed first, so each case shows that its own refusal wrote it.
        QFile::remove(dump);
        RezProgram p = Knapsack();
        // The second row gives column 0 two triplets, so index 1 is its second row, which the row
        // cases overwrite.
        p.addRow({1, 1, 1}, 1, 2);
        p.logname = dir.file("log.").toStdString();
        std::vector<int> rowind, colind;
        std::vector<double> val;
        p.triplets(rowind, colind, val);
        c.spoil(p, rowind, colind, val);
        EXPECT_EQ(p.solveTriplets(rowind, colind, val), REZ_LOAD_REFUSED);
        EXPECT_TRUE(ReadText(dump).startsWith(" nz = 0 nz1 0 \n"));
        EXPECT_EQ(p.objval, 0.0);
        // pi keeps the sentinel in every refused case, one entry per row.
        EXPECT_EQ(p.pi, std::vector<double>(p.rhs.size(), 42.0));
    }
}

TEST(RezGP, RefusalDumpShowsAnyRowNumberWithoutOverflow) {
    TestDir dir;
    RezProgram p = Knapsack();
    p.logname = dir.file("log.").toStdString();
    std::vector<int> rowind, colind;
    std::vector<double> val;
    p.triplets(rowind, colind, val);
    rowind[0] = INT_MIN;
    EXPECT_EQ(p.solveTriplets(rowind, colind, val), REZ_LOAD_REFUSED);
    // The dump prints row indices minus one (row 1 shows as matind 0). INT_MIN shows as
    // -2147483649, so the subtraction does not wrap.
    EXPECT_TRUE(ReadText(dir.file("ERR_in_RezGet")).contains(" matind -2147483649 j1 0 \n"));
}

TEST(RezGP, ProblemsWithoutColumnsOrRowsAreRefusedFirst) {
    // Every pair has a zero or negative count on one side. Even 2001 columns or 2001 rows get the
    // "no columns or no rows" message, not the size refusal.
    struct Case { int numcols, numrows; } cases[] = {{2001, 0}, {0, 1}, {3, 0}, {-1, 5}, {0, 2001}, {3, -7}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.numcols << " x " << c.numrows);
        TestDir dir;
        const std::string log = dir.file("log.").toStdString();
        // Arrays large enough for any count the call might wrongly trust.
        std::vector<double> x(2100, 42.0), pi(2100, 42.0), lb(2100, 0.0), ub(2100, 1.0), obj(2100, 1.0),
            rhs(2100, 1.0), val(2100, 1.0);
        std::vector<int> rowind(2100, 1), colind(2100, 1), rowtype(2100, 1);
        double objval = 42.0;
        // The raw entry point is called because RezProgram derives both counts from its vectors.
        // numbin, objsen, nMBytes, itlim and repfreq are passed as RezProgram's defaults.
        const int status = dud3test::LoadedRezGP()(&objval, x.data(), rowind.data(), colind.data(), val.data(),
                                                   rhs.data(), lb.data(), ub.data(), obj.data(), rowtype.data(),
                                                   pi.data(), c.numcols, c.numrows, 0, 1, 10, 0, 0, log.c_str(), 0.01);
        EXPECT_EQ(status, REZ_LOAD_REFUSED);
        EXPECT_EQ(objval, 42.0);
        EXPECT_TRUE(ReadText(dir.file("log.log")).startsWith("RezGP: no columns or no rows"));
    }
}

TEST(RezGP, ListWithFewerColumnRunsThanNumcolsIsRefused) {
    // Three columns, but the list holds runs for two: 1 1 2 | end marker 4. What lies past the
    // marker (here another 4) must not be read as the marker of a third column.
    RezProgram p = Knapsack();
    const std::vector<int> rowind = {1, 1, 1, 1};
    const std::vector<int> colindWithTail = {1, 2, 4, 4};
    const std::vector<double> val = {2, 3, 1, 1};
    // x reads zero, not the sentinel, so this refusal still resets the outputs.
    EXPECT_EQ(p.solveTriplets(rowind, colindWithTail, val), REZ_LOAD_REFUSED);
    EXPECT_EQ(p.x, std::vector<double>(3, 0.0));
}

TEST(RezGP, RefusalDumpListsColumnsAndRows) {
    TestDir dir;
    RezProgram p;
    p.addRow({1, 0}, 1, 3);
    p.addRow({2, 5}, 0, 4);
    p.setColumns({1.5, -2}, 0, 1);
    // objsen 3 is refused. The dump shows each column's start, count and cost, and each row's
    // right-hand side with L for kind 1 and E for kind 0.
    p.objsen = 3;
    p.logname = dir.file("log.").toStdString();
    EXPECT_EQ(p.solve(), REZ_LOAD_REFUSED);
    EXPECT_EQ(ReadText(dir.file("ERR_in_RezGet")),
              " nz = 0 nz1 0 \n"
              " j 0 matbeg  0 matcnt 2 c        1.50000\n"
              " matval        1.00000 matind 0 j1 0 \n"
              " matval        2.00000 matind 1 j1 1 \n"
              " j 1 matbeg  2 matcnt 1 c       -2.00000\n"
              " matval        5.00000 matind 1 j1 2 \n"
              "rhs sense        3.00000 L \n"
              "rhs sense        4.00000 E \n");
    EXPECT_TRUE(ReadText(dir.file("log.log")).startsWith("RezGet: problem refused: objective sense"));
}

TEST(RezGP, SetUpFailures) {
    TestDir dir;
    RezProgram longName = Knapsack();
    longName.logname = dir.file(QString(260, 'a')).toStdString();
    // A 260-character log name makes set-up fail before any file is created, so the folder stays
    // empty.
    EXPECT_EQ(longName.solve(), REZ_SETUP_FAILED);
    EXPECT_TRUE(QDir(dir.dir.path()).isEmpty());

    // More nonzeros than the 50,000 positions hold (end marker included).
    RezProgram dense;
    // 500 rows by 101 columns of ones is 50,500 nonzeros, past the 50,000 positions.
    for (int r = 0; r < 500; ++r) dense.addRow(std::vector<double>(101, 1.0), 1, 1000);
    dense.setColumns(std::vector<double>(101, 1.0), 0, 1);
    EXPECT_EQ(dense.solve(), REZ_LOAD_REFUSED);
}

TEST(RezGP, WithoutLognameTheLogIsWrittenUnderTest) {
    TestDir dir;
    const QString previous = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.dir.path()));
    RezProgram p = Knapsack();
    // objsen 2 forces a refusal so that something is logged. An empty logname is passed as a null
    // pointer, and the log lands as testlog in the current folder.
    p.objsen = 2;
    p.logname.clear();
    EXPECT_EQ(p.solve(), REZ_LOAD_REFUSED);
    // The usual working folder is restored right after the call so later tests do not run inside
    // the temporary one.
    QDir::setCurrent(previous);
    EXPECT_TRUE(ReadText(dir.file("testlog")).startsWith("RezGet: problem refused"));
    EXPECT_TRUE(QFile::exists(dir.file("ERR_in_RezGet")));
}

TEST(RezGP, MemoryLimitTooSmallReturns8) {
    RezProgram p;  // 200 x 200, fully dense: well above one megabyte inside the solver
    for (int r = 0; r < 200; ++r) {
        std::vector<double> row(200);
        for (int c = 0; c < 200; ++c) row[c] = 1.0 + (r * 7 + c * 13) % 17;
        p.addRow(row, 1, 1000);
    }
    p.setColumns(std::vector<double>(200, -1.0), 0, 10);
    // With nMBytes 1 the dense program does not fit; the same program solves once the limit is
    // raised to 100.
    p.nMBytes = 1;
    TestDir dir;
    p.logname = dir.file("log.").toStdString();
    EXPECT_EQ(p.solve(), REZ_OUT_OF_MEMORY);
    EXPECT_TRUE(ReadText(dir.file("log.log")).contains("memory")) << ReadText(dir.file("log.log")).toStdString();
    p.nMBytes = 100;
    EXPECT_EQ(p.solve(), REZ_SOLVED);
}

TEST(RezGP, ProgressLinesEveryRepfreqIterations) {
    TestDir dir;
    RezProgram p = HardKnapsack(30, 5);
    p.logname = dir.file("log.").toStdString();
    // repfreq 5 asks for a progress line every 5 iterations; the log must hold at least two lines,
    // all of them progress lines.
    p.repfreq = 5;
    ASSERT_EQ(p.solve(), REZ_SOLVED);
    const QStringList lines = ReadText(dir.file("log.log")).split('\n', Qt::SkipEmptyParts);
    ASSERT_GE(lines.size(), 2);
    for (const QString& line : lines) EXPECT_TRUE(line.startsWith("RezSolve1: iterations ")) << line.toStdString();
}

TEST(RezGP, ConcurrentCallsMatchSequentialOnes) {
    constexpr int kPrograms = 24;
    std::vector<RezProgram> sequential, parallel;
    for (int k = 0; k < kPrograms; ++k) sequential.push_back(HardKnapsack(18 + k % 5, 100 + k));
    // The copies are taken before any solve, so both sets start from identical inputs.
    parallel = sequential;
    for (auto& p : sequential) ASSERT_EQ(p.solve(), REZ_SOLVED);
    std::vector<std::thread> threads;
    std::vector<int> status(kPrograms, -1);
    // Six threads take interleaved programs (t, t + 6, ...), so each program is solved by one
    // thread only. The results must match the sequential ones exactly, not approximately.
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            for (int k = t; k < kPrograms; k += 6) status[k] = parallel[k].solve();
        });
    for (auto& thread : threads) thread.join();
    for (int k = 0; k < kPrograms; ++k) {
        EXPECT_EQ(status[k], REZ_SOLVED);
        EXPECT_EQ(parallel[k].objval, sequential[k].objval);
        EXPECT_EQ(parallel[k].x, sequential[k].x);
    }
}

TEST(RezGP, LogMovesAsideWhenItGrowsLarge) {
    TestDir dir;
    {
        QFile log(dir.file("log.log"));
        ASSERT_TRUE(log.open(QIODevice::WriteOnly));
        // A log of 8 MiB plus one byte is moved to log.log.1 unchanged, and the refusal message
        // starts a fresh log.log.
        log.write(QByteArray(8 * 1024 * 1024 + 1, 'x'));
    }
    RezProgram p = Knapsack();
    p.objsen = 5;
    p.logname = dir.file("log.").toStdString();
    EXPECT_EQ(p.solve(), REZ_LOAD_REFUSED);
    EXPECT_EQ(QFileInfo(dir.file("log.log.1")).size(), 8 * 1024 * 1024 + 1);
    EXPECT_TRUE(ReadText(dir.file("log.log")).startsWith("RezGet: problem refused"));
}
