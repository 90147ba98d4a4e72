#include "PlotNumberFilter.h"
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

std::uint64_t PlotNumberFilter::hashOf(QStringView number) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(number.utf16()), std::size_t(number.size()));
    return std::hash<std::u16string_view>{}(units);
}

std::uint64_t PlotNumberFilter::hashOfLatin1(std::string_view number) {
    // Widened as QString::fromLatin1 would, without making one.
    char16_t small[64];
    std::u16string large;
    char16_t* units = small;
    if (number.size() > std::size(small)) {
        large.resize(number.size());
        units = large.data();
    }
    for (std::size_t i = 0; i < number.size(); ++i) units[i] = static_cast<unsigned char>(number[i]);
    return std::hash<std::u16string_view>{}(std::u16string_view(units, number.size()));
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
