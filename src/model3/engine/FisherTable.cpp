/*
 * Computes critical values of the F distribution numerically, stores them as the project's Fisher
 * table, and reads them back by degrees of freedom. FisherCriticalValue bisects on the upper-tail
 * probability. That probability comes from RegularizedBeta, or from RegularizedGammaP for the
 * unbounded column; both use modified-Lentz continued fractions. FillFisherTable evaluates the
 * grid of FisherRows by FisherColumns once per process, rounds each value to four places and
 * inserts all rows in one transaction. LookupFisherValue checks the column name against
 * FisherColumns before placing it in SQL text.
 */
#include "FisherTable.h"
#include "platform/FigureText.h"
#include "ModelRecords.h"
#include "platform/db/Connection.h"
#include <cmath>

namespace velm::model3 {

const std::vector<FisherColumnDef>& FisherColumns() {
    // KM carries df1 0, which FisherCriticalValue reads as an unbounded df1.
    static const std::vector<FisherColumnDef> columns{{"K1", 1}, {"K2", 2}, {"K3", 3}, {"K4", 4},  {"K5", 5},  {"K6", 6},
                                                      {"K7", 7}, {"K8", 8}, {"K12", 12}, {"K24", 24}, {"KM", 0}};
    return columns;
}

std::vector<int> FisherRows() {
    std::vector<int> rows;
    // There are 300 consecutive rows followed by 8 sparse ones, 308 in all. A lookup rounds df up
    // to the next listed NM1, so df 350 reads row 400.
    for (int n = 1; n <= 300; ++n) rows.push_back(n);
    for (int n : {400, 500, 750, 1000, 2000, 5000, 10000, 100000}) rows.push_back(n);
    return rows;
}

namespace {

// Continued fraction of the incomplete beta function (modified Lentz).
double betaFraction(double x, double a, double b) {
    constexpr double tiny = 1e-300, eps = 1e-15;
    double c = 1.0, d = 1.0 - (a + b) * x / (a + 1.0);
    // A denominator near zero is replaced by tiny so that 1/d stays finite.
    if (std::fabs(d) < tiny) d = tiny;
    d = 1.0 / d;
    double h = d;
    for (int m = 1; m <= 10000; ++m) {
        const double m2 = 2.0 * m;
        // Each pass applies the even term here and the odd term below.
        double aa = m * (b - m) * x / ((a + m2 - 1.0) * (a + m2));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        h *= d * c;
        aa = -(a + m) * (a + b + m) * x / ((a + m2) * (a + m2 + 1.0));
        d = 1.0 + aa * d;
        if (std::fabs(d) < tiny) d = tiny;
        c = 1.0 + aa / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        // The loop stops once a pass changes h by less than eps. After 10000 passes the current h
        // is returned as it stands.
        if (std::fabs(step - 1.0) < eps) break;
    }
    return h;
}

}  // namespace

double RegularizedBeta(double x, double a, double b) {
    if (x <= 0.0) return 0.0;
    if (x >= 1.0) return 1.0;
    // lnFront is the logarithm of x^a (1-x)^b / B(a,b). Working in logs keeps large a and b from
    // overflowing.
    const double lnFront = std::lgamma(a + b) - std::lgamma(a) - std::lgamma(b) + a * std::log(x) + b * std::log1p(-x);
    // The fraction converges quickly only below (a+1)/(a+b+2). Above that point, the symmetry
    // I_x(a,b) = 1 - I_(1-x)(b,a) is used.
    if (x < (a + 1.0) / (a + b + 2.0)) return std::exp(lnFront) * betaFraction(x, a, b) / a;
    return 1.0 - std::exp(lnFront) * betaFraction(1.0 - x, b, a) / b;
}

double RegularizedGammaP(double a, double x) {
    if (x <= 0.0) return 0.0;
    const double lnFront = a * std::log(x) - x - std::lgamma(a);
    // When x >= a+1, the branch below evaluates Q by continued fraction and returns P = 1 - Q.
    if (x < a + 1.0) {  // series
        double term = 1.0 / a, sum = term;
        for (int n = 1; n < 100000; ++n) {
            term *= x / (a + n);
            sum += term;
            if (std::fabs(term) < std::fabs(sum) * 1e-16) break;
        }
        return sum * std::exp(lnFront);
    }
    // continued fraction of Q, modified Lentz
    constexpr double tiny = 1e-300;
    double b = x + 1.0 - a, c = 1.0 / tiny, d = 1.0 / b, h = d;
    for (int i = 1; i < 100000; ++i) {
        const double an = -i * (i - a);
        b += 2.0;
        d = an * d + b;
        if (std::fabs(d) < tiny) d = tiny;
        c = b + an / c;
        if (std::fabs(c) < tiny) c = tiny;
        d = 1.0 / d;
        const double step = d * c;
        h *= step;
        if (std::fabs(step - 1.0) < 1e-16) break;
    }
    return 1.0 - std::exp(lnFront) * h;
}

double FisherCriticalValue(int df1, int df2, double alpha) {
    // Upper-tail probability of F at x, decreasing in x.
    auto upper = [&](double x) {
        if (df1 == 0) return RegularizedGammaP(df2 / 2.0, df2 / (2.0 * x));  // F(inf, d2) = d2 / chi2(d2)
        // P(F > x) = I_z(df2/2, df1/2) with this z. z falls as x rises, which makes the tail
        // decrease, as the bisection needs.
        const double z = df2 / (df2 + df1 * x);
        return RegularizedBeta(z, df2 / 2.0, df1 / 2.0);
    };
    double lo = 0.0, hi = 1.0;
    while (upper(hi) > alpha) hi *= 2.0;
    // The tolerance is relative to hi, and at most 200 halvings are done.
    for (int i = 0; i < 200 && hi - lo > 1e-10 * hi; ++i) {
        const double mid = 0.5 * (lo + hi);
        (upper(mid) > alpha ? lo : hi) = mid;
    }
    return 0.5 * (lo + hi);
}

void FillFisherTable(db::Connection& c) {
    // NM1 binds as ?1, and the columns take ?2 onward in FisherColumns order, matching the bind
    // index i + 2 below.
    QStringList names{QStringLiteral("NM1")}, marks{QStringLiteral("?1")};
    for (const FisherColumnDef& column : FisherColumns()) {
        names << column.name;
        marks << QStringLiteral("?%1").arg(marks.size() + 1);
    }
    // Computed once per process: every new project gets the same rows.
    static const std::vector<std::vector<double>> values = [] {
        std::vector<std::vector<double>> rows;
        for (int nm1 : FisherRows()) {
            std::vector<double> row;
            for (const FisherColumnDef& column : FisherColumns())
                row.push_back(RoundFigure(FisherCriticalValue(column.df1, nm1), 4));
            rows.push_back(std::move(row));
        }
        return rows;
    }();
    db::Transaction transaction(c);
    db::Statement insert = c.prepare(QStringLiteral("INSERT INTO Fisher (%1) VALUES (%2)").arg(names.join(", "), marks.join(", ")));
    const std::vector<int> rows = FisherRows();
    for (size_t r = 0; r < rows.size(); ++r) {
        insert.bind(1, rows[r]);
        for (size_t i = 0; i < values[r].size(); ++i) insert.bind(static_cast<int>(i) + 2, values[r][i]);
        insert.exec();
        // reset lets the one prepared insert run again for the next row.
        insert.reset();
    }
    transaction.commit();
}

double LookupFisherValue(const db::Connection& c, const QString& column, int df) {
    bool known = false;
    // Only an exact, case-sensitive match with a known name lets the column text into the SQL.
    for (const FisherColumnDef& def : FisherColumns()) known = known || def.name == column;
    if (!known) throw ModelError(QStringLiteral("Неизвестный столбец таблицы Fisher: %1").arg(column));
    db::Statement st = c.prepare(QStringLiteral("SELECT ") + column + QStringLiteral(" FROM Fisher WHERE NM1 >= ?1 ORDER BY NM1 LIMIT 1"));
    st.bind(1, df);
    // A df above 100000 finds no row and gives 0, as does a NULL cell.
    return st.step() && !st.isNull(0) ? st.real(0) : 0.0;
}

}  // namespace velm::model3
