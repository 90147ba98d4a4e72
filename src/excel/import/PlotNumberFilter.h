#pragma once
// Which normal cadastral numbers a load of plots may find stored: every number of the table when
// the filter is made, and every number the load appends after that. A number the filter has
// never seen is surely not stored, so its plot need not be looked up; one it may have seen is
// looked up as always. A region's first load appends a million plots, and the look-up of each
// one cost about as much as a tenth of storing it.
#include "platform/db/Connection.h"
#include <QStringView>
#include <cstdint>
#include <vector>

namespace velm::excel {

class PlotNumberFilter {
public:
    // Made from the numbers stored now, seen on `c` (the load's own writes included).
    explicit PlotNumberFilter(const db::Connection& c);
    void add(QStringView number);
    // False only for a number that is surely not stored.
    bool mayHold(QStringView number) const;

private:
    // A Bloom filter of one 64-bit word per number: four bits of one word, so a test reads one
    // word. At four numbers a word on average, about one test in 250 of a new number says "may".
    std::vector<std::uint64_t> words_;
    std::uint64_t mask_ = 0;
    static std::uint64_t hashOf(QStringView number);
    static std::uint64_t bitsOf(std::uint64_t hash);
};

}  // namespace velm::excel
