// bench_model3_fit [subgroups] [analogs] [factors] [runs]
// Fits the linear, multiplicative and exponential models for every subgroup with the modelling
// engine, and does the same three least-squares solves per subgroup (normal matrix, determinant
// test, inverse for the Student diagonal, coefficients) with Eigen's dense LU. Time is the best
// of the runs for each side, measured in one process.
#include "DataCheck.h"
#include "model3/engine/Correlations.h"
#include "model3/engine/ModelFit.h"
#include "model3/engine/Sample.h"
#include <Eigen/Dense>
#include <QElapsedTimer>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>

using namespace velm::model3;

namespace {

std::vector<ModelState> makeSubgroups(int subgroups, int analogs, int factors) {
    std::mt19937_64 random(12345);
    std::uniform_real_distribution<double> value(1.0, 100.0), noise(0.9, 1.1);
    std::vector<ModelState> out(subgroups);
    for (ModelState& s : out) {
        for (int j = 0; j < factors; ++j) {
            FACTOR f;
            f.IDText = QString::number(j + 1);
            f.FNo = QStringLiteral("F") + f.IDText;
            f.Column = QStringLiteral("FF") + f.IDText;
            f.Numeric = true;
            f.Modeling = true;
            s.FactorArr.push_back(f);
        }
        std::vector<AnalogRow> rows;
        for (int a = 0; a < analogs; ++a) {
            AnalogRow row;
            double y = 500.0;
            for (int j = 0; j < factors; ++j) {
                const double x = value(random);
                row.values.push_back(x);
                y += (j % 2 ? 3.0 : -1.5) * x;
            }
            row.SCCost = y * noise(random);
            rows.push_back(row);
        }
        BuildSample(s, rows);
        CalcCorrelations(s);
    }
    return out;
}

// The three solves of one subgroup with Eigen: y on x, ln y on x, ln y on ln x.
double eigenFits(const ModelState& s) {
    const int m = static_cast<int>(s.FactorArr.size());
    int nt = 0;
    for (int r = 0; r < s.analogCount(); r += 2)
        if (!s.excluded(r)) ++nt;
    Eigen::MatrixXd X(nt, m + 1), logX(nt, m + 1);
    Eigen::VectorXd y(nt), logY(nt);
    int t = 0;
    for (int r = 0; r < s.analogCount(); r += 2) {
        if (s.excluded(r)) continue;
        X(t, 0) = logX(t, 0) = 1.0;
        for (int k = 0; k < m; ++k) X(t, k + 1) = s.at(r, k), logX(t, k + 1) = std::log(s.at(r, k));
        y(t) = s.cost(r), logY(t) = std::log(s.cost(r));
        ++t;
    }
    double checksum = 0.0;
    auto solve = [&](const Eigen::MatrixXd& A, const Eigen::VectorXd& b) {
        const Eigen::MatrixXd normal = A.transpose() * A;
        const Eigen::PartialPivLU<Eigen::MatrixXd> lu(normal);
        if (std::fabs(lu.determinant()) <= 0.0001) return;
        const Eigen::MatrixXd inverse = lu.inverse();
        const Eigen::VectorXd coefficients = inverse * (A.transpose() * b);
        checksum += coefficients(1) + inverse.diagonal().sum();
    };
    solve(X, y);
    solve(X, logY);
    solve(logX, logY);
    return checksum;
}

}  // namespace

int main(int argc, char** argv) {
    const int subgroups = argc > 1 ? std::atoi(argv[1]) : 200;
    const int analogs = argc > 2 ? std::atoi(argv[2]) : 500;
    const int factors = argc > 3 ? std::atoi(argv[3]) : 10;
    const int runs = argc > 4 ? std::atoi(argv[4]) : 5;
    std::vector<ModelState> states = makeSubgroups(subgroups, analogs, factors);
    // Before anything is timed: every subgroup holds its analogs and factors, each value in its
    // range and each cost near the linear model it was made from.
    for (const ModelState& s : states) {
        benchdata::Require(s.analogCount() == analogs && int(s.FactorArr.size()) == factors, "a subgroup's size",
                           std::to_string(s.analogCount()));
        for (int r = 0; r < s.analogCount(); r += std::max(1, analogs / 7)) {
            double y = 500.0;
            for (int k = 0; k < factors; ++k) {
                benchdata::Require(s.at(r, k) >= 1.0 && s.at(r, k) <= 100.0, "an analog's factor", std::to_string(s.at(r, k)));
                y += (k % 2 ? 3.0 : -1.5) * s.at(r, k);
            }
            benchdata::Require(std::fabs(s.cost(r) - y) <= 0.1 * std::fabs(y) + 1e-9, "an analog's cost", std::to_string(s.cost(r)));
        }
    }

    double bestEngine = 1e300, bestEigen = 1e300, sink = 0.0;
    for (int run = 0; run < runs; ++run) {
        QElapsedTimer timer;
        timer.start();
        for (ModelState& s : states) {
            FitRegressionModels(s);
            sink += s.KoefLin.empty() ? 0.0 : s.KoefLin[1].Koef;
        }
        bestEngine = std::min(bestEngine, timer.nsecsElapsed() / 1e6);
        timer.restart();
        for (const ModelState& s : states) sink += eigenFits(s);
        bestEigen = std::min(bestEigen, timer.nsecsElapsed() / 1e6);
    }
    std::printf("%d subgroups x %d analogs x %d factors, three model forms each (best of %d)\n", subgroups, analogs, factors, runs);
    std::printf("Eigen dense LU (baseline): %8.2f ms\n", bestEigen);
    std::printf("modelling engine:          %8.2f ms  (%.2fx)\n", bestEngine, bestEngine / bestEigen);
    std::printf("(checksum %g)\n", sink);
    return 0;
}
