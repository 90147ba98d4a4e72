/*
 * Solves ordinary least squares through the normal equations. CalcRegression accumulates X'X and
 * X'y from column sums and dot products over the column-major data. It takes the determinant from
 * an LU decomposition, or a closed form for n of 1 or 2, and rejects near-singular systems. It
 * then inverts X'X column by column with luSolve, which yields both the diagonal and the
 * coefficients. The other exported functions are plain row-major matrix helpers.
 */
#include "Regression.h"
#include <cmath>
#include <utility>
#include <vector>

namespace velm::model3 {

// Copies in row-major order, skipping one row and one column; `out` must hold (s-1)*(s-1) values.
void MatrixMinor(const double* m, int s, int row, int column, double* out) {
    for (int i = 0; i < s; ++i) {
        if (i == row) continue;
        for (int j = 0; j < s; ++j) {
            if (j == column) continue;
            *out++ = m[i * s + j];
        }
    }
}

namespace {

// LU decomposition with partial pivoting in place; returns the determinant. `pivot` receives
// the row taken at each step.
double luDecompose(double* a, int s, int* pivot) {
    double det = 1.0;
    for (int k = 0; k < s; ++k) {
        int p = k;
        double best = std::fabs(a[k * s + k]);
        for (int i = k + 1; i < s; ++i) {
            const double v = std::fabs(a[i * s + k]);
            // Picks the row with the largest absolute value in column k at or below the diagonal.
            if (v > best) best = v, p = i;
        }
        pivot[k] = p;
        // A zero column below the diagonal means the matrix is singular; `a` and `pivot` are left
        // partly changed.
        if (best == 0.0) return 0.0;
        if (p != k) {
            for (int j = 0; j < s; ++j) std::swap(a[k * s + j], a[p * s + j]);
            // Each row swap flips the determinant's sign.
            det = -det;
        }
        const double d = a[k * s + k];
        det *= d;
        for (int i = k + 1; i < s; ++i) {
            const double f = a[i * s + k] / d;
            // The multipliers stored below the diagonal form L, whose unit diagonal is implicit; U
            // stays on and above the diagonal.
            a[i * s + k] = f;
            if (f == 0.0) continue;
            for (int j = k + 1; j < s; ++j) a[i * s + j] -= f * a[k * s + j];
        }
    }
    return det;
}

// Solves LU x = P b for one right-hand side in place.
void luSolve(const double* lu, int s, const int* pivot, double* b) {
    // Replays the row swaps in the order luDecompose made them, then forward-substitutes with unit
    // L and back-substitutes with U.
    for (int k = 0; k < s; ++k)
        if (pivot[k] != k) std::swap(b[k], b[pivot[k]]);
    for (int i = 1; i < s; ++i) {
        double sum = b[i];
        for (int j = 0; j < i; ++j) sum -= lu[i * s + j] * b[j];
        b[i] = sum;
    }
    for (int i = s - 1; i >= 0; --i) {
        double sum = b[i];
        for (int j = i + 1; j < s; ++j) sum -= lu[i * s + j] * b[j];
        b[i] = sum / lu[i * s + i];
    }
}

// Sum of a[t] * b[t] with four partial sums, so that the products overlap in the pipeline.
double dot(const double* a, const double* b, int n) {
    double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
    int t = 0;
    for (; t + 4 <= n; t += 4) {
        s0 += a[t] * b[t];
        s1 += a[t + 1] * b[t + 1];
        s2 += a[t + 2] * b[t + 2];
        s3 += a[t + 3] * b[t + 3];
    }
    for (; t < n; ++t) s0 += a[t] * b[t];
    return (s0 + s1) + (s2 + s3);
}

double sum(const double* a, int n) {
    double s0 = 0.0, s1 = 0.0;
    int t = 0;
    for (; t + 2 <= n; t += 2) s0 += a[t], s1 += a[t + 1];
    for (; t < n; ++t) s0 += a[t];
    return s0 + s1;
}

}  // namespace

double Determinant(const double* m, int s) {
    if (s <= 0) return 0.0;
    if (s == 1) return m[0];
    if (s == 2) return m[0] * m[3] - m[2] * m[1];
    // Works on a copy, so the caller's matrix is left unchanged.
    std::vector<double> a(m, m + s * s);
    std::vector<int> pivot(s);
    return luDecompose(a.data(), s, pivot.data());
}

void MultiplyMatrices(const double* a, int p, int q, double* out, const double* b) {
    for (int i = 0; i < p; ++i)
        for (int j = 0; j < p; ++j) {
            double sum = 0.0;
            for (int k = 0; k < q; ++k) sum += a[i * q + k] * b[k * p + j];
            out[i * p + j] = sum;
        }
}

void MultiplyMatrixVector(const double* m, int p, int q, double* out, const double* v) {
    for (int i = 0; i < p; ++i) {
        double sum = 0.0;
        for (int k = 0; k < q; ++k) sum += m[i * q + k] * v[k];
        out[i] = sum;
    }
}

void TransposeMatrix(double* m, int s) {
    for (int i = 0; i < s; ++i)
        for (int j = i + 1; j < s; ++j) std::swap(m[i * s + j], m[j * s + i]);
}

bool CalcRegression(const double* data, int n, int N, double* diagonal, double* coefficients) {
    if (n <= 0) return false;
    // Column 0 of X is 1, column k is x_k: X'X and X'y from the column sums and dot products.
    const double* y = data;
    auto column = [&](int k) { return data + static_cast<size_t>(k) * N; };
    std::vector<double> a(static_cast<size_t>(n) * n);
    std::vector<double> b(n);
    // The intercept column is all ones, so its sum is N. Example: n=2, N=3, x = 1,2,3 gives X'X =
    // [3, 6; 6, 14].
    a[0] = N;
    b[0] = sum(y, N);
    for (int i = 1; i < n; ++i) {
        const double* xi = column(i);
        a[i] = a[i * n] = sum(xi, N);
        b[i] = dot(xi, y, N);
        // Starting j at i fills each symmetric pair once.
        for (int j = i; j < n; ++j) a[i * n + j] = a[j * n + i] = dot(xi, column(j), N);
    }
    std::vector<int> pivot(n);
    std::vector<double> lu = a;
    // For n of 1 or 2 the determinant comes from the closed form, and `lu` is not decomposed yet.
    const double det = n == 1 ? a[0] : (n == 2 ? a[0] * a[3] - a[2] * a[1] : luDecompose(lu.data(), n, pivot.data()));
    // The negated comparison also rejects a NaN determinant, and nothing has been written yet.
    if (!(std::fabs(det) > kSingularDeterminant)) return false;
    // The closed-form path still needs the decomposition before solving.
    if (n <= 2) luDecompose(lu.data(), n, pivot.data());
    // Inverse column by column; its diagonal and the coefficients inverse * b.
    std::vector<double> inverse(static_cast<size_t>(n) * n);
    std::vector<double> e(n);
    for (int j = 0; j < n; ++j) {
        std::fill(e.begin(), e.end(), 0.0);
        e[j] = 1.0;
        // Solving against unit vector e_j gives column j of the inverse.
        luSolve(lu.data(), n, pivot.data(), e.data());
        for (int i = 0; i < n; ++i) inverse[i * n + j] = e[i];
    }
    for (int j = 0; j < n; ++j) diagonal[j] = inverse[j * n + j];
    // The coefficients are (X'X)^-1 X'y.
    MultiplyMatrixVector(inverse.data(), n, n, coefficients, b.data());
    return true;
}

}  // namespace velm::model3
