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

// The image of the kept copy, read straight into a buffer SQLite can own, when its mark matches
// the source as it is now; empty otherwise.
void readKept(const QString& path, const QStringList& tables, const QString& keptFile, Image& image) {
    QFile f(keptFile);
    if (!f.open(QIODevice::ReadOnly) || f.size() < kTrailerBytes || !f.seek(f.size() - kTrailerBytes)) return;
    const QByteArray trailer = f.read(kTrailerBytes);
    if (trailer.size() != kTrailerBytes || !trailer.endsWith(QByteArray(kMagic, kMagicBytes))) return;
    quint64 markBytes = 0;
    std::memcpy(&markBytes, trailer.constData(), 8);
    if (markBytes > quint64(f.size() - kTrailerBytes)) return;
    const qint64 size = f.size() - kTrailerBytes - qint64(markBytes);
    image.bytes = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(std::max<qint64>(size, 1))));
    if (!image.bytes) return;
    AdviseLargePages(image.bytes, std::size_t(size));
    if (!f.seek(0) || f.read(reinterpret_cast<char*>(image.bytes), size) != size) return;
    image.size = size;
    if (f.read(qint64(markBytes)) != markOf(path, tables, image.bytes, size)) image.size = 0;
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

// Makes `dst` an empty database again.
void empty(db::Connection& dst) {
    db::Connection blank(QString(), db::Connection::Mode::Memory);
    blank.exec(QStringLiteral("CREATE TABLE t(a); DROP TABLE t"));
    Image image;
    image.bytes = sqlite3_serialize(blank.handle(), "main", &image.size, 0);
    if (!image.bytes) throw std::bad_alloc();
    takeImage(dst, image);
}

QString quoted(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

}  // namespace

void CopyTablesKept(const QString& path, const QStringList& tables, db::Connection& dst, const QString& keptFile) {
    Image kept;
    if (QFileInfo(path).isFile()) readKept(path, tables, keptFile, kept);
    if (kept.size > 0) {
        try {
            takeImage(dst, kept);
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
