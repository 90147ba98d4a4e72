#include "TreeLinks.h"
#include "PageBytes.h"
#include "PageUse.h"
#include <algorithm>

namespace velm::db {

TreeLinks::TreeLinks(quint32 pages, quint32 usable, int ranges)
    : pages_(pages), usable_(usable), kind_(size_t(pages) + 1, 0), next_(size_t(pages) + 1, 0), links_(size_t(ranges)) {}

void TreeLinks::read(int range, quint32 first, const char* bytes, quint32 count, quint32 pageSize) {
    // About one link a page: every page but the roots is some interior page's child.
    std::vector<Link>& links = links_[size_t(range)];
    if (links.capacity() < links.size() + count) links.reserve(links.size() + std::max<size_t>(count, pages_ / links_.size() + 64));
    for (quint32 i = 0; i < count && first + i <= pages_; ++i)
        readPage(range, first + i, reinterpret_cast<const unsigned char*>(bytes) + size_t(i) * pageSize);
}

void TreeLinks::readPage(int range, quint32 page, const unsigned char* bytes) {
    next_[page] = PageBe32(bytes);
    const quint32 header = page == 1 ? 100 : 0;
    const std::uint8_t kind = bytes[header];
    kind_[page] = kind;
    if (kind != kIndexInterior && kind != kTableInterior && kind != kIndexLeaf && kind != kTableLeaf) return;
    if (kind == kIndexInterior || kind == kTableInterior)
        links_[size_t(range)].push_back({page, PageBe32(bytes + header + 8), 0});
    readCells(range, page, bytes, header);
}

// The children and overflow chains of a page's cells. A page that does not parse links nothing
// more: SQLite's own check of its tree tells what is wrong with it.
void TreeLinks::readCells(int range, quint32 page, const unsigned char* bytes, quint32 header) {
    const std::uint8_t kind = bytes[header];
    const bool interior = kind == kIndexInterior || kind == kTableInterior;
    const quint32 cells = PageBe16(bytes + header + 3);
    const quint32 pointers = header + (interior ? 12 : 8);
    if (pointers + 2 * cells > usable_) return;
    // Payload kept on the page before the rest goes to overflow pages, as the file format says.
    const quint32 maxLocal = kind == kTableLeaf ? usable_ - 35 : (usable_ - 12) * 64 / 255 - 23;
    const quint32 minLocal = (usable_ - 12) * 32 / 255 - 23;
    std::vector<Link>& links = links_[size_t(range)];
    for (quint32 i = 0; i < cells; ++i) {
        quint32 at = PageBe16(bytes + pointers + 2 * i);
        if (at < pointers + 2 * cells || at + 4 > usable_) return;
        if (interior) {
            links.push_back({page, PageBe32(bytes + at), 0});
            at += 4;
        }
        if (kind == kTableInterior) continue;  // a rowid only
        quint64 payload = 0, rowid = 0;
        if (!PageVarint(bytes, at, usable_, payload)) return;
        if (kind == kTableLeaf && !PageVarint(bytes, at, usable_, rowid)) return;
        if (payload <= maxLocal) continue;
        const quint64 spill = minLocal + (payload - minLocal) % (usable_ - 4);
        const quint64 local = spill <= maxLocal ? spill : minLocal;
        if (at + local + 4 > usable_) return;
        const quint64 overflow = (payload - local + usable_ - 5) / (usable_ - 4);
        links.push_back({page, PageBe32(bytes + at + local), quint32(std::min<quint64>(overflow, pages_ + 1))});
    }
}

QString TreeLinks::markTrees(const std::vector<quint32>& roots, PageUse& use) {
    // The links of each page in one array, in order of the page they start from.
    std::vector<Link> all;
    for (std::vector<Link>& range : links_) {
        all.insert(all.end(), range.begin(), range.end());
        std::vector<Link>().swap(range);
    }
    std::stable_sort(all.begin(), all.end(), [](const Link& a, const Link& b) { return a.from < b.from; });
    const auto linksOf = [&](quint32 page) {
        const auto first = std::lower_bound(all.begin(), all.end(), page, [](const Link& l, quint32 p) { return l.from < p; });
        const auto last = std::upper_bound(first, all.end(), page, [](quint32 p, const Link& l) { return p < l.from; });
        return std::make_pair(first, last);
    };
    std::vector<quint32> stack;
    for (const quint32 root : roots) {
        stack.assign(1, root);
        while (!stack.empty()) {
            const quint32 page = stack.back();
            stack.pop_back();
            if (QString finding = use.mark(page); !finding.isEmpty()) return QStringLiteral("Tree %1: ").arg(root) + finding;
            const std::uint8_t kind = kind_[page];
            if (kind != kIndexInterior && kind != kTableInterior && kind != kIndexLeaf && kind != kTableLeaf)
                return QStringLiteral("Tree %1: page %2 is not a b-tree page").arg(root).arg(page);
            const auto [first, last] = linksOf(page);
            for (auto link = first; link != last; ++link) {
                if (link->overflowPages == 0) {
                    stack.push_back(link->to);
                    continue;
                }
                // Exactly as many pages as the cell's payload needs, the last one ending the list.
                quint32 chain = link->to;
                for (quint32 n = 0; n < link->overflowPages; ++n) {
                    if (QString finding = use.mark(chain); !finding.isEmpty())
                        return QStringLiteral("Tree %1, overflow list of page %2: ").arg(root).arg(page) + finding;
                    chain = next_[chain];
                }
                if (chain != 0)
                    return QStringLiteral("Tree %1, overflow list of page %2: longer than %3 pages").arg(root).arg(page).arg(link->overflowPages);
            }
        }
    }
    return {};
}

}  // namespace velm::db
