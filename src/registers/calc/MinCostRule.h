#pragma once
#include "RegisterSettings.h"
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <optional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::registers {

// The minimum cost of land survey and registration of rights (the type-6 minimum) to which a
// plot's value is raised, by the rule of the project (TypeCost6):
//   0 - a fixed minimum (EnterCost6);
//   1 - a minimum per square metre (EnterSCCost6 times the area);
//   2 - the area-weighted mean value of the type-6 plots;
//   3 - by area bands of the survey-cost table MejCosts (upper bound Do in hectares; PerGa:
//       the cost is per hectare).
// The rule is read once from the project and then given either as an SQL expression (the
// register lists, the exports) or applied to one plot in C++ (the statistics, which compute
// their values over one scan); both use the same numbers, rounded to six decimals, so that they
// agree to the last bit. The numbers reach the SQL as bound parameters, never as text: no figure
// can turn the expression into another or into an error.
// The mean of rule 2 is taken over the type-6 plots whose value is a figure in range (finite, not
// negative, below the ceiling): a plot outside has no value of its own and is left out of the
// mean, named in leftOut(). A minimum that still is not in range is none (0), told by fault().
struct MinCostExpression {
    QString sql;
    // The named parameters the text uses (without the colon): bind them with the text.
    QVariantMap params;
    // Rule 3 without any band: the expression is the value itself (no minimum), and the
    // caller tells the user once that the survey-cost table must be filled.
    bool bandsMissing = false;
};

class MinCostRule {
public:
    static MinCostRule Read(const db::Connection& c, const RegisterSettings& s);

    // `value` and `area` are SQL expressions (column names or longer texts, used as they are).
    // A NULL value stays NULL; a band's per-hectare minimum is only read for a plot whose area
    // falls in the band, so it is never NULL there.
    MinCostExpression sql(const QString& value, const QString& area = QStringLiteral("Area")) const;
    // The same for one plot, with SQL's NULLs as empty optionals.
    std::optional<double> apply(std::optional<double> value, std::optional<double> area) const;
    // The same in plain doubles, NaN standing for NULL (SQLite has no NaN value: every NaN
    // result of its arithmetic is NULL). It reads nothing but its arguments and the rule: a call
    // whose result is not used may be left out.
    [[gnu::pure]] double apply(double value, double area) const;
    bool bandsMissing() const { return mode_ == Mode::Bands && bands_.empty(); }
    // The type-6 plots (cadastral numbers) left out of the mean of rule 2.
    const QStringList& leftOut() const { return leftOut_; }
    // Why the minimum could not be computed in range (empty when it was).
    const QString& fault() const { return fault_; }

private:
    // A number as the expression binds it (six decimals) under its parameter's name.
    struct Number {
        QString name;
        double value = 0;
    };
    static Number number(const QString& name, double v);
    QString param(const Number& n, QVariantMap& params) const;
    struct Band {
        Number upperArea;  // square metres
        Number cost;
        bool perHectare = false;
    };
    enum class Mode { Fixed, PerSquareMetre, Bands };
    Mode mode_ = Mode::Fixed;
    Number minimum_;  // Fixed (rules 0 and 2), PerSquareMetre
    std::vector<Band> bands_;
    QStringList leftOut_;
    QString fault_;
};

// `value` and `area` are SQL expressions (column names or longer texts, used as they are).
MinCostExpression MinCost6Expr(const db::Connection& c, const RegisterSettings& s, const QString& value,
                               const QString& area = QStringLiteral("Area"));

// The two columns the registers and statistics apply the rule to.
inline QString MinCostColumn(bool useServitutCost) {
    return useServitutCost ? QStringLiteral("ServitutCost") : QStringLiteral("ServitutCost2");
}

// The message shown when rule 3 finds no band.
QString MissingBandsMessage();

}  // namespace velm::registers
