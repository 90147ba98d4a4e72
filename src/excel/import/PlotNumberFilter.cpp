#include "PlotNumberFilter.h"
#include <algorithm>
#include <functional>
#include <string_view>

namespace velm::excel {

namespace {
// Words at least (2 MB); more for a large table, about four numbers a word.
constexpr std::size_t kLeastWords = std::size_t(1) << 18;
constexpr std::size_t kRoomForNew = std::size_t(1) << 20;  // numbers a load may still append
}  // namespace

std::uint64_t PlotNumberFilter::hashOf(QStringView number) {
    const std::u16string_view units(reinterpret_cast<const char16_t*>(number.utf16()), std::size_t(number.size()));
    return std::hash<std::u16string_view>{}(units);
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

void PlotNumberFilter::add(QStringView number) {
    const std::uint64_t h = hashOf(number);
    words_[h & mask_] |= bitsOf(h);
}

bool PlotNumberFilter::mayHold(QStringView number) const {
    const std::uint64_t h = hashOf(number);
    const std::uint64_t bits = bitsOf(h);
    return (words_[h & mask_] & bits) == bits;
}

}  // namespace velm::excel
