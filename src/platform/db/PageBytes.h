#pragma once
// The numbers of the database file's pages as the file format writes them: big-endian integers
// and the variable-length integers of its cells.
#include <QtGlobal>
#include <cstdint>

namespace velm::db {

// The kinds of b-tree page, by the first byte of the page's header.
constexpr std::uint8_t kIndexInterior = 2, kTableInterior = 5, kIndexLeaf = 10, kTableLeaf = 13;

inline quint32 PageBe16(const unsigned char* b) { return quint32(b[0]) << 8 | b[1]; }
inline quint32 PageBe32(const unsigned char* b) { return PageBe16(b) << 16 | PageBe16(b + 2); }

// A variable-length integer at `at`, not past `end`; false when it runs past it.
inline bool PageVarint(const unsigned char* bytes, quint32& at, quint32 end, quint64& value) {
    value = 0;
    for (int i = 0; i < 9; ++i) {
        if (at >= end) return false;
        const unsigned char b = bytes[at++];
        if (i == 8) {
            value = (value << 8) | b;
            return true;
        }
        value = (value << 7) | (b & 0x7f);
        if (!(b & 0x80)) return true;
    }
    return true;
}

}  // namespace velm::db
