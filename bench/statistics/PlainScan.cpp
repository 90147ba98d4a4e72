/*
 * Computes the statistics by segment in one pass on SQLite's C API. It first maps Segments IDs to
 * SegmentNo in a dense vector. It then runs each plot's value chain in doubles, rounded at each
 * step with rnd, and folds the result into an open-addressing table of Slot. The occupied slots
 * become PlainGroups sorted by code and segment. The rounding mode is set to nearest for the pass
 * and put back after it.
 */
#include "PlainScan.h"

#include "PlainReal.h"

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <stdexcept>

namespace velm::bench {

namespace {

using namespace plain;

// One accumulator of the hash table; the code's bytes past length are zero in k0 and k1.
struct Slot {
    uint64_t k0 = 0, k1 = 0;  // the code's bytes
    int length = -1;          // -1: empty slot; -2: NULL code
    long long segment = 0;
    bool segmentNull = false;
    long long count = 0;
    double area = 0, value = 0, min = 0, max = 0;
    bool extremes = false;
};

}  // namespace

std::vector<PlainGroup> PlainSegmentScan(sqlite3* db, const PlainChainSettings& s) {
    // The scales rnd uses for specific values and for values.
    const FigureScale sd = ScaleOfDecimals(s.scDigits), vd = ScaleOfDecimals(s.valueDigits);
    // Saves the caller's rounding mode so it can be restored after the pass.
    const int oldMode = std::fegetround();
    std::fesetround(FE_TONEAREST);

    // Segment IDs to numbers (-1: no number).
    std::vector<long long> segmentNo;
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT ID, SegmentNo FROM Segments WHERE ID IS NOT NULL", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const long long id = sqlite3_column_int64(st, 0);
        // The bound keeps the dense vector at most 100001 entries long.
        if (id < 0 || id > 100000) throw std::runtime_error("segment IDs outside the plain floor's range");
        // Gaps are filled with -2 to mark no segment of that ID; -1 marks a segment whose
        // SegmentNo is NULL.
        if (size_t(id) >= segmentNo.size()) segmentNo.resize(size_t(id) + 1, -2);
        segmentNo[size_t(id)] = sqlite3_column_type(st, 1) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 1);
    }
    sqlite3_finalize(st);

    // A power of two, so masking with size - 1 picks the slot; with the half-load limit, at most
    // 2048 groups fit.
    std::vector<Slot> table(4096);
    size_t used = 0;
    sqlite3_prepare_v2(db,
                       "SELECT KLADR, SegmentID, CalcNo, Area, Cost, SCCost, Servitut, ServitutPercent, AvSCCost "
                       "FROM Parcels",
                       -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
        const auto* code = sqlite3_column_text(st, 0);
        // Only the first eleven bytes are kept, as SUBSTR(KLADR, 1, 11) does for single-byte
        // characters, e.g. "3400100000000" keys as "34001000000"; a NULL code gets length -2.
        const int length = code ? std::min(11, sqlite3_column_bytes(st, 0)) : -2;
        uint64_t k0 = 0, k1 = 0;
        if (code) {
            // Bytes 0-7 go to k0 and 8-10 to k1; the zeroed words keep shorter codes padded with
            // zeros.
            std::memcpy(&k0, code, size_t(std::min(8, length)));
            if (length > 8) std::memcpy(&k1, code + 8, size_t(length - 8));
        }
        // A missing, non-integer or unknown SegmentID and a NULL SegmentNo all give -1, as the
        // LEFT JOIN gives NULL.
        long long segment = -1;
        if (sqlite3_column_type(st, 1) == SQLITE_INTEGER) {
            const long long id = sqlite3_column_int64(st, 1);
            if (id >= 0 && size_t(id) < segmentNo.size() && segmentNo[size_t(id)] != -2) segment = segmentNo[size_t(id)];
        }
        // NULL becomes -1, which matches none of the by-value numbers.
        const long long calcNo = sqlite3_column_type(st, 2) == SQLITE_NULL ? -1 : sqlite3_column_int64(st, 2);
        const double area = real(st, 3), cost = real(st, 4), scCost = real(st, 5), servitut = real(st, 6),
                     percent = real(st, 7), cap = real(st, 8);

        // The value chain.
        const bool byValue = calcNo == 2 || calcNo == 4 || calcNo == 7 || (calcNo == 6 && s.typeCost6 != 1);
        const double sc2 = rnd(byValue ? divide(cost, area) : scCost, sd);
        const double cost2 = rnd(byValue ? cost : sc2 * area, vd);
        double adjusted;
        if (nonZero(servitut))
            adjusted = cost2 + servitut;
        else if (!nonZero(percent))
            adjusted = cost2;
        else
            adjusted = area * rnd(sc2 + sc2 * percent / 100.0, sd);
        adjusted = rnd(adjusted, vd);
        const double adjustedSC = rnd(divide(adjusted, area), sd);
        // The cap applies only when both it and adjustedSC are present and the cap is lower, e.g.
        // cap 45, adjustedSC 60.1234, area 100 gives 4500.
        const double column = rnd(!std::isnan(cap) && !std::isnan(adjustedSC) && cap < adjustedSC ? cap * area : adjusted, vd);
        // NaN stays NaN (NULL); otherwise the value is raised to the fixed minimum, e.g. 4500 with
        // minimum 30000 gives 30000.
        const double total = rnd(std::isnan(column) ? column : std::max(column, s.minimum), vd);
        const double totalSC = rnd(divide(total, area), sd);

        // The group.
        uint64_t h = (k0 * 0x9E3779B97F4A7C15ull) ^ (k1 * 0xC2B2AE3D27D4EB4Full) ^ uint64_t(segment + 7) * 0x165667B19E3779F9ull;
        // Folds the high half into the low bits that the mask keeps.
        h ^= h >> 32;
        size_t i = size_t(h) & (table.size() - 1);
        // Linear probing: stops at the first empty slot, which it claims, or at the slot with the
        // same key.
        for (;; i = (i + 1) & (table.size() - 1)) {
            Slot& g = table[i];
            if (g.length == -1) {
                // Keeps the table at most half full; the 2049th group throws.
                if (++used * 2 > table.size()) throw std::runtime_error("too many groups for the plain floor");
                g.k0 = k0, g.k1 = k1, g.length = length, g.segment = segment, g.segmentNull = segment == -1;
                break;
            }
            // Length is compared as well, so a NULL code (zero words, -2) and an empty code (zero
            // words, 0) stay apart.
            if (g.k0 == k0 && g.k1 == k1 && g.length == length && g.segment == segment) break;
        }
        Slot& g = table[i];
        // Like COUNT(*), every plot counts; NaN area and value are skipped as TOTAL skips NULL.
        ++g.count;
        if (!std::isnan(area)) g.area += area;
        if (!std::isnan(total)) g.value += total;
        if (!std::isnan(totalSC)) {
            // The first non-NaN totalSC sets both bounds; a group that never gets one reports
            // extremes false, as MIN and MAX give NULL.
            if (!g.extremes || totalSC < g.min) g.min = totalSC;
            if (!g.extremes || totalSC > g.max) g.max = totalSC;
            g.extremes = true;
        }
    }
    sqlite3_finalize(st);
    std::fesetround(oldMode);

    // The table is in hash order, so the groups are sorted below.
    std::vector<PlainGroup> out;
    for (const Slot& g : table) {
        if (g.length == -1) continue;
        PlainGroup p;
        p.codeNull = g.length == -2;
        if (!p.codeNull) {
            char bytes[16];
            std::memcpy(bytes, &g.k0, 8);
            std::memcpy(bytes + 8, &g.k1, 8);
            p.code.assign(bytes, size_t(g.length));
        }
        p.slot = g.segment;
        p.slotNull = g.segmentNull;
        p.count = g.count;
        p.area = g.area;
        p.value = g.value;
        p.min = g.min;
        p.max = g.max;
        p.extremes = g.extremes;
        out.push_back(p);
    }
    // NULL codes and NULL segments come before values, as SQLite orders NULL first, then codes by
    // byte and segments by number.
    std::sort(out.begin(), out.end(), [](const PlainGroup& a, const PlainGroup& b) {
        if (a.codeNull != b.codeNull) return a.codeNull;
        if (a.code != b.code) return a.code < b.code;
        if (a.slotNull != b.slotNull) return a.slotNull;
        return a.slot < b.slot;
    });
    return out;
}

}  // namespace velm::bench
