#pragma once
// The tabulated critical values of Fisher's F distribution that the model quality judgement
// compares against: the upper 5 % point for df1 model factors and NM1 residual degrees of
// freedom, in the project table Fisher (NM1, K1 .. K8, K12, K24, KM; KM for an unbounded df1).
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::model3 {

inline constexpr double kFisherSignificance = 0.05;

// The columns of the table after NM1 with their df1 (0 for KM, the unbounded one).
struct FisherColumnDef {
    QString name;
    int df1;
};
const std::vector<FisherColumnDef>& FisherColumns();
// The NM1 rows the template carries.
std::vector<int> FisherRows();

// The x with P(F(df1, df2) > x) = alpha; df1 = 0 stands for an unbounded df1.
double FisherCriticalValue(int df1, int df2, double alpha = kFisherSignificance);
// Regularized incomplete beta function I_x(a, b).
double RegularizedBeta(double x, double a, double b);
// Regularized lower incomplete gamma function P(a, x).
double RegularizedGammaP(double a, double x);

// Writes the table's rows (the table must be empty).
void FillFisherTable(db::Connection& c);

// The value of `column` in the first row whose NM1 is at least df, 0 when none. The column
// must be one of FisherColumns().
double LookupFisherValue(const db::Connection& c, const QString& column, int df);

}  // namespace velm::model3
