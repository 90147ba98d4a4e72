#include "DatabaseCheck.h"
#include "Connection.h"
#include <QFile>
#include <QFileInfo>
#include <sqlite3.h>
#include <sys/mman.h>
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <utility>
#include "DbError.h"
#include "platform/SideBySide.h"

namespace velm::db {

namespace {
// The engine's open file of the connection's main database; null when there is none.
sqlite3_file* mainFile(const Connection& c) {
    sqlite3_file* file = nullptr;
    if (!c.isOpen() || sqlite3_file_control(c.handle(), "main", SQLITE_FCNTL_FILE_POINTER, &file) != SQLITE_OK ||
        !file || !file->pMethods)
        return nullptr;
    return file;
}

sqlite3_int64 sizeOf(sqlite3_file* file) {
    sqlite3_int64 size = 0;
    return file && file->pMethods->xFileSize(file, &size) == SQLITE_OK ? size : 0;
}
}  // namespace

QByteArray ReadFileStart(const Connection& c, int bytes) {
    sqlite3_file* file = mainFile(c);
    QByteArray start(int(std::min<sqlite3_int64>(sizeOf(file), bytes)), '\0');
    if (!start.isEmpty() && file->pMethods->xRead(file, start.data(), int(start.size()), 0) != SQLITE_OK) return {};
    return start;
}

bool HasSqliteHeader(const QByteArray& start) { return start.startsWith(QByteArray("SQLite format 3\0", 16)); }

// The header's page size and page count give the file's length.
bool IsCutOff(const QByteArray& header, qint64 size) {
    if (header.size() < 100) return true;
    auto number = [&](int at, int bytes) {
        quint32 v = 0;
        for (int i = 0; i < bytes; ++i) v = (v << 8) | quint8(header[at + i]);
        return v;
    };
    const quint32 pageSize = number(16, 2) == 1 ? 65536u : number(16, 2);
    const quint32 pages = number(28, 4);
    // The count is valid only when written by the same change as the change counter.
    const bool countValid = pages > 0 && number(92, 4) == number(24, 4);
    return size < qint64(countValid ? pages : 1) * qint64(pageSize);
}

namespace {
// SQLite tells a damaged database from a file that is none at all.
FileCheck failure(const std::exception& e, QString* problem) {
    const QString what = QString::fromUtf8(e.what());
    if (problem) *problem = what;
    return what.contains(QLatin1String("malformed")) ? FileCheck::Damaged : FileCheck::Unreadable;
}
}  // namespace

FileCheck CheckFileStructure(const Connection& c, QString* problem) {
    try {
        const QByteArray header = ReadFileStart(c, 100);
        if (!HasSqliteHeader(header)) {
            if (problem) *problem = QStringLiteral("no database header");
            return FileCheck::Unreadable;
        }
        if (IsCutOff(header, sizeOf(mainFile(c)))) {
            if (problem) *problem = QStringLiteral("the file is shorter than its header says");
            return FileCheck::Damaged;
        }
        // Reads and parses the whole schema.
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        return FileCheck::Whole;
    } catch (const std::exception& e) {
        return failure(e, problem);
    }
}

namespace {
// Memory the system can give without swapping, from /proc/meminfo; 0 when it cannot be told.
qint64 availableMemory() {
    QFile info(QStringLiteral("/proc/meminfo"));
    if (!info.open(QIODevice::ReadOnly)) return 0;
    // The file tells no size: read to its end, not by its length.
    for (const QByteArray& line : info.readAll().split('\n'))
        if (line.startsWith("MemAvailable:")) return line.mid(13).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

// A file's bytes in memory of their own, given back when the image goes.
class FileImage {
public:
    FileImage() = default;
    FileImage(void* mapping, std::size_t bytes, unsigned char* data) : mapping_(mapping), bytes_(bytes), data_(data) {}
    FileImage(FileImage&& other) noexcept
        : mapping_(std::exchange(other.mapping_, nullptr)), bytes_(other.bytes_), data_(std::exchange(other.data_, nullptr)) {}
    FileImage(const FileImage&) = delete;
    FileImage& operator=(const FileImage&) = delete;
    FileImage& operator=(FileImage&&) = delete;
    ~FileImage() {
        if (mapping_) munmap(mapping_, bytes_);
    }
    unsigned char* data() const { return data_; }

private:
    void* mapping_ = nullptr;
    std::size_t bytes_ = 0;
    unsigned char* data_ = nullptr;
};

// The whole file read into memory through the engine's own descriptor, in huge pages where the
// system gives them: the check then reads its pages without a system call or a TLB miss each,
// which is about a third of its time on a large project. Empty when the file is too large for
// the memory free now or the memory cannot be had; the check then reads the file page by page.
FileImage ReadWholeFile(sqlite3_file* file, sqlite3_int64 size) {
    constexpr std::size_t kHugePage = std::size_t(2) << 20;
    if (size < 512 || size > availableMemory() / 4) return {};
    const std::size_t bytes = std::size_t(size) + kHugePage;
    void* room = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (room == MAP_FAILED) return {};
    // Huge pages come only in aligned runs: the image starts on one.
    auto* data = reinterpret_cast<unsigned char*>((reinterpret_cast<std::uintptr_t>(room) + kHugePage - 1) &
                                                  ~std::uintptr_t(kHugePage - 1));
    FileImage image(room, bytes, data);
    madvise(data, std::size_t(size), MADV_HUGEPAGE);  // a hint only
    // Read in a few runs side by side: positional reads of the one descriptor, each into its own
    // part of the image (and taking its own pages' faults), which also keeps the read short on a
    // busy machine.
    constexpr sqlite3_int64 kPart = sqlite3_int64(64) << 20;
    const sqlite3_int64 runs = std::clamp<sqlite3_int64>(size / kPart + 1, 1, 4);
    const sqlite3_int64 perRun = (size / runs + kHugePage - 1) & ~sqlite3_int64(kHugePage - 1);
    std::atomic<bool> failed{false};
    const auto readRun = [&](sqlite3_int64 from, sqlite3_int64 to) {
        for (sqlite3_int64 offset = from; offset < to && !failed; offset += kPart) {
            const int part = int(std::min(kPart, to - offset));
            if (file->pMethods->xRead(file, data + offset, part, offset) != SQLITE_OK) failed = true;
        }
    };
    RunSideBySide(int(runs), [&](int r) {
        readRun(std::min(size, r * perRun), std::min(size, (r + 1) * perRun));
    });
    if (failed) return {};
    // The image is checked as a file of its own, without the log that only the real file has.
    if (data[18] == 2 && data[19] == 2) data[18] = data[19] = 1;
    return image;
}
}  // namespace

FileCheck QuickCheckFile(const QString& path, QString* problem) {
    try {
        const Connection c(path, Connection::Mode::ReadOnly);
        // A read transaction: while it lasts no other connection writes the file, so that the
        // file read whole below is the state the transaction sees.
        c.exec(QStringLiteral("BEGIN"));
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM sqlite_master"));
        QString result;
        // Pages still in the log are part of the project only as the engine reads it: with a log
        // that holds anything the check goes through the connection.
        const bool logEmpty = QFileInfo(path + QStringLiteral("-wal")).size() == 0 &&
                              !QFileInfo::exists(path + QStringLiteral("-journal"));
        sqlite3_file* file = mainFile(c);
        const sqlite3_int64 size = sizeOf(file);
        const FileImage image = logEmpty && file ? ReadWholeFile(file, size) : FileImage();
        if (image.data()) {
            const Connection copy(QString(), Connection::Mode::Memory, Connection::Threads::OneThread);
            const int rc = sqlite3_deserialize(copy.handle(), "main", image.data(), size, size,
                                               SQLITE_DESERIALIZE_READONLY);
            if (rc != SQLITE_OK) throw DbError(sqlite3_errstr(rc), rc);
            result = copy.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
        } else {
            result = c.scalar(QStringLiteral("PRAGMA quick_check(1)")).toString();
        }
        c.exec(QStringLiteral("COMMIT"));
        if (result == QLatin1String("ok")) return FileCheck::Whole;
        if (problem) *problem = result;
        return FileCheck::Damaged;
    } catch (const std::exception& e) {
        return failure(e, problem);
    }
}

}  // namespace velm::db
