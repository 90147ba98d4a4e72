// The reader program: reads one outside file - a workbook or a Jet database - for the program,
// which starts it afresh for every file (platform/ReaderProcess.h) and takes its results from
// descriptor kReaderOutputFd. Whatever a damaged file does to the parser libraries here ends
// this process only.
//
//   velm-reader <parent id> xlsx|xls <file>
//   velm-reader <parent id> jet <file> <table>...
#include "excel/import/IsolatedSheetRead.h"
#include "platform/ReaderProcess.h"
#include "platform/jet/IsolatedJetCopy.h"
#include <QFile>
#include <QStringList>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4 || !velm::EnterReaderBounds(argv[1])) return 2;
    const std::string kind = argv[2];
    const QString path = QFile::decodeName(argv[3]);
    try {
        if (kind == "jet") {
            QStringList tables;
            for (int i = 4; i < argc; ++i) tables << QString::fromUtf8(argv[i]);
            return velm::jet::ServeJetCopy(path, tables, velm::kReaderOutputFd);
        }
        const int status = velm::excel::ServeWorkbookKind(kind, path, velm::kReaderOutputFd);
        return status < 0 ? 2 : status;
    } catch (...) {
        return 1;
    }
}
