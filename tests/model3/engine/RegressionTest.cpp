/*
 * Checks the least-squares fit and its matrix helpers. CalcRegression reads n rows of N
 * observations stored one after another, the dependent values first and then each factor. It
 * returns n coefficients, intercept first, with the diagonal of the inverted normal matrix, and
 * returns false without writing when the determinant is too small. Matrices are flat row-major
 * arrays.
 */
#include "model3/engine/Regression.h"
#include <gtest/gtest.h>
#include <cmath>
#include <vector>

using namespace velm::model3;

namespace {

// The tolerance scales with the expected value but never falls below 1e-9, so coefficients near
// zero are still checked.
void expectRelative(double expected, double actual, const char* what) {
    EXPECT_NEAR(actual, expected, 1e-9 * std::max(1.0, std::fabs(expected))) << what;
}

}  // namespace

TEST(Regression, ThreeObservationsOnALineGiveItsCoefficientsAndTheInverseDiagonal) {
    // y then x: (1, 3), (2, 5), (3, 7).
    const std::vector<double> data{3, 5, 7, 1, 2, 3};
    double diag[2], coef[2];
    // With a column of ones, X'X = [[3, 6], [6, 14]] with determinant 6, so the inverse's diagonal
    // is 14/6 and 3/6.
    ASSERT_TRUE(CalcRegression(data.data(), 2, 3, diag, coef));
    expectRelative(1.0, coef[0], "b0");
    expectRelative(2.0, coef[1], "b1");
    expectRelative(14.0 / 6.0, diag[0], "d0");
    expectRelative(3.0 / 6.0, diag[1], "d1");
    const double a[] = {3, 6, 6, 14};
    EXPECT_DOUBLE_EQ(Determinant(a, 2), 6.0);
}

TEST(Regression, ManyFactorFitReproducesAnExactPlane) {
    // y = 5 + 1*x1 - 2*x2 + 0.5*x3 + 3*x4 over 12 observations.
    const int N = 12, n = 5;
    std::vector<double> data(n * N);
    for (int t = 0; t < N; ++t) {
        const double x1 = t, x2 = (t * 7) % 5, x3 = std::sin(t) * 10, x4 = (t % 3) + 0.25 * t * t;
        // Factor k's observation t sits at data[k * N + t], and row 0 holds y.
        data[1 * N + t] = x1, data[2 * N + t] = x2, data[3 * N + t] = x3, data[4 * N + t] = x4;
        data[t] = 5 + x1 - 2 * x2 + 0.5 * x3 + 3 * x4;
    }
    double diag[n], coef[n];
    ASSERT_TRUE(CalcRegression(data.data(), n, N, diag, coef));
    const double expected[] = {5, 1, -2, 0.5, 3};
    for (int k = 0; k < n; ++k) EXPECT_NEAR(coef[k], expected[k], 1e-9 * std::max(1.0, std::fabs(expected[k])));
    for (int k = 0; k < n; ++k) EXPECT_GT(diag[k], 0.0);
}

TEST(Regression, SingularNormalMatricesAreRefusedAndLeaveTheOutputsAlone) {
    struct Case {
        const char* what;
        int n, N;
        std::vector<double> data;
    };
    const Case cases[] = {
        {"two observations, two factors", 3, 2, {1, 2, 1, 2, 5, 7}},
        {"a factor constant over the observations", 2, 3, {1, 2, 3, 4, 4, 4}},
        // det = N * sum((x - mean)^2) = 3 * 0.00002 * 1e-?: small-scaled data
        {"determinant below the absolute bound", 2, 3, {1, 2, 3, 0.001, 0.002, 0.003}},
    };
    for (const Case& c : cases) {
        std::vector<double> diag(c.n, -99.0), coef(c.n, -99.0);
        EXPECT_FALSE(CalcRegression(c.data.data(), c.n, c.N, diag.data(), coef.data())) << c.what;
        // A refused fit must leave the -99 sentinels untouched.
        for (int k = 0; k < c.n; ++k) EXPECT_EQ(diag[k], -99.0) << c.what;
        for (int k = 0; k < c.n; ++k) EXPECT_EQ(coef[k], -99.0) << c.what;
    }
}

TEST(Regression, ScalingAFactorByTenScalesTheDeterminantByAHundred) {
    // x = 0.01, 0.02, 0.03: det = 3 * 0.0002 = 0.0006 passes; / 10 it is 0.000006 and fails.
    const std::vector<double> fits{1, 2, 3, 0.01, 0.02, 0.03};
    const std::vector<double> fails{1, 2, 3, 0.001, 0.002, 0.003};
    double d[2], b[2];
    // The determinant N·Σx² − (Σx)² is 3·0.0014 − 0.0036 = 0.0006 here, and 3·0.000014 − 0.000036
    // = 0.000006 for the data below.
    EXPECT_TRUE(CalcRegression(fits.data(), 2, 3, d, b));
    EXPECT_FALSE(CalcRegression(fails.data(), 2, 3, d, b));
}

TEST(Regression, MatrixHelpers) {
    const double m[] = {1, 2, 3, 4, 5, 6, 7, 8, 10};
    double minor[4];
    // Dropping row 1 and column 1 of the 3 x 3 matrix leaves {1, 3, 7, 10}.
    MatrixMinor(m, 3, 1, 1, minor);
    EXPECT_EQ(std::vector<double>(minor, minor + 4), std::vector<double>({1, 3, 7, 10}));
    // Expanding along the first row gives 1·(50−48) − 2·(40−42) + 3·(32−35) = −3.
    EXPECT_NEAR(Determinant(m, 3), -3.0, 1e-12);
    EXPECT_EQ(Determinant(m, 0), 0.0);
    EXPECT_EQ(Determinant(m, 1), 1.0);
    double t[] = {1, 2, 3, 4};
    TransposeMatrix(t, 2);
    EXPECT_EQ(std::vector<double>(t, t + 4), std::vector<double>({1, 3, 2, 4}));
    const double a[] = {1, 2, 3, 4, 5, 6};  // 2 x 3
    const double b[] = {1, 0, 0, 1, 1, 1};  // 3 x 2
    double p[4];
    // The arguments are the left matrix, its rows and columns, the product, then the right matrix,
    // so row [1, 2, 3] times column (1, 0, 1) gives 4.
    MultiplyMatrices(a, 2, 3, p, b);
    EXPECT_EQ(std::vector<double>(p, p + 4), std::vector<double>({4, 5, 10, 11}));
    const double v[] = {1, 1, 1};
    double out[2];
    MultiplyMatrixVector(a, 2, 3, out, v);
    EXPECT_EQ(out[0], 6);
    EXPECT_EQ(out[1], 15);
}
