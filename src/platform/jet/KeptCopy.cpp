#include "KeptCopy.h"
#include "DatabaseCopy.h"
#include "platform/FileStamp.h"
#include "platform/SideBySide.h"
#include "platform/LargePages.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <thread>
#include <vector>
#include <zlib.h>

namespace velm::jet {

namespace {

// The kept file: the database image, then the mark, then the mark's length (8 bytes) and kMagic.
constexpr char kMagic[] = "VELM-KEPT-COPY-2";
constexpr qint64 kMagicBytes = sizeof kMagic - 1;
constexpr qint64 kTrailerBytes = kMagicBytes + 8;

}  // namespace

unsigned long KeptCopyChecksum(const unsigned char* bytes, long long size) {
    // A country's classifier is some 20 MB: its parts are summed at once on the free cores (the
    // start-up waits for the sum) and the parts' sums combined into the sum of the whole.
    constexpr long long kPart = 4LL << 20;
    const long long parts = std::clamp<long long>(size / kPart, 1, std::max(1U, std::min(4U, std::thread::hardware_concurrency())));
    if (parts == 1) return crc32_z(0, bytes, z_size_t(size));
    const long long each = size / parts;
    std::vector<uLong> sums(std::size_t(parts), 0);
    const auto sumPart = [&sums, bytes, size, each, parts](long long p) {
        const long long from = p * each, length = p + 1 == parts ? size - from : each;
        sums[std::size_t(p)] = crc32_z(0, bytes + from, z_size_t(length));
    };
    RunSideBySide(int(parts), sumPart);
    uLong crc = sums[0];
    for (long long p = 1; p < parts; ++p) crc = crc32_combine(crc, sums[std::size_t(p)], z_off_t(p + 1 == parts ? size - p * each : each));
    return crc;
}

namespace {

// The source is known as the clean-close stamp knows a project: a classifier changed in place
// and its modification time set back still changes its status-change time.
QByteArray markOf(const QString& path, const QStringList& tables, const unsigned char* image, qint64 size) {
    return QStringLiteral("%1\n%2\n%3\n%4")
        .arg(QFileInfo(path).absoluteFilePath())
        .arg(FileStamp(path))
        .arg(tables.join(QLatin1Char(',')))
        .arg(qulonglong(KeptCopyChecksum(image, size)))
        .toUtf8();
}

// SQLite's own buffer, freed unless handed over.
struct Image {
    unsigned char* bytes = nullptr;
    qint64 size = 0;
    ~Image() { sqlite3_free(bytes); }
};

// The kept copy's image as read from its file, in memory of whole large pages: read in one go
// and then summed, a heap buffer of 12 MB would take some thousand faults of 4 KB where it begins
// and ends inside a large page.
struct KeptImage {
    std::unique_ptr<LargePageBuffer> buffer;
    qint64 size = 0;
};

// The image of the kept copy, read straight into memory the connection can be given, when its
// mark matches the source as it is now; empty otherwise.
void readKept(const QString& path, const QStringList& tables, const QString& keptFile, KeptImage& image) {
    QFile f(keptFile);
    if (!f.open(QIODevice::ReadOnly) || f.size() < kTrailerBytes || !f.seek(f.size() - kTrailerBytes)) return;
    const QByteArray trailer = f.read(kTrailerBytes);
    if (trailer.size() != kTrailerBytes || !trailer.endsWith(QByteArray(kMagic, kMagicBytes))) return;
    quint64 markBytes = 0;
    std::memcpy(&markBytes, trailer.constData(), 8);
    if (markBytes > quint64(f.size() - kTrailerBytes)) return;
    const qint64 size = f.size() - kTrailerBytes - qint64(markBytes);
    try {
        image.buffer = std::make_unique<LargePageBuffer>(std::size_t(size));
    } catch (const std::bad_alloc&) {
        return;
    }
    unsigned char* bytes = image.buffer->data();
    if (!f.seek(0) || f.read(reinterpret_cast<char*>(bytes), size) != size) return;
    if (f.read(qint64(markBytes)) == markOf(path, tables, bytes, size)) image.size = size;
}

void keep(const QString& path, const QStringList& tables, db::Connection& db, const QString& keptFile) {
    sqlite3_int64 size = 0;
    Image image;
    image.bytes = sqlite3_serialize(db.handle(), "main", &size, 0);
    if (!image.bytes) return;
    QDir().mkpath(QFileInfo(keptFile).absolutePath());
    const QByteArray mark = markOf(path, tables, image.bytes, size);
    const quint64 markBytes = quint64(mark.size());
    QSaveFile f(keptFile);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(reinterpret_cast<const char*>(image.bytes), size);
    f.write(mark);
    f.write(reinterpret_cast<const char*>(&markBytes), 8);
    f.write(kMagic, kMagicBytes);
    f.commit();
}

// Makes the image the content of `dst`; SQLite owns the buffer from then on.
void takeImage(db::Connection& dst, Image& image) {
    const int rc = sqlite3_deserialize(dst.handle(), "main", image.bytes, image.size, image.size,
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    image.bytes = nullptr;  // freed by SQLite even when it refuses
    if (rc != SQLITE_OK) throw db::DbError("сохранённая копия справочника не помещается в память", rc);
}

// The connection holds the kept image's memory as the data of a function of this name. SQLite
// lets a function's data go only when the connection has really closed, its databases first (a
// connection closed with statements still open lives on until the last is finalized), or when
// the function is made again or dropped.
constexpr char kImageHolder[] = "velm_kept_image";

void holdNothing(sqlite3_context* context, int, sqlite3_value**) { sqlite3_result_null(context); }

void releaseImage(void* buffer) { delete static_cast<LargePageBuffer*>(buffer); }

// Drops the memory of a kept image `dst` no longer reads.
void releaseKept(db::Connection& dst) {
    sqlite3_create_function_v2(dst.handle(), kImageHolder, 0, SQLITE_UTF8, nullptr, nullptr, nullptr, nullptr, nullptr);
}

// Makes the kept image the content of `dst`, which holds its memory from then on. The memory is
// not SQLite's own, so the database cannot grow past it: the classifier is only read.
void takeKept(db::Connection& dst, KeptImage& image) {
    const int rc = sqlite3_deserialize(dst.handle(), "main", image.buffer->data(), image.size,
                                       sqlite3_int64(image.buffer->capacity()), 0);
    if (rc != SQLITE_OK) throw db::DbError("сохранённая копия справочника не помещается в память", rc);
    // Made again, the function lets the memory of an image taken before go: the database just
    // replaced was the last to read it.
    if (sqlite3_create_function_v2(dst.handle(), kImageHolder, 0, SQLITE_UTF8 | SQLITE_DIRECTONLY,
                                   image.buffer.release(), holdNothing, nullptr, nullptr,
                                   releaseImage) != SQLITE_OK)
        // SQLite has let the memory go already: the database must not be read any more.
        throw db::DbError("сохранённая копия справочника не помещается в память", SQLITE_NOMEM);
}

// Makes `dst` an empty database again.
void empty(db::Connection& dst) {
    db::Connection blank(QString(), db::Connection::Mode::Memory);
    blank.exec(QStringLiteral("CREATE TABLE t(a); DROP TABLE t"));
    Image image;
    image.bytes = sqlite3_serialize(blank.handle(), "main", &image.size, 0);
    if (!image.bytes) throw std::bad_alloc();
    takeImage(dst, image);
    releaseKept(dst);
}

QString quoted(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

}  // namespace

void CopyTablesKept(const QString& path, const QStringList& tables, db::Connection& dst, const QString& keptFile) {
    KeptImage kept;
    if (QFileInfo(path).isFile()) readKept(path, tables, keptFile, kept);
    if (kept.size > 0) {
        try {
            takeKept(dst, kept);
            // Whole enough to be counted: a copy damaged past its mark is read anew. The count
            // passes every page once, through a cache of a few pages: the image is in memory
            // already, and a cache of the usual size would be some 500 pages made for the pass.
            const QVariant cachePages = dst.scalar(QStringLiteral("PRAGMA cache_size"));
            dst.exec(QStringLiteral("PRAGMA cache_size = 16"));
            for (const QString& t : tables) dst.scalar(QStringLiteral("SELECT count(*) FROM ") + quoted(t));
            dst.exec(QStringLiteral("PRAGMA cache_size = %1").arg(cachePages.toLongLong()));
            return;
        } catch (const std::exception&) {
            empty(dst);
        }
    }
    CopyTables(path, tables, dst);
    keep(path, tables, dst, keptFile);
}

}  // namespace velm::jet
