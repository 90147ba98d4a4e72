/*
 * Records which pages of a database file are referenced, one atomic bit per page, and walks the
 * file's freelist into that record. A mark returns an empty string when it succeeds and a finding
 * otherwise; MarkFreelist stops at the first finding.
 */
#include "PageUse.h"

namespace velm::db {

namespace {
quint32 bigEndian(const QByteArray& bytes, int at) {
    quint32 v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | quint8(bytes[at + i]);
    return v;
}
}  // namespace

// Page p is bit p % 64 of word p / 64, so bit 0 of word 0 goes unused; 128 pages take 3 words.
PageUse::PageUse(quint32 pages) : pages_(pages), words_(new std::atomic<quint64>[pages / 64 + 1]) {
    for (quint32 w = 0; w <= pages / 64; ++w) words_[w].store(0, std::memory_order_relaxed);
}

QString PageUse::mark(quint32 page) {
    if (page < 1 || page > pages_) return QStringLiteral("invalid page number %1").arg(page);
    const quint64 bit = quint64(1) << (page % 64);
    // fetch_or sets and tests the bit in one atomic step, so when two threads mark the same page,
    // only one of them reports it.
    if (words_[page / 64].fetch_or(bit, std::memory_order_relaxed) & bit)
        return QStringLiteral("2nd reference to page %1").arg(page);
    return {};
}

quint32 PageUse::firstUnused() const {
    for (quint32 page = 1; page <= pages_; ++page)
        if (!(words_[page / 64].load(std::memory_order_relaxed) & (quint64(1) << (page % 64)))) return page;
    // 0 when every page is marked.
    return 0;
}

quint32 LockBytePage(quint32 pageSize, quint32 pages) {
    constexpr quint64 kLockBytes = 0x40000000;
    // The page holding byte 2^30: 4096-byte pages give 262144 + 1 = 262145; 0 when the file ends
    // before it.
    const quint64 page = kLockBytes / pageSize + 1;
    return pageSize > 0 && page <= pages ? quint32(page) : 0;
}

QString MarkFreelist(PageUse& use, const QByteArray& header, const std::function<QByteArray(quint32)>& readPage) {
    if (header.size() < 100) return QStringLiteral("no database header");
    const quint32 sizeField = quint32(quint8(header[16])) << 8 | quint8(header[17]);
    // A size field of 1 stands for 65536.
    const quint32 usable = (sizeField == 1 ? 65536u : sizeField) - quint8(header[20]);
    const quint32 expected = bigEndian(header, 36);
    quint64 seen = 0;
    // A looped chain marks some trunk twice and so ends with a finding.
    for (quint32 trunk = bigEndian(header, 32); trunk != 0;) {
        if (QString finding = use.mark(trunk); !finding.isEmpty()) return QStringLiteral("Freelist: ") + finding;
        const QByteArray page = readPage(trunk);
        if (usable < 480 || page.size() < qsizetype(usable)) return QStringLiteral("Freelist: failed to read page %1").arg(trunk);
        const quint32 leaves = bigEndian(page, 4);
        // 8 header bytes (next trunk, leaf count), then 4 bytes per leaf: 4096 usable bytes allow
        // at most 1022 leaves.
        if (leaves > usable / 4 - 2) return QStringLiteral("Freelist: leaf count too big on page %1").arg(trunk);
        for (quint32 i = 0; i < leaves; ++i)
            if (QString finding = use.mark(bigEndian(page, 8 + 4 * int(i))); !finding.isEmpty())
                return QStringLiteral("Freelist: ") + finding;
        seen += 1 + leaves;
        trunk = bigEndian(page, 0);
    }
    if (seen != expected) return QStringLiteral("Freelist: size is %1 but should be %2").arg(seen).arg(expected);
    return {};
}

}  // namespace velm::db
