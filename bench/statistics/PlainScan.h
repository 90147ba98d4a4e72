#pragma once
// The floor of the statistics by segment: the same figures as the program's, from one pass over
// the plots written plainly on SQLite's C API. Each plot's value chain is computed with doubles
// (NaN stands for SQL's NULL), the rounding mode set once for the pass, and the plots are summed
// in a small open-addressing table keyed by the first eleven bytes of the code and the segment.
#include <sqlite3.h>

#include <string>
#include <vector>

namespace velm::bench {

// What the chain needs of the project's settings (minimum-cost rule 0: a fixed minimum).
struct PlainChainSettings {
    int scDigits = 4, valueDigits = 4;
    double minimum = 0;  // the fixed minimum as the rule's SQL text reads it
    int typeCost6 = 0;
};

struct PlainGroup {
    std::string code;  // empty for NULL
    bool codeNull = false;
    long long slot = 0;
    bool slotNull = false;
    long long count = 0;
    double area = 0, value = 0;
    double min = 0, max = 0;
    bool extremes = false;
};

// Every plot grouped by district code and segment number, after the cap, in the order of
// GROUP BY code, slot.
std::vector<PlainGroup> PlainSegmentScan(sqlite3* db, const PlainChainSettings& s);

}  // namespace velm::bench
