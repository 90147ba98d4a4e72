// The workbook reader program: reads one workbook for the program, which starts it afresh for
// every file (platform/ReaderProcess.h) and takes its results from descriptor kReaderOutputFd.
// Whatever a damaged file does to the parser libraries here ends this process only. Jet files
// have a reader of their own (JetReaderMain.cpp), so that this one, started for every workbook,
// loads none of their libraries.
//
//   velm-reader <parent id> xlsx|xls|ods <file>
//   velm-reader <parent id> bounded <bytes> <program> <arguments...>   (RunProgram's bound)
#include "excel/import/IsolatedSheetRead.h"
#include "platform/ReaderProcess.h"
#include <QFile>
#include <string>

int main(int argc, char** argv) {
    if (argc >= 3 && std::string(argv[2]) == velm::kBoundedRun) return velm::ExecBounded(argv[1], argc - 2, argv + 2);
    if (argc < 4 || !velm::EnterReaderBounds(argv[1])) return 2;
    try {
        const int status = velm::excel::ServeWorkbookKind(argv[2], QFile::decodeName(argv[3]), velm::kReaderOutputFd);
        return status < 0 ? 2 : status;
    } catch (...) {
        return 1;
    }
}
