// A reader program that misbehaves on purpose, started by the tests in place of velm-reader:
//   test_faulty_reader <parent id> <way> <file>
// Each way sends the first cells (FaultyReaderCells.h) and then ends as a broken parser would,
// or does what the bounds of a reader must stop.
#include "FaultyReaderCells.h"
#include "excel/import/IsolatedSheetRead.h"
#include "platform/ReaderProcess.h"
#include <QFile>
#include <csignal>
#include <cstdlib>
#include <new>
#include <string>
#include <unistd.h>

using namespace velm;
using namespace velm::excel;

namespace {

void misbehave(const std::string& way, const QString& path, CellSink& s) {
    if (way == "many") return importtest::SendManyCells(s);
    importtest::SendFirstCells(s);
    if (way == "abort") std::abort();
    if (way == "segv") {
        // A sanitizer build catches the signal and exits with a status of its own; the parent is to
        // be shown a reader killed by the signal, as in the program built for users.
        std::signal(SIGSEGV, SIG_DFL);
        ::raise(SIGSEGV);
    }
    if (way == "kill9") ::raise(SIGKILL);
    if (way == "exit3") ::_exit(3);
    if (way == "bad_alloc") throw std::bad_alloc();
    if (way == "message") throw XlsxDamaged(path, QStringLiteral("malformed_xml_error: «кавычки»"));
    if (way == "hog") {
        // Four gigabytes at once, as a parser sizing a buffer by a declared size would ask.
        static void* volatile block = std::malloc(std::size_t(4) << 30);
        s.setText(2, 0, block ? QStringLiteral("granted") : QStringLiteral("refused"));
    }
}

// Starts another faulty reader that sends its process id and then waits for ever, passes that id
// on and dies at once, leaving its own reader behind.
[[noreturn]] void orphanAReader(const char* self) {
    RunReaderProcess(self, {"wait", "-"},
                     [](const char* data, std::size_t size) {
                         WriteAll(kReaderOutputFd, data, size);
                         ::_exit(0);
                     },
                     60);
    ::_exit(4);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 4 || !EnterReaderBounds(argv[1])) return 2;
    const std::string way = argv[2];
    if (way == "orphan") orphanAReader(argv[0]);
    if (way == "wait") {
        const std::string id = std::to_string(::getpid());
        WriteAll(kReaderOutputFd, id.data(), id.size());
        for (;;) ::pause();
    }
    // Records the program does not know, written as they are: a kind byte no record has, and a
    // second end ('E') after the first.
    if (way == "unknown_record") return WriteAll(kReaderOutputFd, "?", 1) ? 0 : 1;
    if (way == "after_end") return WriteAll(kReaderOutputFd, "EE", 2) ? 0 : 1;
    try {
        ServeSheetRead(kReaderOutputFd, [&](CellSink& s) { misbehave(way, QFile::decodeName(argv[3]), s); });
    } catch (...) {
        return 1;  // as velm-reader ends on an exception that is not the reader's
    }
    return 0;
}
