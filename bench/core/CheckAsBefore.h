#pragma once
// The structural check of a changed project as the open ran it before it ran in parts: the whole
// file read into one anonymous mapping with a huge-page hint (four positional reads side by
// side), taken as a read-only in-memory database and checked there by PRAGMA quick_check(1). Its
// peak memory is the file's size. Kept for comparison only.
#include "platform/db/Connection.h"
#include <QFile>
#include <QString>
#include <sqlite3.h>
#include <sys/mman.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <thread>
#include <vector>
#include <unistd.h>

inline QString QuickCheckAsBefore(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read the file");
    const qint64 size = file.size();
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    const std::size_t bytes = std::size_t(size) + kHugePage;
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return QStringLiteral("no memory for the image");
    auto* data = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(room) + kHugePage - 1) &
                                                  ~std::uintptr_t(kHugePage - 1));
    madvise(data, std::size_t(size), MADV_HUGEPAGE);
    const qint64 perRun = ((size / 4) + qint64(kHugePage) - 1) & ~qint64(kHugePage - 1);
    std::atomic<bool> failed{false};
    std::vector<std::thread> runs;
    for (int r = 0; r < 4; ++r)
        runs.emplace_back([&, r] {
            for (qint64 at = std::min(size, r * perRun), end = std::min(size, (r + 1) * perRun); at < end;) {
                const ssize_t got = pread(file.handle(), data + at, std::size_t(end - at), at);
                if (got <= 0) {
                    failed = true;
                    return;
                }
                at += got;
            }
        });
    for (std::thread& t : runs) t.join();
    QString result = QStringLiteral("the file could not be read");
    if (!failed) {
        if (data[18] == 2 && data[19] == 2) data[18] = data[19] = 1;  // no log beside the image
        velm::db::Connection copy(QString(), velm::db::Connection::Mode::Memory, velm::db::Connection::Threads::OneThread);
        if (sqlite3_deserialize(copy.handle(), "main", data, size, size, SQLITE_DESERIALIZE_READONLY) == SQLITE_OK)
            result = copy.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
    }
    munmap(room, bytes);
    return result;
}
