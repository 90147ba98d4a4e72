// Builds the SQLite form of KLADR.mdb from the classifier written as text:
//   velm_mkkladr <places.tsv> <KLADR.mdb>
#include "KladrTable.h"
#include "platform/db/Connection.h"
#include "platform/db/DatabaseFileSwap.h"
#include <QCoreApplication>
#include <QFile>
#include <cstdio>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        std::fprintf(stderr, "usage: velm_mkkladr <places.tsv> <KLADR.mdb>\n");
        return 2;
    }
    const QString source = args[1], target = args[2];
    // Built in memory, then written into the file through the engine's backup on the file's own
    // connection: a failed run leaves the old file whole, and a program that has it open sees the
    // old classifier or the new one.
    try {
        velm::db::Connection c(QString(), velm::db::Connection::Mode::Memory);
        velm::CreateKladrTable(c);
        const int rows = velm::ImportKladrText(source, c);
        QString error;
        if (!velm::db::CopyDatabaseInto(c.handle(), target, &error))
            throw std::runtime_error("cannot write " + target.toStdString() + ": " + error.toStdString());
        // A rollback-journal file can be read from a folder the user cannot write to.
        velm::db::Connection(target).exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        std::printf("%s: %d places\n", qPrintable(target), rows);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), e.what());
        return 1;
    }
    return 0;
}
