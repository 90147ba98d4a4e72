#pragma once
#include <QByteArray>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

namespace velm::db {

// Which pages of a database file are in use, marked by the account of a check split in parts:
// every page of the file belongs to exactly one b-tree, to the freelist, or is the page of the
// lock bytes. SQLite's check of single tables skips that accounting of the whole file; this is
// it. One bit per page, whatever the size of the pages.
class PageUse {
public:
    explicit PageUse(quint32 pages);
    quint32 pages() const { return pages_; }
    // Marks a page in use; a page past the file's end or already marked is a finding, returned.
    QString mark(quint32 page);
    // The first page nothing marked, 0 when every page is in use.
    quint32 firstUnused() const;

private:
    quint32 pages_;
    std::unique_ptr<std::atomic<quint64>[]> words_;
};

// The page of a file that holds the bytes SQLite locks (at 1 GiB), which no tree or list uses; 0
// when the file is shorter.
quint32 LockBytePage(quint32 pageSize, quint32 pages);

// Marks the pages of the freelist that the file's header (its first 100 bytes) starts, reading
// its trunk pages through `readPage`; returns the first finding. The walk ends on any page met
// twice, so that a list that loops is a finding, not an endless walk.
QString MarkFreelist(PageUse& use, const QByteArray& header, const std::function<QByteArray(quint32)>& readPage);

}  // namespace velm::db
