/*
 * Builds orderings of plot keys straight from SQLite's C API, as a plain baseline for the register
 * bench. Each public function reads the ID and one or more columns of Parcels in a single pass,
 * builds one entry per row, sorts, and returns only the keys. PlainKeysByTotal recomputes each
 * plot's total value from its stored columns, using the bands that PlainReadBands returns. The
 * other three order by a stored column. A caller's `where` text is pasted into the SQL unchanged.
 */
#include "PlainTotalScan.h"
#include "PlainSortedKeys.h"

#include "PlainReal.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <unordered_map>

namespace velm::bench {

namespace {

using namespace plain;

// Any value below one millionth becomes zero, and that includes every negative value.
double tiny(double a) { return a < 0.000001 ? 0.0 : a; }

}  // namespace

// `Do` is multiplied by 10,000 so the bound is in square metres, matching `upperArea`. ORDER BY
// gives the ascending band order that PlainKeysByTotal's first-match search depends on.
std::vector<PlainTotalSettings::Band> PlainReadBands(sqlite3* db) {
    std::vector<PlainTotalSettings::Band> bands;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT Do, Cost, PerGa FROM MejCosts ORDER BY Do", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
        bands.push_back({sqlite3_column_double(st, 0) * 10000.0, sqlite3_column_double(st, 1), sqlite3_column_int(st, 2) != 0});
    sqlite3_finalize(st);
    return bands;
}

std::vector<long long> PlainKeysByTotal(sqlite3* db, const PlainTotalSettings& s, bool descending,
                                        std::vector<double>* totals) {
    const FigureScale sd = ScaleOfDecimals(s.scDigits), vd = ScaleOfDecimals(s.valueDigits);
    // `rnd` depends on the current rounding mode, so round-to-nearest is set once for the whole
    // pass, and the caller's mode is restored after the statement is finalized.
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);
    sqlite3_stmt* st = nullptr;
    const std::string sql = "SELECT ID, CalcNo, Area, Cost, SCCost, Servitut, ServitutPercent, AvSCCost FROM Parcels" +
                            (s.where.empty() ? std::string() : " WHERE " + s.where);
    sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr);
    std::vector<PlainKeyValue> pairs;
    pairs.reserve(1 << 20);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // A NULL CalcNo becomes -1, which is none of the by-value types, so such a plot takes the
        // stored SCCost path.
        const long long calcNo = sqlite3_column_type(st, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 1);
        const double area = real(st, 2), cost = real(st, 3), scCost = real(st, 4), servitut = real(st, 5),
                     percent = real(st, 6), av = rnd(real(st, 7), sd);
        // Types 2, 4, 6 and 7 carry a value, the others a specific value.
        const bool byValue = calcNo == 2 || calcNo == 4 || calcNo == 6 || calcNo == 7;
        // The specific value is either derived from the cost or taken from SCCost. For example,
        // type 2 with cost 1,000,000 and area 2,000 gives 500, rounded to `scDigits`.
        const double sc2 = rnd(byValue ? divide(tiny(cost), area) : tiny(scCost), sd);
        const double cost2 = rnd(byValue ? tiny(cost) : tiny(sc2) * area, vd);
        double adjusted = cost2;
        // A servitude amount takes precedence over a percentage. For example, cost2 1,000 with
        // percent 10 and no servitude gives 1,100.
        if (nonZero(servitut)) adjusted = cost2 + servitut;
        else if (nonZero(percent)) adjusted = cost2 + cost2 * percent / 100.0;
        adjusted = rnd(adjusted, vd);
        const double adjustedSC = rnd(divide(adjusted, area), sd);
        // When the average specific value is known and below the adjusted one, the value is capped
        // at av × area. For example, av 400 against 550 on 2,000 m² gives 800,000.
        const double capped = rnd(!std::isnan(av) && av < adjustedSC ? av * area : adjusted, vd);
        double total = capped;
        if (!std::isnan(total) && !std::isnan(area)) {
            // Only the first band whose bound exceeds the area applies, so with ascending bands it
            // is the smallest band that fits. For example, 25,000 m² on a per-hectare band costing
            // 1,000 raises the total to at least 2,500. An area at or above every bound keeps the
            // capped value.
            for (const PlainTotalSettings::Band& b : s.bands) {
                if (!(area < b.upperArea)) continue;
                total = b.perHectare ? std::max(total, area / 10000.0 * b.cost) : std::max(total, b.cost);
                break;
            }
        }
        // With `beforeMinimum` set, the band minimum is discarded and the capped value is used for
        // ordering.
        total = s.beforeMinimum ? capped : rnd(total, vd);
        // A NaN total is stored as 0 with the null flag set, so the sort can place it apart from
        // real zeros.
        pairs.push_back({sqlite3_column_int64(st, 0), std::isnan(total) ? 0.0 : total, std::isnan(total)});
    }
    sqlite3_finalize(st);
    std::fesetround(oldMode);
    // PlainSortKeys returns keys only, so when totals are requested a key-to-total map is kept in
    // order to list them in the sorted order.
    std::unordered_map<long long, double> byKey;
    if (totals) {
        byKey.reserve(pairs.size());
        for (const PlainKeyValue& p : pairs) byKey[p.key] = p.null ? kNull : p.value;
    }
    std::vector<long long> keys = PlainSortKeys(pairs, descending);
    if (totals) {
        totals->clear();
        for (long long k : keys) totals->push_back(byKey[k]);
    }
    return keys;
}

