#include "RegisterTotals.h"
#include "RegisterList.h"
#include "platform/LargePages.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include "platform/db/KeyOrder.h"
#include <sqlite3.h>
#include <algorithm>
#include <cmath>
#include <limits>

namespace velm::registers {

using namespace sqlreal;

AllPlotsTotalChain::AllPlotsTotalChain(const RegisterSettings& s, const MinCostRule& rule, TinyValues tiny)
    : s_(s), rule_(rule), clampTiny_(tiny == TinyValues::ShownAsZero), sd_(db::roundingScale(s.lenSCCost)),
      vd_(db::roundingScale(s.lenCost)) {}

RegisterPlotTotals AllPlotsTotalChain::operator()(const RegisterPlotInputs& p) const {
    const auto plain = [](const std::optional<double>& x) { return x ? *x : kNull; };
    const PlainPlotTotals t = (*this)(PlainPlotInputs{p.calcNo.value_or(0), plain(p.area), plain(p.cost), plain(p.scCost),
                                                      plain(p.curCost), plain(p.servitut), plain(p.servitutPercent),
                                                      plain(p.avSCCost)});
    const auto num = [](double x) { return std::isnan(x) ? std::optional<double>() : std::optional<double>(x); };
    return {num(t.avSCCost),     num(t.curCost),        num(t.curSCCost),       num(t.scCost2),
            num(t.cost2),        num(t.servitutCost),   num(t.servitutSCCost),  num(t.servitutSCCost2),
            num(t.servitutCost2), num(t.totalCost),     num(t.totalSCCost),     t.outOfRange};
}

namespace {

// The plots a statement reads (ID, CalcNo, Area, Cost, SCCost, Servitut, ServitutPercent,
// AvSCCost, and CurCost when `current`) ranked by the chain's column `Column`; a NULL value's key
// apart. False when a stored value is not of its column's type: an integer would be divided as
// an integer, a text converted. The caller holds the connection's mutex for the loop. The chain is
// inlined here: the steps that `Column` does not need are left out.
template <double PlainPlotTotals::*Column>
bool rankByColumn(sqlite3_stmt* h, bool current, const AllPlotsTotalChain& chain, bool descending,
                  std::vector<db::RankedKey>& ranked, std::vector<qint64>& nulls) {
    int rc;
    while ((rc = sqlite3_step(h)) == SQLITE_ROW) {
        // Each column taken once, its type and value read from the value in hand: one entry into
        // the connection's mutex a column, not two (the reads are safe under the mutex held).
        sqlite3_value* id = sqlite3_column_value(h, 0);
        if (sqlite3_value_type(id) != SQLITE_INTEGER) return false;
        PlainPlotInputs p;
        sqlite3_value* calcNo = sqlite3_column_value(h, 1);
        const int calcType = sqlite3_value_type(calcNo);
        if (calcType == SQLITE_INTEGER) p.calcNo = sqlite3_value_int64(calcNo);
        else if (calcType != SQLITE_NULL) return false;
        bool typed = true;
        const auto real = [&](int i) {
            sqlite3_value* v = sqlite3_column_value(h, i);
            const int type = sqlite3_value_type(v);
            if (type == SQLITE_FLOAT) return sqlite3_value_double(v);
            typed = typed && type == SQLITE_NULL;
            return kNull;
        };
        p.area = real(2);
        p.cost = real(3);
        p.scCost = real(4);
        p.servitut = real(5);
        p.servitutPercent = real(6);
        p.avSCCost = real(7);
        p.curCost = current ? real(8) : kNull;
        if (!typed) return false;
        const double v = chain(p).*Column;
        if (std::isnan(v)) nulls.push_back(sqlite3_value_int64(id));
        else ranked.push_back({db::RealRank(v, descending), sqlite3_value_int64(id)});
    }
    if (rc != SQLITE_DONE) throw db::DbError(sqlite3_errmsg(sqlite3_db_handle(h)), rc);
    return true;
}

using RankReader = bool (*)(sqlite3_stmt*, bool, const AllPlotsTotalChain&, bool, std::vector<db::RankedKey>&,
                            std::vector<qint64>&);

struct ChainColumnEntry {
    const char* name;
    TotalsColumn member;
    RankReader rank;  // the read with only what the column needs of the chain worked out
};

#define VELM_CHAIN_COLUMN(name, member) \
    { name, &RegisterPlotTotals::member, &rankByColumn<&PlainPlotTotals::member> }
const ChainColumnEntry kChainColumns[] = {
    VELM_CHAIN_COLUMN("AvSCCost", avSCCost),
    VELM_CHAIN_COLUMN("CurCost", curCost),
    VELM_CHAIN_COLUMN("CurSCCost", curSCCost),
    VELM_CHAIN_COLUMN("SCCost2", scCost2),
    VELM_CHAIN_COLUMN("Cost2", cost2),
    VELM_CHAIN_COLUMN("ServitutCost", servitutCost),
    VELM_CHAIN_COLUMN("ServitutSCCost", servitutSCCost),
    VELM_CHAIN_COLUMN("ServitutSCCost2", servitutSCCost2),
    VELM_CHAIN_COLUMN("ServitutCost2", servitutCost2),
    VELM_CHAIN_COLUMN("TotalCost", totalCost),
    VELM_CHAIN_COLUMN("TotalSCCost", totalSCCost),
};
#undef VELM_CHAIN_COLUMN

const ChainColumnEntry* chainColumnEntry(const QString& name) {
    for (const ChainColumnEntry& e : kChainColumns)
        if (name.compare(QLatin1String(e.name), Qt::CaseInsensitive) == 0) return &e;
    return nullptr;
}

}  // namespace

std::optional<TotalsColumn> ChainColumn(const QString& name) {
    if (const ChainColumnEntry* e = chainColumnEntry(name)) return e->member;
    return std::nullopt;
}

std::optional<std::vector<qint64>> AllPlotsKeysByChain(const db::Connection& c, const RegisterSettings& s,
                                                       const MinCostRule& rule, const QString& column,
                                                       bool descending, const QString& where,
                                                       const QVariantMap& params, size_t expectedRows) {
    const ChainColumnEntry* entry = chainColumnEntry(column);
    if (!entry) return std::nullopt;
    // The current value is read only for its own two columns.
    const bool current = entry->member == &RegisterPlotTotals::curCost || entry->member == &RegisterPlotTotals::curSCCost;
    db::Statement st = c.prepare(
        QStringLiteral("SELECT ID, CalcNo, Area, Cost, SCCost, Servitut, ServitutPercent, AvSCCost") +
        (current ? QStringLiteral(", CurCost") : QString()) + QStringLiteral(" FROM Parcels") +
        (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where));
    BindParams(st, params);
    std::vector<db::RankedKey> ranked;
    ranked.reserve(expectedRows);
    // Filled at once: its pages faulted in 2 MB at a time where the system allows.
    AdviseLargePages(ranked.data(), ranked.capacity() * sizeof(db::RankedKey));
    std::vector<qint64> nulls;
    {
        const AllPlotsTotalChain chain(s, rule);
        // Held once for the whole read rather than by each call on the statement.
        const db::HeldConnection held(c);
        if (!entry->rank(st.handle(), current, chain, descending, ranked, nulls)) return std::nullopt;
    }
    db::SortRankedKeys(ranked);
    // A read by an index (a district) gives the keys in another order than their own.
    if (!std::is_sorted(nulls.begin(), nulls.end())) std::sort(nulls.begin(), nulls.end());
    // NULLs first ascending, last descending.
    std::vector<qint64> keys;
    keys.reserve(ranked.size() + nulls.size());
    AdviseLargePages(keys.data(), keys.capacity() * sizeof(qint64));
    if (!descending) keys.insert(keys.end(), nulls.begin(), nulls.end());
    for (const db::RankedKey& e : ranked) keys.push_back(e.key);
    if (descending) keys.insert(keys.end(), nulls.begin(), nulls.end());
    return keys;
}

}  // namespace velm::registers
