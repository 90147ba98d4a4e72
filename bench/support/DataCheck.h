#pragma once
// Every benchmark checks a sample of the data it generated before it times anything, and stops
// loudly when the sample is wrong. A generator that writes other data than it means (a number
// taken for a format marker, a code of the wrong length) makes the program take another path
// than the one the figures name: a list of unknown codes times the "not found" branch.
//
// Texts are generated without QString::arg over text that holds '%' followed by digits (an SQL
// printf format, a code with "%1000..."): arg takes "%10" or "%02" for a marker of its own.
#include <sqlite3.h>

#include <QByteArray>
#include <QString>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <string_view>

namespace benchdata {

[[noreturn]] inline void Fail(const std::string& what, const std::string& sample) {
    std::fprintf(stderr, "BENCH DATA WRONG: %s (sample: \"%s\"); nothing was timed\n", what.c_str(), sample.c_str());
    std::fflush(stderr);
    std::exit(3);
}

inline void Require(bool ok, const std::string& what, const std::string& sample = std::string()) {
    if (!ok) Fail(what, sample);
}

inline std::string Str(const QString& s) { return s.toStdString(); }

inline bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (const char ch : s)
        if (ch < '0' || ch > '9') return false;
    return true;
}

// "RR:DD:BBBBBB[B]:N..." : region and district of two digits, a block of six or seven, a number.
inline bool IsCadastralNumber(std::string_view s) {
    size_t parts[4] = {};
    int n = 0;
    size_t start = 0;
    for (size_t i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == ':') {
            if (n == 4 || !AllDigits(s.substr(start, i - start))) return false;
            parts[n++] = i - start;
            start = i + 1;
        }
    }
    return n == 4 && parts[0] == 2 && parts[1] == 2 && (parts[2] == 6 || parts[2] == 7);
}

// An address-classifier code: 13 digits (a locality), 17 (a street) or 19 (a house).
inline bool IsAddressCode(std::string_view s) {
    return AllDigits(s) && (s.size() == 13 || s.size() == 17 || s.size() == 19);
}

inline std::string ColumnText(sqlite3_stmt* st, int i) {
    const auto* t = sqlite3_column_text(st, i);
    return t ? std::string(reinterpret_cast<const char*>(t), size_t(sqlite3_column_bytes(st, i))) : std::string("NULL");
}

// Steps `sql` (a sample: a few rows picked by the caller) and hands every row to `check`, which
// calls Require for what it expects. At least `minRows` rows must come.
inline void CheckRows(sqlite3* db, const char* sql, const std::function<void(sqlite3_stmt*)>& check, int minRows = 1) {
    sqlite3_stmt* st = nullptr;
    Require(sqlite3_prepare_v2(db, sql, -1, &st, nullptr) == SQLITE_OK, "sample query does not prepare", sql);
    int rows = 0;
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        ++rows;
        check(st);
    }
    sqlite3_finalize(st);
    Require(rc == SQLITE_DONE, "sample query failed", sql);
    Require(rows >= minRows, "sample query found too few rows (" + std::to_string(rows) + ")", sql);
}

// The plots of a Parcels table: `expected` of them, and the first, the middle and the last by ID
// hold a valid cadastral number (column 1) and address code (column 2). `more` names further
// columns (", Area, Cost") that `row` checks, with the ID in column 0.
inline void CheckPlots(sqlite3* db, long long expected, const std::string& more = std::string(),
                       const std::function<void(sqlite3_stmt*)>& row = {}) {
    CheckRows(db, "SELECT COUNT(*) FROM Parcels", [&](sqlite3_stmt* st) {
        Require(sqlite3_column_int64(st, 0) == expected, "the number of plots generated", ColumnText(st, 0));
    });
    const std::string columns = "SELECT ID, CadastralNo, KLADR" + more + " FROM Parcels";
    const std::string sql = "SELECT * FROM (" + columns + " ORDER BY ID LIMIT 1) UNION ALL SELECT * FROM (" + columns +
                            " WHERE ID >= (SELECT (MIN(ID) + MAX(ID)) / 2 FROM Parcels) ORDER BY ID LIMIT 1) "
                            "UNION ALL SELECT * FROM (" + columns + " ORDER BY ID DESC LIMIT 1)";
    CheckRows(db, sql.c_str(), [&](sqlite3_stmt* st) {
        Require(IsCadastralNumber(ColumnText(st, 1)), "a plot's cadastral number", ColumnText(st, 1));
        Require(IsAddressCode(ColumnText(st, 2)), "a plot's KLADR", ColumnText(st, 2));
        if (row) row(st);
    }, expected > 0 ? 3 : 0);
}

// A number as text with leading zeros, to `width` digits.
inline std::string Padded(long long v, int width) {
    std::string s = std::to_string(v);
    if (int(s.size()) < width) s.insert(0, size_t(width - int(s.size())), '0');
    return s;
}

}  // namespace benchdata
