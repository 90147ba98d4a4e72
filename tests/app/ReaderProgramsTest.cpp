// The reader programs are started afresh for every outside file, so whatever a reader loads
// before it reads a byte is paid at every import: each loads the libraries of its own files and
// none of the other's, and each refuses the other's kind of file.
#include "VelmTestPaths.h"
#include "platform/ReaderProcess.h"
#include <gtest/gtest.h>
#include <string>
#include <unistd.h>
#include <vector>

using namespace velm;

namespace {

const std::string kBin = VELM_BIN_DIR "/";

// The shared libraries `program` loads, as the dynamic loader lists them without running it.
std::string loadedLibraries(const std::string& program) {
    std::string listed;
    const ProgramEnd end = RunProgram("/usr/bin/env", {"LD_TRACE_LOADED_OBJECTS=1", program},
                                      [&](const char* data, std::size_t size) { listed.append(data, size); }, 60);
    EXPECT_TRUE(end.exited) << program;
    return listed;
}

}  // namespace

TEST(ReaderPrograms, EachLoadsTheLibrariesOfItsOwnFilesOnly) {
    struct Case {
        const char* reader;
        std::vector<std::string> loads, loadsNot;
    };
    const Case cases[] = {
        {kWorkbookReaderName,
         {"libfreexl.so", "liborcus-parser-", "libz.so"},
         {"libmdb.so", "libsqlite3.so", "liborcus-0.", "libboost_iostreams"}},
        {kJetReaderName, {"libmdb.so", "libsqlite3.so"}, {"libfreexl.so", "liborcus"}},
    };
    for (const Case& c : cases) {
        const std::string listed = loadedLibraries(kBin + c.reader);
        for (const std::string& library : c.loads)
            EXPECT_NE(listed.find(library), std::string::npos) << c.reader << " does not load " << library << ":\n" << listed;
        for (const std::string& library : c.loadsNot)
            EXPECT_EQ(listed.find(library), std::string::npos) << c.reader << " loads " << library << ":\n" << listed;
    }
}

TEST(ReaderPrograms, EachRefusesTheOtherKindOfFile) {
    struct Case {
        const char* reader;
        std::vector<std::string> arguments;
    };
    // A reader that took the file would send at least why it could not read it.
    const std::string file = VELM_BIN_DIR "/no-such-file";
    const Case cases[] = {
        {kWorkbookReaderName, {"jet", file, "KLADR"}},
        {kJetReaderName, {"xlsx", file}},
        {kJetReaderName, {"xls", file}},
    };
    for (const Case& c : cases) {
        std::string sent;
        const ChildEnd end = RunReaderProcess(
            kBin + c.reader, c.arguments, [&](const char* data, std::size_t size) { sent.append(data, size); }, 60);
        EXPECT_FALSE(end.clean) << c.reader << " " << c.arguments[0];
        EXPECT_TRUE(sent.empty()) << c.reader << " " << c.arguments[0];
    }
}
