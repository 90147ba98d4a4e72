// The reader program of the tests that reads an .xlsx by liborcus, as the import did before it
// had a reader of its own, and sends the cells back as velm-reader does:
//   test_reference_reader <parent id> xlsx <file>
#include "ReferenceXlsxRead.h"
#include "excel/import/IsolatedSheetRead.h"
#include "platform/ReaderProcess.h"
#include <QFile>
#include <string>

int main(int argc, char** argv) {
    if (argc < 4 || !velm::EnterReaderBounds(argv[1]) || std::string(argv[2]) != "xlsx") return 2;
    const QString path = QFile::decodeName(argv[3]);
    try {
        velm::excel::ServeSheetRead(velm::kReaderOutputFd,
                                    [&](velm::excel::CellSink& sink) { importtest::ReadXlsxByReference(path, sink); });
    } catch (...) {
        return 1;
    }
    return 0;
}
