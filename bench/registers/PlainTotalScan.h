#pragma once
// The floor of the register sorted by its total value: one pass over the plots' stored columns
// on SQLite's C API, the total computed with plain doubles (NaN for NULL, the rounding mode set
// once), the (key, total) pairs sorted by std::sort. Written for the minimum-cost rule by
// survey-cost bands (the rule of the register bench's project).
#include <sqlite3.h>
#include <string>
#include <vector>

namespace velm::bench {

struct PlainTotalSettings {
    int scDigits = 4, valueDigits = 4;
    struct Band {
        double upperArea;  // square metres
        double cost;
        bool perHectare;
    };
    std::vector<Band> bands;  // by their upper bound, ascending
    std::string where;        // a condition on the plots read (SQL over Parcels), empty: every plot
    bool beforeMinimum = false;  // order by the value before the minimum-cost rule (ServitutCost2)
};

// The bands as the plain floor reads them from MejCosts.
std::vector<PlainTotalSettings::Band> PlainReadBands(sqlite3* db);

// Every plot's key, ordered by its total value (descending: "ORDER BY TotalCost DESC, ID").
// `totals`, when given, receives the totals in the order of the keys (NaN for NULL).
std::vector<long long> PlainKeysByTotal(sqlite3* db, const PlainTotalSettings& s, bool descending,
                                        std::vector<double>* totals = nullptr);

// The keys of the plots `where` selects (SQL over Parcels, empty: every plot) in the order of a
// stored column: of their keys ("ORDER BY ID"), of a REAL column (nulls first ascending, last
// descending) or of an ASCII text column under the project's case-blind order (capitals as small
// letters, bytes compared). Each reads the two columns in one pass and sorts the pairs.
std::vector<long long> PlainKeysById(sqlite3* db, const std::string& where);
std::vector<long long> PlainKeysByReal(sqlite3* db, const char* column, const std::string& where, bool descending);
std::vector<long long> PlainKeysByAsciiText(sqlite3* db, const char* column, const std::string& where, bool descending);

}  // namespace velm::bench
