// The Jet reader program: copies tables of one Jet file for the program, which starts it afresh
// for every file (platform/ReaderProcess.h) and takes the copy from descriptor kReaderOutputFd.
// Whatever a damaged file does to the Jet library here ends this process only.
//
//   velm-jet-reader <parent id> jet <file> <table>...
#include "platform/ReaderProcess.h"
#include "platform/jet/IsolatedJetCopy.h"
#include <QFile>
#include <QStringList>
#include <cstring>

int main(int argc, char** argv) {
    if (argc < 4 || !velm::EnterReaderBounds(argv[1]) || std::strcmp(argv[2], "jet") != 0) return 2;
    try {
        QStringList tables;
        for (int i = 4; i < argc; ++i) tables << QString::fromUtf8(argv[i]);
        return velm::jet::ServeJetCopy(QFile::decodeName(argv[3]), tables, velm::kReaderOutputFd);
    } catch (...) {
        return 1;
    }
}
