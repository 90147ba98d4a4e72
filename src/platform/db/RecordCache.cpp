/*
 * Serves rows by position from windows of consecutive keys: row() finds or fetches the window
 * holding the index and stamps it with a rising clock, and when the cache is full it replaces the
 * least recently stamped window. A returned reference lasts only until the next row(), configure()
 * or clear() call moves or drops windows.
 */
#include "RecordCache.h"
#include <algorithm>

namespace velm::db {

void RecordCache::configure(int windowSize, int capacity) {
    size_ = std::max(1, windowSize);
    capacity_ = std::max(1, capacity);
    windows_.clear();
}

const Row& RecordCache::row(const std::vector<qint64>& keys, int index, const Fetch& fetch) {
    // The window's start: index 437 with a window of 200 gives 400.
    const int first = index - index % size_;
    for (auto& w : windows_) {
        if (w.first == first) {
            w.used = ++clock_;
            return w.rows[size_t(index - first)];
        }
    }
    // The last window may be short: with 450 keys, first 400 fetches 50 rows.
    const int count = std::min(size_, int(keys.size()) - first);
    Window w;
    w.first = first;
    w.rows = fetch(keys.data() + first, count);
    w.used = ++clock_;
    if (int(windows_.size()) >= capacity_) {
        auto oldest = std::min_element(windows_.begin(), windows_.end(),
                                       [](const Window& a, const Window& b) { return a.used < b.used; });
        *oldest = std::move(w);
        return oldest->rows[size_t(index - first)];
    }
    windows_.push_back(std::move(w));
    return windows_.back().rows[size_t(index - first)];
}

void RecordCache::update(int index, const Row& row) {
    const int first = index - index % size_;
    for (auto& w : windows_)
        if (w.first == first && index - first < int(w.rows.size())) w.rows[size_t(index - first)] = row;
}

}  // namespace velm::db
