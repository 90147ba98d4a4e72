#pragma once
#include <QString>
#include <cstdint>
#include <vector>

namespace velm::db {

class PageUse;

// The links between the pages of a database file, read from the file in ranges of pages side by
// side: each b-tree page's children and the overflow chains its cells start, each page's first
// four bytes (the next page of an overflow chain). Then a walk from the trees' roots marks every
// page the trees use. Kept per page are a few bytes and per link a few more, not the pages.
class TreeLinks {
public:
    // `usable`: the bytes of a page the trees use (the page size less the reserved bytes).
    TreeLinks(quint32 pages, quint32 usable, int ranges);
    // Reads `count` consecutive pages from `first` on, `bytes` holding them whole, into range
    // `range`: ranges are read side by side, each by one thread, none of them sharing a page.
    void read(int range, quint32 first, const char* bytes, quint32 count, quint32 pageSize);
    // Marks the pages of the trees with these roots, with their overflow chains; the first finding.
    QString markTrees(const std::vector<quint32>& roots, PageUse& use);

private:
    struct Link {
        quint32 from, to;
        quint32 overflowPages;  // 0: a child page; otherwise the length of an overflow chain starting at `to`
    };
    void readPage(int range, quint32 page, const unsigned char* bytes);
    void readCells(int range, quint32 page, const unsigned char* bytes, quint32 header);

    quint32 pages_, usable_;
    std::vector<std::uint8_t> kind_;  // each page's b-tree page type byte
    std::vector<quint32> next_;       // each page's first four bytes
    std::vector<std::vector<Link>> links_;  // per range
};

}  // namespace velm::db
