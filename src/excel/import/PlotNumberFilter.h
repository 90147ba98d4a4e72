#pragma once
// Which normal cadastral numbers a load of plots may find stored: every number of the table when
// the filter is made, and every number the load appends after that. A number the filter has
// never seen is surely not stored, so its plot need not be looked up; one it may have seen is
// looked up as always. A region's first load appends a million plots, and the look-up of each
// one cost about as much as a tenth of storing it.
#include "platform/db/Connection.h"
#include <QStringView>
#include <string_view>
#include <cstdint>
#include <unordered_map>
#include <optional>
#include <cstdlib>
#include <memory>
#include <utility>
#include <vector>

namespace velm::excel {

class PlotNumberFilter {
public:
    // Made from the numbers stored now, seen on `c` (the load's own writes included).
    explicit PlotNumberFilter(const db::Connection& c);
    void add(QStringView number) { add(hashOf(number)); }
    // False only for a number that is surely not stored.
    bool mayHold(QStringView number) const { return mayHold(hashOf(number)); }
    // The same by the number's hashOf, made ahead.
    void add(std::uint64_t hash);
    bool mayHold(std::uint64_t hash) const;
    // Brings the word of a number to be tested soon towards the cache.
    void prefetch(std::uint64_t hash) const { __builtin_prefetch(&words_[hash & mask_]); }

private:
    // A Bloom filter of one 64-bit word per number: four bits of one word, so a test reads one
    // word. At four numbers a word on average, about one test in 250 of a new number says "may".
    std::vector<std::uint64_t> words_;
    std::uint64_t mask_ = 0;
    static std::uint64_t bitsOf(std::uint64_t hash);

public:
    static std::uint64_t hashOf(QStringView number);
    // The same for a number given in Latin-1 (a normal form is ASCII).
    static std::uint64_t hashOfLatin1(std::string_view number);
};

// The plots a load appended to a table that was empty when it began (so all the table holds),
// by the hash of their normal number. A number none of them shares a hash with is surely not
// stored; otherwise the plots sharing it are the ones to look at (a plot may have been undone
// since, or hold another number), one look-up by ID each. It stands in for the index of the
// numbers while that index is made only at the end of the load.
class AppendedPlots {
public:
    void add(QStringView number, qint64 id) { add(PlotNumberFilter::hashOf(number), id); }
    // By the number's PlotNumberFilter::hashOf, made ahead.
    void add(std::uint64_t hash, qint64 id);
    // Calls `found(id)` for every plot sharing the number's hash until it returns true.
    template <class Found>
    bool find(QStringView number, Found&& found) const {
        return find(PlotNumberFilter::hashOf(number), std::forward<Found>(found));
    }
    // Brings the slot of a number to be looked for soon towards the cache.
    void prefetch(std::uint64_t hash) const {
        if (slots_) __builtin_prefetch(&slots_[slotOf(tagOf(hash))]);
    }
    template <class Found>
    bool find(std::uint64_t h, Found&& found) const {
        if (slots_) {
            const std::uint32_t tag = tagOf(h);
            for (std::size_t i = slotOf(tag); slots_[i].tag != 0; i = (i + 1) & mask_)
                if (slots_[i].tag == tag && found(*first_ + qint64(slots_[i].offset))) return true;
        }
        const auto [from, to] = far_.equal_range(h);
        for (auto it = from; it != to; ++it)
            if (found(it->second)) return true;
        return false;
    }

private:
    // Eight bytes a plot: 32 bits of the hash (never 0, the mark of an empty slot) and the ID's
    // distance from the first one appended. Plots sharing those bits are all candidates, each
    // checked by its look-up. An ID out of that reach waits in `far_` with its whole hash.
    struct Slot {
        std::uint32_t tag = 0;
        std::uint32_t offset = 0;
    };
    // The table is placed by the tag alone, so that it can grow without the numbers.
    static std::uint32_t tagOf(std::uint64_t hash) { return std::uint32_t(hash >> 32) | 1u; }
    std::size_t slotOf(std::uint32_t tag) const { return (tag >> 1) & mask_; }
    void grow();
    // Mapped zeroed by the system, in huge pages where it allows them: a large table costs nothing
    // up front, and a look-up at a random place in tens of megabytes finds its page translated.
    struct Unmap {
        std::size_t bytes;
        void operator()(Slot* p) const;
    };
    std::unique_ptr<Slot[], Unmap> slots_;
    std::size_t size_ = 0;
    std::size_t mask_ = 0;
    std::size_t used_ = 0;
    std::optional<qint64> first_;  // the first ID appended
    std::unordered_multimap<std::uint64_t, qint64> far_;
};

}  // namespace velm::excel
