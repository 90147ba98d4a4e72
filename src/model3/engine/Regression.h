#pragma once
// Multiple linear regression y = b0 + b1*x1 + ... + bm*xm by ordinary least squares through the
// normal equations, with the diagonal of the inverse normal matrix that the Student statistics
// need. Matrices are dense row-major arrays of doubles: element (i, j) of an r x c matrix is at
// i * c + j.

namespace velm::model3 {

// A normal matrix whose determinant is at most this in absolute value counts as singular.
// The bound is absolute, whatever the scale of the data.
inline constexpr double kSingularDeterminant = 0.0001;

// `data` holds n * N doubles: N values of y, then N values of x1, then of x2, ... (observation t
// of column k at k * N + t). n = m + 1 coefficients. On success writes b0..bm into `coefficients`
// and the diagonal of (X'X)^-1 into `diagonal` and returns true; returns false, writing nothing,
// when |det(X'X)| <= kSingularDeterminant.
bool CalcRegression(const double* data, int n, int N, double* diagonal, double* coefficients);

// The (s-1) x (s-1) matrix of `m` (s x s) without row `row` and column `column`.
void MatrixMinor(const double* m, int s, int row, int column, double* out);
// Determinant of an s x s matrix (0 for s <= 0), by elimination with partial pivoting.
double Determinant(const double* m, int s);
// out (p x p) = a (p x q) * b (q x p).
void MultiplyMatrices(const double* a, int p, int q, double* out, const double* b);
// out (p) = m (p x q) * v (q).
void MultiplyMatrixVector(const double* m, int p, int q, double* out, const double* v);
// Transposes a square matrix in place.
void TransposeMatrix(double* m, int s);

}  // namespace velm::model3
