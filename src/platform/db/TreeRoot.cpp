/*
 * Checks the root page of a b-tree whose subtrees are checked separately, working on raw page
 * bytes that the caller's `read` callback supplies. interiorCells parses an interior page's cell
 * pointers into offsets, sizes, child pages and keys. ReadInteriorPage turns those cells into the
 * child list and a table's rowids. CheckTreeRoot uses both: it checks the page layout and its
 * fragment count, then the depth under every child through depthBelow, then the keys against the
 * caller's per-child rowid ranges, and returns the first problem as text.
 */
#include "TreeRoot.h"
#include "PageBytes.h"
#include <algorithm>

namespace velm::db {

namespace {
const unsigned char* bytesOf(const QByteArray& b) { return reinterpret_cast<const unsigned char*>(b.constData()); }
quint32 be16(const QByteArray& b, quint32 at) { return PageBe16(bytesOf(b) + at); }
quint32 be32(const QByteArray& b, quint32 at) { return PageBe32(bytesOf(b) + at); }
bool varint(const QByteArray& b, quint32& at, quint32 end, quint64& value) { return PageVarint(bytesOf(b), at, end, value); }

// A cell of an interior page: where it starts and how many bytes it takes.
struct Cell {
    quint32 start = 0, size = 0;
    quint32 child = 0;
    quint64 key = 0;
};

// Returns nothing on any pointer or size outside the usable bytes, so callers can index the page
// with the offsets it returns. The 12-byte header is followed by the cell pointer array, and each
// cell begins with a 4-byte child page number and then a varint key.
std::optional<std::vector<Cell>> interiorCells(const QByteArray& page, quint32 header, quint32 usable) {
    if (page.size() < qsizetype(usable) || header + 12 > usable) return std::nullopt;
    const quint8 kind = quint8(page[header]);
    if (kind != kIndexInterior && kind != kTableInterior) return std::nullopt;
    const quint32 count = be16(page, header + 3);
    const quint32 pointers = header + 12;
    if (pointers + 2 * count > usable) return std::nullopt;
    // Index payload limits: with usable 4096, maxLocal is 4084*64/255-23 = 1002 and minLocal is
    // 4084*32/255-23 = 489.
    const quint32 maxLocal = (usable - 12) * 64 / 255 - 23, minLocal = (usable - 12) * 32 / 255 - 23;
    std::vector<Cell> cells;
    for (quint32 i = 0; i < count; ++i) {
        Cell cell;
        cell.start = be16(page, pointers + 2 * i);
        if (cell.start < pointers + 2 * count || cell.start + 4 > usable) return std::nullopt;
        cell.child = be32(page, cell.start);
        quint32 at = cell.start + 4;
        if (!varint(page, at, usable, cell.key)) return std::nullopt;
        if (kind == kTableInterior) {
            cell.size = at - cell.start;
        } else {
            // An index's key is payload: what does not fit stays on overflow pages.
            const quint64 payload = cell.key;
            quint64 local = payload;
            if (payload > maxLocal) {
                // A payload over maxLocal keeps part of itself on the page, plus a 4-byte overflow
                // page number. For 2000 bytes with usable 4096, spill is 489 + 1511 % 4092 = 2000,
                // which is over 1002, so 489 + 4 = 493 bytes stay.
                const quint64 spill = minLocal + (payload - minLocal) % (usable - 4);
                local = (spill <= maxLocal ? spill : minLocal) + 4;
            }
            cell.size = quint32(std::min<quint64>(at - cell.start + local, usable));
        }
        if (cell.start + cell.size > usable) return std::nullopt;
        cells.push_back(cell);
    }
    return cells;
}

// Levels from a page down to its leaves along the first child of each page; 0 when it ends on
// no b-tree page or runs deeper than SQLite goes.
int depthBelow(quint32 page, quint32 usable, const std::function<QByteArray(quint32)>& read) {
    for (int depth = 1; depth <= 20; ++depth) {
        const QByteArray bytes = read(page);
        if (bytes.size() < qsizetype(usable)) return 0;
        const quint8 kind = quint8(bytes[0]);
        if (kind == kIndexLeaf || kind == kTableLeaf) return depth;
        if (kind != kIndexInterior && kind != kTableInterior) return 0;
        // Follows the first cell's child when the page has cells and the first pointer leaves room
        // for a 4-byte number; otherwise it takes the right child at offset 8. The bound of 20
        // levels also stops a cycle of pages.
        page = be16(bytes, 3) > 0 && be16(bytes, 12) + 4 <= usable ? be32(bytes, be16(bytes, 12)) : be32(bytes, 8);
    }
    return 0;
}
}  // namespace

std::optional<InteriorPage> ReadInteriorPage(const QByteArray& page, quint32 pageNumber, quint32 usable) {
    const quint32 header = pageNumber == 1 ? 100 : 0;
    const auto cells = interiorCells(page, header, usable);
    if (!cells) return std::nullopt;
    InteriorPage interior;
    interior.table = quint8(page[header]) == kTableInterior;
    for (const Cell& cell : *cells) {
        interior.children.push_back(cell.child);
        if (interior.table) interior.rowids.push_back(qint64(cell.key));
    }
    interior.children.push_back(be32(page, header + 8));
    return interior;
}

QString CheckTreeRoot(quint32 root, quint32 usable, const std::function<QByteArray(quint32)>& read,
                      const std::vector<RowidRange>& rowids) {
    const QByteArray page = read(root);
    const auto cells = interiorCells(page, 0, usable);
    const QString where = QStringLiteral("Tree %1 page %1: ").arg(root);
    if (!cells) return where + QStringLiteral("not an interior page that parses");
    // The page's layout, as SQLite's check reads it: cells and free blocks, none over another,
    // and the bytes between them counted as fragments.
    const quint32 count = quint32(cells->size());
    const quint32 pointersEnd = 12 + 2 * count;
    quint32 contentStart = be16(page, 5);
    // A stored 0 stands for 65536, which then fails the range check on any page with fewer usable
    // bytes.
    if (contentStart == 0) contentStart = 65536;
    if (contentStart < pointersEnd || contentStart > usable) return where + QStringLiteral("cell content out of range");
    std::vector<std::pair<quint32, quint32>> used;  // first and last byte
    for (const auto& cell : *cells) {
        if (cell.start < contentStart) return where + QStringLiteral("Offset %1 out of range").arg(cell.start);
        used.push_back({cell.start, cell.start + cell.size - 1});
    }
    // Walks the free block chain, which starts at header offset 1. The count bound stops a looping
    // chain, since no more than usable/4 blocks of 4 bytes can fit.
    for (quint32 block = be16(page, 1), blocks = 0; block != 0; block = be16(page, block), ++blocks) {
        if (block < contentStart || block + 4 > usable || blocks > usable / 4)
            return where + QStringLiteral("free block %1 out of range").arg(block);
        const quint32 size = be16(page, block + 2);
        if (size < 4 || block + size > usable) return where + QStringLiteral("free block %1 out of range").arg(block);
        const quint32 next = be16(page, block);
        if (next != 0 && next <= block + size) return where + QStringLiteral("free blocks out of order");
        used.push_back({block, block + size - 1});
    }
    std::sort(used.begin(), used.end());
    // Gaps between the sorted byte ranges, from the content start to the page end, are the
    // fragments. With content at 4000, ranges 4000-4010 and 4013-4095, and usable 4096, the count
    // is 2.
    quint32 fragments = 0, previous = contentStart - 1;
    for (const auto& [first, last] : used) {
        if (first <= previous) return where + QStringLiteral("Multiple uses for byte %1 of page %2").arg(first).arg(root);
        fragments += first - previous - 1;
        previous = last;
    }
    fragments += usable - 1 - previous;
    if (fragments != quint8(page[7]))
        return where + QStringLiteral("Fragmentation of %1 bytes reported as %2 on page %3").arg(fragments).arg(quint8(page[7])).arg(root);

    const auto interior = ReadInteriorPage(page, root, usable);
    // Every child as deep as the first.
    const int depth = depthBelow(interior->children.front(), usable, read);
    for (const quint32 child : interior->children)
        if (depthBelow(child, usable, read) != depth || depth == 0) return where + QStringLiteral("Child page depth differs");
    // A table's rowids: the cell's key at least every rowid of its child, below every rowid of
    // the next child, and the keys in order.
    if (interior->table && rowids.size() == interior->children.size()) {
        for (size_t i = 0; i < interior->rowids.size(); ++i) {
            const qint64 key = interior->rowids[i];
            // There is one range per child, one more than there are keys, so rowids[i + 1] always
            // exists. Child i must stay at or below key i, and child i + 1 must stay above it.
            if ((i > 0 && key <= interior->rowids[i - 1]) || (rowids[i].any && rowids[i].max > key) ||
                (rowids[i + 1].any && rowids[i + 1].min <= key))
                return where + QStringLiteral("Rowid %1 out of order").arg(key);
        }
    }
    // An empty string means no finding.
    return {};
}

}  // namespace velm::db
