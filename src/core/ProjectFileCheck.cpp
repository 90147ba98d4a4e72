#include "ProjectFileCheck.h"
#include "platform/db/Connection.h"
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace velm {

namespace {
// The tables without which the data module cannot open a project.
constexpr const char* kProjectTables[] = {"Parcels", "ProjectData2", "ZorPochvy"};

QByteArray readHeader(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(100) : QByteArray();
}

bool hasSqliteHeader(const QByteArray& header) { return header.startsWith(QByteArray("SQLite format 3\0", 16)); }

// The header's page size and page count give the file's length: a shorter file was cut off.
bool isCutOff(const QByteArray& header, qint64 size) {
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
}  // namespace

QString ProjectFileProblem(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) return QStringLiteral("файл не найден");
    if (!info.isFile()) return QStringLiteral("это не файл");
    if (!info.isReadable()) return QStringLiteral("нет прав на чтение файла");
    if (info.size() == 0) return QStringLiteral("файл пуст");
    const QByteArray header = readHeader(path);
    if (!hasSqliteHeader(header)) return QStringLiteral("файл не является базой данных проекта");
    if (isCutOff(header, info.size())) return QStringLiteral("файл повреждён: он короче, чем записано в его заголовке");
    // Reading a database in write-ahead mode makes the engine create its journal files beside
    // it: those this check created go again, so that a refused file is left exactly as it was.
    const QStringList sidecars{path + QStringLiteral("-wal"), path + QStringLiteral("-shm")};
    QStringList created;
    for (const QString& s : sidecars)
        if (!QFileInfo::exists(s)) created << s;
    struct RemoveCreated {
        const QStringList& files;
        ~RemoveCreated() {
            for (const QString& f : files) QFile::remove(f);
        }
    } removeCreated{created};
    try {
        db::Connection c(path, db::Connection::Mode::ReadOnly);
        for (const char* table : kProjectTables)
            if (!c.tableExists(QLatin1String(table)))
                return QStringLiteral("файл повреждён или не является базой данных проекта (нет таблицы %1)")
                    .arg(QLatin1String(table));
        c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels"));
    } catch (const std::exception&) {
        return QStringLiteral("файл повреждён или не является базой данных проекта");
    }
    if (!info.isWritable() || !QFileInfo(info.absolutePath()).isWritable())
        return QStringLiteral("файл или его папка доступны только для чтения");
    return {};
}

QString ProjectOpenRefusal(const QString& path, const QString& reason) {
    return QStringLiteral("Не удалось открыть проект \"%1\": %2.").arg(QDir::toNativeSeparators(path), reason);
}

}  // namespace velm
