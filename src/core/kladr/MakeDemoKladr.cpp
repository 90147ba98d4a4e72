// Builds the SQLite form of KLADR.mdb from the classifier written as text:
//   velm_mkkladr <places.tsv> <KLADR.mdb>
#include "KladrTable.h"
#include "platform/db/Connection.h"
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
    // Written under a temporary name first, so that a failed run leaves no half-made file.
    const QString temp = target + QStringLiteral(".tmp");
    QFile::remove(temp);
    try {
        int rows = 0;
        {
            velm::db::Connection c(temp, velm::db::Connection::Mode::ReadWriteCreate);
            velm::CreateKladrTable(c);
            rows = velm::ImportKladrText(source, c);
            // A rollback-journal file can be read from a folder the user cannot write to.
            c.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        }
        QFile::remove(target);
        if (!QFile::rename(temp, target)) throw std::runtime_error("cannot write " + target.toStdString());
        std::printf("%s: %d places\n", qPrintable(target), rows);
    } catch (const std::exception& e) {
        QFile::remove(temp);
        std::fprintf(stderr, "%s: %s\n", qPrintable(source), e.what());
        return 1;
    }
    return 0;
}
