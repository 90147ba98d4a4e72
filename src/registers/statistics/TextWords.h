#pragma once
// The first bytes of a text (at most 16) as two words, as they lie in memory, zero past the
// text's end: an address code in digits is compared, hashed and stamped as two numbers. Read
// with a few loads instead of a copy of a variable length (a call of memcpy for every plot).
#include <QtGlobal>
#include <algorithm>
#include <bit>
#include <cstring>

namespace velm::registers {

struct TextWords {
    quint64 w0 = 0, w1 = 0;
};

namespace detail {
inline quint64 loadWord(const unsigned char* at) {
    quint64 w;
    std::memcpy(&w, at, sizeof w);
    return w;
}
}  // namespace detail

// The first min(bytes, 16) bytes of `text`; no byte past `text + bytes` is read.
inline TextWords FirstWords(const unsigned char* text, int bytes) {
    if constexpr (std::endian::native == std::endian::little) {
        if (bytes >= 16) return {detail::loadWord(text), detail::loadWord(text + 8)};
        // The last eight bytes, the ones before the eighth shifted out.
        if (bytes > 8) return {detail::loadWord(text), detail::loadWord(text + bytes - 8) >> (8 * (16 - bytes))};
        if (bytes == 8) return {detail::loadWord(text), 0};
    }
    unsigned char padded[16] = {};
    if (bytes > 0) std::memcpy(padded, text, size_t(std::min(bytes, 16)));
    TextWords w;
    std::memcpy(&w.w0, padded, 8);
    std::memcpy(&w.w1, padded + 8, 8);
    return w;
}

}  // namespace velm::registers
