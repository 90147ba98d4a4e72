#include "KeptCopy.h"
#include "DatabaseCopy.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSaveFile>
#include <cstring>

namespace velm::jet {

namespace {

// The kept file: the database image, then the mark, then the mark's length (8 bytes) and kMagic.
constexpr char kMagic[] = "VELM-KEPT-COPY-1";
constexpr qsizetype kMagicBytes = sizeof kMagic - 1;

QByteArray markOf(const QString& path, const QStringList& tables, const QByteArray& image) {
    const QFileInfo source(path);
    return (QStringLiteral("%1\n%2\n%3\n%4\n")
                .arg(source.absoluteFilePath())
                .arg(source.size())
                .arg(source.lastModified().toMSecsSinceEpoch())
                .arg(tables.join(QLatin1Char(',')))
                .toUtf8()) +
           QByteArray::number(qulonglong(qHashBits(image.constData(), size_t(image.size()), 20261213)));
}

// The image of the kept copy when its mark matches the source as it is now; empty otherwise.
QByteArray keptImage(const QString& path, const QStringList& tables, const QString& keptFile) {
    QFile f(keptFile);
    if (!f.open(QIODevice::ReadOnly)) return {};
    const QByteArray all = f.readAll();
    if (all.size() < kMagicBytes + 8 || !all.endsWith(QByteArray(kMagic, kMagicBytes))) return {};
    quint64 markBytes = 0;
    std::memcpy(&markBytes, all.constData() + all.size() - kMagicBytes - 8, 8);
    const qsizetype trailer = kMagicBytes + 8;
    if (markBytes > quint64(all.size() - trailer)) return {};
    const qsizetype imageBytes = all.size() - trailer - qsizetype(markBytes);
    const QByteArray image = all.left(imageBytes);
    if (all.mid(imageBytes, qsizetype(markBytes)) != markOf(path, tables, image)) return {};
    return image;
}

void keep(const QString& path, const QStringList& tables, const QByteArray& image, const QString& keptFile) {
    QDir().mkpath(QFileInfo(keptFile).absolutePath());
    const QByteArray mark = markOf(path, tables, image);
    const quint64 markBytes = quint64(mark.size());
    QSaveFile f(keptFile);
    if (!f.open(QIODevice::WriteOnly)) return;
    f.write(image);
    f.write(mark);
    f.write(reinterpret_cast<const char*>(&markBytes), 8);
    f.write(kMagic, kMagicBytes);
    f.commit();
}

// Makes `image` the content of `dst` (SQLite then owns its copy of the bytes).
void takeImage(db::Connection& dst, const QByteArray& image) {
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(sqlite3_uint64(image.size())));
    if (!buffer) throw std::bad_alloc();
    std::memcpy(buffer, image.constData(), size_t(image.size()));
    const int rc = sqlite3_deserialize(dst.handle(), "main", buffer, image.size(), image.size(),
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) throw db::DbError("cannot take the kept copy", rc);
}

QByteArray imageOf(db::Connection& db) {
    sqlite3_int64 size = 0;
    unsigned char* bytes = sqlite3_serialize(db.handle(), "main", &size, 0);
    if (!bytes) return {};
    QByteArray image(reinterpret_cast<const char*>(bytes), qsizetype(size));
    sqlite3_free(bytes);
    return image;
}

QString quoted(QString name) { return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"'); }

// Whether the image holds every table, whole enough to be counted; tried on a scratch database,
// so that a damaged kept copy never reaches `dst`.
bool readable(const QByteArray& image, const QStringList& tables) {
    try {
        db::Connection scratch(QString(), db::Connection::Mode::Memory);
        takeImage(scratch, image);
        for (const QString& t : tables) scratch.scalar(QStringLiteral("SELECT count(*) FROM ") + quoted(t));
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

}  // namespace

void CopyTablesKept(const QString& path, const QStringList& tables, db::Connection& dst, const QString& keptFile) {
    const QByteArray kept = QFileInfo(path).isFile() ? keptImage(path, tables, keptFile) : QByteArray();
    if (!kept.isEmpty() && readable(kept, tables)) {
        takeImage(dst, kept);
        return;
    }
    CopyTables(path, tables, dst);
    keep(path, tables, imageOf(dst), keptFile);
}

}  // namespace velm::jet
