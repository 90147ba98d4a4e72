#pragma once
#include <QVariant>
#include <QtGlobal>
#include <functional>
#include <vector>

namespace velm::db {

using Row = std::vector<QVariant>;

// Rows of a keyed result, fetched in windows of consecutive positions and kept in a small
// least-recently-used cache. The caller owns the ordered key list and supplies the fetch.
class RecordCache {
public:
    // Returns the rows of the given keys, in the same order (a missing key gives an empty row).
    using Fetch = std::function<std::vector<Row>(const qint64* keys, int count)>;

    void configure(int windowSize, int capacity);
    void clear() { windows_.clear(); }
    const Row& row(const std::vector<qint64>& keys, int index, const Fetch& fetch);
    // Replaces a cached row after it was written.
    void update(int index, const Row& row);
    int windowSize() const { return size_; }
    int cachedWindows() const { return int(windows_.size()); }

private:
    struct Window {
        int first = 0;
        std::vector<Row> rows;
        quint64 used = 0;
    };
    std::vector<Window> windows_;
    quint64 clock_ = 0;
    int size_ = 200;
    int capacity_ = 16;
};

}  // namespace velm::db
