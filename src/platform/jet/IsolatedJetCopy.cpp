#include "IsolatedJetCopy.h"
#include "JetDatabase.h"
#include "JetError.h"
#include "SqliteTableCopy.h"
#include "platform/ReaderProcess.h"
#include <QFile>
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <cstring>
#include <new>
#include <system_error>

namespace velm::jet {

namespace {

// The child's one-line report through the pipe: a kind letter, then the message.
constexpr char kCopied = 'C';
constexpr char kRefused = 'R';        // readable, but not what was asked for
constexpr char kDamaged = 'D';

// Reads the Jet file into an in-memory database; returns the report for the parent: the
// database's serialised image after kCopied, or the reason (Russian, without the file's name,
// which the parent adds) after one of the other kinds.
std::string copyToImage(const QString& path, const QStringList& tables) {
    try {
        JetDatabase jet(path);
        for (const QString& t : tables)
            if (!jet.hasTable(t)) return kRefused + QStringLiteral("нет таблицы \"%1\"").arg(t).toStdString();
        db::Connection out(QString(), db::Connection::Mode::Memory);
        db::Transaction tx(out);
        for (const QString& t : tables)
            if (jet.copyTable(t, out, t) == 0)
                return kRefused + QStringLiteral("таблица \"%1\" не содержит ни одной строки").arg(t).toStdString();
        tx.commit();
        sqlite3_int64 size = 0;
        unsigned char* image = sqlite3_serialize(out.handle(), "main", &size, 0);
        if (!image) return kDamaged + std::string("не хватило памяти");
        std::string report(1, kCopied);
        report.append(reinterpret_cast<const char*>(image), size_t(size));
        sqlite3_free(image);
        return report;
    } catch (const std::bad_alloc&) {
        return kDamaged + std::string("не хватило памяти");
    } catch (const std::exception& e) {
        // The file has a Jet header: whatever stops the reader is damage.
        return kDamaged + std::string(e.what());
    } catch (...) {
        return std::string(1, kDamaged);
    }
}

// Makes the image the content of the schema `schema` of `dst` (SQLite then owns the buffer).
void takeImage(db::Connection& dst, const char* schema, const std::string& report) {
    const size_t size = report.size() - 1;
    auto* buffer = static_cast<unsigned char*>(sqlite3_malloc64(size));
    if (!buffer) throw std::bad_alloc();
    std::memcpy(buffer, report.data() + 1, size);
    const int rc = sqlite3_deserialize(dst.handle(), schema, buffer, sqlite3_int64(size), sqlite3_int64(size),
                                       SQLITE_DESERIALIZE_FREEONCLOSE | SQLITE_DESERIALIZE_RESIZEABLE);
    if (rc != SQLITE_OK) throw db::DbError("копия файла .mdb не помещается в память", rc);
}

}  // namespace

int ServeJetCopy(const QString& path, const QStringList& tables, int fd) {
    const std::string message = copyToImage(path, tables);
    return WriteAll(fd, message.data(), message.size()) ? 0 : 1;
}

void CopyJetTablesIsolated(const QString& path, const QStringList& tables, db::Connection& dst,
                           const std::string& readerProgram) {
    std::string report;
    velm::ChildEnd end;
    std::vector<std::string> arguments{"jet", std::string(QFile::encodeName(path).constData())};
    for (const QString& t : tables) arguments.push_back(t.toStdString());
    const std::string program = readerProgram.empty() ? ReaderProgram(kJetReaderName) : readerProgram;
    const std::string file = "Файл \"" + path.toStdString() + "\" не прочитан: ";
    try {
        end = RunReaderProcess(program, arguments,
                               [&](const char* data, std::size_t size) { report.append(data, size); },
                               kJetReaderTimeLimitSeconds);
    } catch (const std::system_error& e) {
        throw JetError(file + CannotStartReader(program, e) + ".");
    }
    if (end.clean && report.empty()) end.reason = "программа чтения завершилась, ничего не передав";
    if (!end.clean || report.empty()) throw JetFileDamaged(file + end.reason + ".");
    if (report[0] == kRefused) throw JetError(file + report.substr(1) + ".");
    if (report[0] != kCopied) {
        const std::string reason = report.substr(1);
        throw JetFileDamaged("Файл \"" + path.toStdString() + "\" повреждён" + (reason.empty() ? "" : ": " + reason) + ".");
    }

    // An empty in-memory database - the usual reader of these files - simply becomes the copy.
    if (dst.path().isEmpty() && dst.scalar(QStringLiteral("SELECT count(*) FROM main.sqlite_master")).toLongLong() == 0 &&
        !dst.inTransaction()) {
        takeImage(dst, "main", report);
        return;
    }
    const QString schema = QStringLiteral("jet_copy");
    dst.exec(QStringLiteral("ATTACH ':memory:' AS jet_copy"));
    try {
        takeImage(dst, "jet_copy", report);
    } catch (...) {
        dst.exec(QStringLiteral("DETACH jet_copy"));
        throw;
    }
    try {
        db::Transaction tx(dst);
        for (const QString& t : tables) CopyAttachedTable(schema, t, dst);
        tx.commit();
    } catch (...) {
        dst.exec(QStringLiteral("DETACH jet_copy"));
        throw;
    }
    dst.exec(QStringLiteral("DETACH jet_copy"));
}

}  // namespace velm::jet
