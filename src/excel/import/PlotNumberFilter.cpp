#include "PlotNumberFilter.h"
#include <bit>
#include <cstring>
#include <iterator>
#include <string>
#include <algorithm>
#include <functional>
#include <limits>
#include <new>
#include <utility>
#include <sys/mman.h>
#include <string_view>

namespace velm::excel {

namespace {
// Words at least (2 MB); more for a large table, about four numbers a word.
constexpr std::size_t kLeastWords = std::size_t(1) << 18;
constexpr std::size_t kRoomForNew = std::size_t(1) << 20;  // numbers a load may still append
constexpr std::size_t kFirstSlots = std::size_t(1) << 20;
}  // namespace

namespace {
// The hash of a text's UTF-16 units, four to a 64-bit word (the first one lowest), mixed as the
// C++ library's hash of bytes mixes them. `word(i, count)` gives the `count` units from the i-th on
// as such a word, so that a Latin-1 text and its widened form hash alike without being widened.
constexpr std::uint64_t kMul = (std::uint64_t(0xc6a4a793) << 32) + 0x5bd1e995;
constexpr std::uint64_t shiftMix(std::uint64_t v) { return v ^ (v >> 47); }

template <class Word>
std::uint64_t hashOfUnits(std::size_t units, Word word) {
    std::uint64_t hash = 0xc70f6907u ^ (units * 2 * kMul);
    std::size_t i = 0;
    for (; i + 4 <= units; i += 4) {
        hash ^= shiftMix(word(i, 4) * kMul) * kMul;
        hash *= kMul;
    }
    if (i < units) {
        hash ^= word(i, units - i);
        hash *= kMul;
    }
    return shiftMix(shiftMix(hash) * kMul);
}
}  // namespace

std::uint64_t PlotNumberFilter::hashOf(QStringView number) {
    const char16_t* units = reinterpret_cast<const char16_t*>(number.utf16());
    return hashOfUnits(std::size_t(number.size()), [units](std::size_t at, std::size_t count) {
        std::uint64_t w = 0;
        for (std::size_t k = 0; k < count; ++k) w |= std::uint64_t(units[at + k]) << (16 * k);
        return w;
    });
}

std::uint64_t PlotNumberFilter::hashOfLatin1(std::string_view number) {
    const auto* bytes = reinterpret_cast<const unsigned char*>(number.data());
    return hashOfUnits(number.size(), [bytes](std::size_t at, std::size_t count) {
        std::uint64_t w = 0;
        if (count == 4 && std::endian::native == std::endian::little) {
            // Four bytes read at once and spread to a unit each.
            std::uint32_t four = 0;
            std::memcpy(&four, bytes + at, sizeof four);
            w = four;
            w = (w | (w << 16)) & 0x0000FFFF0000FFFFu;
            return (w | (w << 8)) & 0x00FF00FF00FF00FFu;
        }
        for (std::size_t k = 0; k < count; ++k) w |= std::uint64_t(bytes[at + k]) << (16 * k);
        return w;
    });
}

std::uint64_t PlotNumberFilter::bitsOf(std::uint64_t hash) {
    // Four bit positions from the upper bits (the lower ones choose the word).
    std::uint64_t h = hash * 0x9E3779B97F4A7C15ull;
    std::uint64_t bits = 0;
    for (int i = 0; i < 4; ++i) {
        bits |= std::uint64_t(1) << (h >> 58);
        h <<= 6;
    }
    return bits;
}

PlotNumberFilter::PlotNumberFilter(const db::Connection& c) {
    const qint64 stored = c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toLongLong();
    std::size_t words = kLeastWords;
    while (words < (std::size_t(std::max<qint64>(stored, 0)) + kRoomForNew) / 4) words <<= 1;
    words_.assign(words, 0);
    mask_ = words - 1;
    db::Statement numbers = c.prepare(QStringLiteral("SELECT CadastralNo FROM Parcels WHERE CadastralNo IS NOT NULL"));
    while (numbers.step()) add(numbers.text(0));
}

void PlotNumberFilter::add(std::uint64_t h) { words_[h & mask_] |= bitsOf(h); }

bool PlotNumberFilter::mayHold(std::uint64_t h) const {
    const std::uint64_t bits = bitsOf(h);
    return (words_[h & mask_] & bits) == bits;
}

void AppendedPlots::grow() {
    // Half a million plots fit the first table (at most half of it in use).
    const std::size_t size = size_ ? size_ * 2 : kFirstSlots;
    const std::size_t bytes = size * sizeof(Slot);
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) throw std::bad_alloc();
    madvise(room, bytes, MADV_HUGEPAGE);  // a hint: without it the table works the same
    std::unique_ptr<Slot[], Unmap> old(std::exchange(slots_, std::unique_ptr<Slot[], Unmap>(static_cast<Slot*>(room), Unmap{bytes})));
    mask_ = size - 1;
    for (std::size_t k = 0; k < size_; ++k) {
        const Slot& s = old[k];
        if (s.tag == 0) continue;
        std::size_t i = slotOf(s.tag);
        while (slots_[i].tag != 0) i = (i + 1) & mask_;
        slots_[i] = s;
    }
    size_ = size;
}

void AppendedPlots::Unmap::operator()(Slot* p) const { munmap(p, bytes); }

void AppendedPlots::add(std::uint64_t h, qint64 id) {
    if (!first_) first_ = id;
    const qint64 offset = id - *first_;
    if (offset < 0 || offset > qint64(std::numeric_limits<std::uint32_t>::max())) {
        far_.emplace(h, id);
        return;
    }
    if ((used_ + 1) * 2 > size_) grow();
    const std::uint32_t tag = tagOf(h);
    std::size_t i = slotOf(tag);
    while (slots_[i].tag != 0) i = (i + 1) & mask_;
    slots_[i] = {tag, std::uint32_t(offset)};
    ++used_;
}

}  // namespace velm::excel
