#pragma once
// The rows a sheet holds, from the first one not let go of: a row is found by its place at once,
// rows come at the end and leave at the front, and no row moves while others come and go (the
// row being filled stays where it is). Rows are kept in chunks of a fixed number, so a row's
// place is a shift and a mask away; a chunk goes once its last row has left.
#include <cstddef>
#include <memory>
#include <utility>
#include <vector>

namespace velm::excel {

template <class Row>
class RowQueue {
public:
    RowQueue() = default;
    RowQueue(RowQueue&& other) noexcept
        : chunks_(std::move(other.chunks_)), head_(std::exchange(other.head_, 0)), size_(std::exchange(other.size_, 0)) {
        other.chunks_.clear();
    }
    RowQueue& operator=(RowQueue&& other) noexcept {
        if (this == &other) return *this;
        chunks_ = std::move(other.chunks_);
        other.chunks_.clear();
        head_ = std::exchange(other.head_, 0);
        size_ = std::exchange(other.size_, 0);
        return *this;
    }
    RowQueue(const RowQueue& other) {
        resize(other.size_);
        for (std::size_t i = 0; i < size_; ++i) (*this)[i] = other[i];
    }
    RowQueue& operator=(const RowQueue& other) {
        if (this != &other) {
            RowQueue copy(other);
            *this = std::move(copy);
        }
        return *this;
    }

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    Row& operator[](std::size_t i) { return at(head_ + i); }
    const Row& operator[](std::size_t i) const { return chunks_[(head_ + i) >> kShift][(head_ + i) & kMask]; }
    Row& front() { return at(head_); }

    // Rows added at the end are empty; a smaller size lets the last rows go.
    void resize(std::size_t rows) {
        while (size_ > rows) {
            at(head_ + size_ - 1) = Row();
            --size_;
        }
        const std::size_t end = head_ + rows;
        while (chunks_.size() << kShift < end) chunks_.push_back(std::make_unique<Row[]>(kChunk));
        size_ = rows;
    }
    void emplace_back() { resize(size_ + 1); }
    void push_back(Row&& row) {
        resize(size_ + 1);
        at(head_ + size_ - 1) = std::move(row);
    }
    void pop_front() {
        at(head_) = Row();
        ++head_;
        --size_;
        if ((head_ & kMask) == 0) chunks_[(head_ >> kShift) - 1].reset();
        // The chunks let go of leave the list once they are as many as those still held.
        const std::size_t gone = head_ >> kShift;
        if (gone >= kLeastGone && gone * 2 >= chunks_.size()) {
            chunks_.erase(chunks_.begin(), chunks_.begin() + static_cast<std::ptrdiff_t>(gone));
            head_ -= gone << kShift;
        }
    }
    void clear() {
        chunks_.clear();
        head_ = size_ = 0;
    }

private:
    static constexpr std::size_t kShift = 8, kChunk = std::size_t(1) << kShift, kMask = kChunk - 1;
    static constexpr std::size_t kLeastGone = 16;
    Row& at(std::size_t place) { return chunks_[place >> kShift][place & kMask]; }
    std::vector<std::unique_ptr<Row[]>> chunks_;
    std::size_t head_ = 0;  // the place of the first row held, in the first chunk's numbering
    std::size_t size_ = 0;
};

}  // namespace velm::excel