namespace {

// Unlike the two functions above, this helper throws with SQLite's message when the SQL fails to
// prepare.
sqlite3_stmt* prepared(sqlite3* db, const std::string& sql) {
    sqlite3_stmt* st = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(db));
    return st;
}

std::string whereClause(const std::string& where) { return where.empty() ? std::string() : " WHERE " + where; }

}  // namespace

std::vector<long long> PlainKeysById(sqlite3* db, const std::string& where) {
    sqlite3_stmt* st = prepared(db, "SELECT ID FROM Parcels" + whereClause(where) + " ORDER BY ID");
    std::vector<long long> keys;
    keys.reserve(1 << 20);
    while (sqlite3_step(st) == SQLITE_ROW) keys.push_back(sqlite3_column_int64(st, 0));
    sqlite3_finalize(st);
    return keys;
}

std::vector<long long> PlainKeysByReal(sqlite3* db, const char* column, const std::string& where, bool descending) {
    // The column name is pasted into the SQL as it is.
    sqlite3_stmt* st = prepared(db, std::string("SELECT ID, ") + column + " FROM Parcels" + whereClause(where));
    std::vector<PlainKeyValue> pairs;
    pairs.reserve(1 << 20);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const bool null = sqlite3_column_type(st, 1) == SQLITE_NULL;
        pairs.push_back({sqlite3_column_int64(st, 0), null ? 0.0 : sqlite3_column_double(st, 1), null});
    }
    sqlite3_finalize(st);
    return PlainSortKeys(pairs, descending);
}

std::vector<long long> PlainKeysByAsciiText(sqlite3* db, const char* column, const std::string& where, bool descending) {
    sqlite3_stmt* st = prepared(db, std::string("SELECT ID, ") + column + " FROM Parcels" + whereClause(where));
    struct Row {
        long long key;
        unsigned offset, length;
    };
    std::vector<Row> rows;
    rows.reserve(1 << 20);
    std::string texts;  // the small-lettered texts, one after another
    texts.reserve(24 << 20);
    while (sqlite3_step(st) == SQLITE_ROW) {
        // Each text is lower-cased for A–Z only and appended to one buffer. A row records its
        // offset and length, which avoids one string per row.
        const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
        const int n = sqlite3_column_bytes(st, 1);
        if (!p) throw std::runtime_error("the plain text floor reads no nulls");
        const unsigned at = unsigned(texts.size());
        for (int i = 0; i < n; ++i) {
            if (p[i] & 0x80) throw std::runtime_error("the plain text floor reads ASCII only");
            texts.push_back(p[i] >= 'A' && p[i] <= 'Z' ? char(p[i] + 32) : p[i]);
        }
        rows.push_back({sqlite3_column_int64(st, 0), at, unsigned(n)});
    }
    sqlite3_finalize(st);
    const char* t = texts.data();
    std::sort(rows.begin(), rows.end(), [t, descending](const Row& a, const Row& b) {
        // The shared prefix is compared bytewise, and when it is equal the shorter text sorts
        // first: "ab" comes before "abc" in ascending order. Ties go to the smaller key in both
        // directions.
        int c = std::memcmp(t + a.offset, t + b.offset, std::min(a.length, b.length));
        if (c == 0) c = a.length < b.length ? -1 : a.length > b.length ? 1 : 0;
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.key < b.key;
    });
    std::vector<long long> keys;
    keys.reserve(rows.size());
    for (const Row& r : rows) keys.push_back(r.key);
    return keys;
}

}  // namespace velm::bench
