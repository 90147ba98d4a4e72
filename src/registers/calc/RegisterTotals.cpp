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
    RegisterPlotTotals t;
    t.avSCCost = roundAt(p.avSCCost, sd);
    t.curCost = roundAt(p.curCost, vd);
    t.curSCCost = roundAt(div(t.curCost, p.area), sd);
    t.scCost2 = roundAt(valueType(type6ByValue) ? div(shown(p.cost), p.area) : shown(p.scCost), sd);
    t.cost2 = type6ByValue ? roundAt(valueType(true) ? shown(p.cost) : mul(shown(t.scCost2), p.area), vd)
                           : roundAt(valueType(false) ? p.cost : mul(t.scCost2, p.area), vd);
    // On the list of every type the percent adjustment applies to the value itself.
    Num servitutCost;
    if (nonZero(p.servitut)) servitutCost = add(t.cost2, p.servitut);
    else if (nonZero(p.servitutPercent)) servitutCost = add(t.cost2, div(mul(t.cost2, p.servitutPercent), 100.0));
    else servitutCost = t.cost2;
    t.servitutCost = roundAt(servitutCost, vd);
    t.servitutSCCost = roundAt(div(t.servitutCost, p.area), sd);
    const bool capped = t.avSCCost && less(t.avSCCost, t.servitutSCCost);
    t.servitutSCCost2 = roundAt(capped ? t.avSCCost : t.servitutSCCost, sd);
    t.servitutCost2 = roundAt(capped ? mul(t.avSCCost, p.area) : t.servitutCost, vd);
    t.totalCost = roundAt(rule_.apply(t.servitutCost2, p.area), vd);
    t.totalSCCost = roundAt(div(t.totalCost, p.area), sd);
    return t;
}

std::optional<TotalsColumn> ChainColumn(const QString& name) {
    static const std::pair<const char*, TotalsColumn> kColumns[] = {
        {"AvSCCost", &RegisterPlotTotals::avSCCost},
        {"CurCost", &RegisterPlotTotals::curCost},
        {"CurSCCost", &RegisterPlotTotals::curSCCost},
        {"SCCost2", &RegisterPlotTotals::scCost2},
        {"Cost2", &RegisterPlotTotals::cost2},
        {"ServitutCost", &RegisterPlotTotals::servitutCost},
        {"ServitutSCCost", &RegisterPlotTotals::servitutSCCost},
        {"ServitutSCCost2", &RegisterPlotTotals::servitutSCCost2},
        {"ServitutCost2", &RegisterPlotTotals::servitutCost2},
        {"TotalCost", &RegisterPlotTotals::totalCost},
        {"TotalSCCost", &RegisterPlotTotals::totalSCCost},
    };
    for (const auto& [columnName, member] : kColumns)
        if (name.compare(QLatin1String(columnName), Qt::CaseInsensitive) == 0) return member;
    return std::nullopt;
}

std::optional<std::vector<qint64>> AllPlotsKeysByChain(const db::Connection& c, const RegisterSettings& s,
                                                       const MinCostRule& rule, const QString& column,
                                                       bool descending, const QString& where,
                                                       const QVariantMap& params, size_t expectedRows) {
    const std::optional<TotalsColumn> member = ChainColumn(column);
    if (!member) return std::nullopt;
    // The current value is read only for its own two columns.
    const bool current = *member == &RegisterPlotTotals::curCost || *member == &RegisterPlotTotals::curSCCost;
    db::Statement st = c.prepare(
        QStringLiteral("SELECT ID, CalcNo, Area, Cost, SCCost, %1, Servitut, ServitutPercent, AvSCCost FROM Parcels")
            .arg(current ? QStringLiteral("CurCost") : QStringLiteral("NULL")) +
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
    entries.reserve(expectedRows);
    const AllPlotsTotalChain chain(s, rule);
    // Held once for the whole read rather than by each call on the statement.
    const db::HeldConnection held(c);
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
        p.curCost = real(5);
        p.servitut = real(6);
        p.servitutPercent = real(7);
        p.avSCCost = real(8);
        if (!typed) return std::nullopt;
        const Num v = chain(p).*(*member);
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
