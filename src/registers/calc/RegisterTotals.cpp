#include "RegisterTotals.h"
#include "RegisterList.h"
#include "SqlArithmetic.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <sqlite3.h>
#include <algorithm>

namespace velm::registers {

using namespace sqlreal;

namespace {

// IIF(x < 0.000001, 0, x): negative and tiny values shown as 0.
Num clampTiny(Num x) { return x && *x < 0.000001 ? Num(0.0) : x; }

}  // namespace

AllPlotsTotalChain::AllPlotsTotalChain(const RegisterSettings& s, const MinCostRule& rule, TinyValues tiny)
    : s_(s), rule_(rule), clampTiny_(tiny == TinyValues::ShownAsZero), sd_(db::roundingScale(s.lenSCCost)),
      vd_(db::roundingScale(s.lenCost)) {}

RegisterPlotTotals AllPlotsTotalChain::operator()(const RegisterPlotInputs& p) const {
    const double sd = sd_, vd = vd_;
    const bool type6ByValue = s_.typeCost6 != 1;
    const auto valueType = [&](bool withType6) {
        if (!p.calcNo) return false;
        const qint64 t = *p.calcNo;
        return t == 2 || t == 4 || t == 7 || (withType6 && t == 6);
    };
    const auto shown = [this](Num x) { return clampTiny_ ? clampTiny(x) : x; };
    const Num scCost2 = roundAt(valueType(type6ByValue) ? div(shown(p.cost), p.area) : shown(p.scCost), sd);
    const Num cost2 = type6ByValue ? roundAt(valueType(true) ? shown(p.cost) : mul(shown(scCost2), p.area), vd)
                                   : roundAt(valueType(false) ? p.cost : mul(scCost2, p.area), vd);
    // On the list of every type the percent adjustment applies to the value itself.
    Num servitutCost;
    if (nonZero(p.servitut)) servitutCost = add(cost2, p.servitut);
    else if (nonZero(p.servitutPercent)) servitutCost = add(cost2, div(mul(cost2, p.servitutPercent), 100.0));
    else servitutCost = cost2;
    servitutCost = roundAt(servitutCost, vd);
    const Num servitutSCCost = roundAt(div(servitutCost, p.area), sd);
    const Num avSCCost = roundAt(p.avSCCost, sd);
    const Num servitutCost2 =
        roundAt(avSCCost && less(avSCCost, servitutSCCost) ? mul(avSCCost, p.area) : servitutCost, vd);
    RegisterPlotTotals t;
    t.totalCost = roundAt(rule_.apply(servitutCost2, p.area), vd);
    t.totalSCCost = roundAt(div(t.totalCost, p.area), sd);
    return t;
}

std::optional<std::vector<qint64>> AllPlotsKeysByTotal(const db::Connection& c, const RegisterSettings& s,
                                                       const MinCostRule& rule, const QString& column,
                                                       bool descending, const QString& where,
                                                       const QVariantMap& params) {
    const bool specific = column.compare(QLatin1String("TotalSCCost"), Qt::CaseInsensitive) == 0;
    if (!specific && column.compare(QLatin1String("TotalCost"), Qt::CaseInsensitive) != 0) return std::nullopt;
    db::Statement st = c.prepare(
        QStringLiteral("SELECT ID, CalcNo, Area, Cost, SCCost, Servitut, ServitutPercent, AvSCCost FROM Parcels") +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    BindParams(st, params);
    sqlite3_stmt* h = st.handle();
    // The stored REAL columns read as SQL reads them; any other type gives up (an integer
    // would be divided as an integer, a text converted).
    bool typed = true;
    const auto real = [&](int i) -> Num {
        const int type = sqlite3_column_type(h, i);
        if (type == SQLITE_FLOAT) return sqlite3_column_double(h, i);
        if (type != SQLITE_NULL) typed = false;
        return {};
    };
    struct Entry {
        double value;
        qint64 key;
        bool null;
    };
    std::vector<Entry> entries;
    const AllPlotsTotalChain chain(s, rule);
    int rc;
    while ((rc = sqlite3_step(h)) == SQLITE_ROW) {
        if (sqlite3_column_type(h, 0) != SQLITE_INTEGER) return std::nullopt;
        RegisterPlotInputs p;
        const int calcType = sqlite3_column_type(h, 1);
        if (calcType == SQLITE_INTEGER) p.calcNo = sqlite3_column_int64(h, 1);
        else if (calcType != SQLITE_NULL) return std::nullopt;
        p.area = real(2);
        p.cost = real(3);
        p.scCost = real(4);
        p.servitut = real(5);
        p.servitutPercent = real(6);
        p.avSCCost = real(7);
        if (!typed) return std::nullopt;
        const RegisterPlotTotals t = chain(p);
        const Num v = specific ? t.totalSCCost : t.totalCost;
        entries.push_back({v ? *v : 0.0, sqlite3_column_int64(h, 0), !v});
    }
    if (rc != SQLITE_DONE) throw db::DbError(sqlite3_errmsg(c.handle()), rc);
    // Every value is a REAL or NULL: NULLs first ascending, last descending; equal values by key.
    std::sort(entries.begin(), entries.end(), [descending](const Entry& a, const Entry& b) {
        if (a.null != b.null) return descending ? b.null : a.null;
        if (!a.null && a.value != b.value) return descending ? a.value > b.value : a.value < b.value;
        return a.key < b.key;
    });
    std::vector<qint64> keys;
    keys.reserve(entries.size());
    for (const Entry& e : entries) keys.push_back(e.key);
    return keys;
}

}  // namespace velm::registers
