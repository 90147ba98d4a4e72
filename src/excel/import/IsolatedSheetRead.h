#pragma once
// Workbooks are parsed in the reader program (platform/ReaderProcess.h), never in this process:
// a damaged or hostile workbook can make a parser library abort, read past its buffer or grow
// without end, and that must cost the user an error message, not the program. The reader hands
// the cells back as compact records through a pipe; this process replays them into the sink as
// they come, so rows still flow on while the file is read.
#include "WorkbookReader.h"
#include "platform/ReaderProcess.h"
#include <QString>
#include <atomic>
#include <climits>
#include <cstdint>
#include <exception>
#include <functional>
#include <string>
#include <string_view>
#include <cstring>

namespace velm::excel {

class CellSink;

// The reads themselves, in this very process: only for the reader program.
void ReadXlsxInProcess(const QString& path, CellSink& sink);
void ReadXlsInProcess(const QString& path, CellSink& sink);

// The reader's message for a file it cannot read through; `reason` is a few words in English.
WorkbookError XlsxDamaged(const QString& path, const QString& reason);
// The message for a sheet the program does not read on (SheetRefused's text as `reason`):
// "Файл … не прочитан: …".
WorkbookError SheetRefusedError(const QString& path, const QString& reason);

// The reader program's side: runs `read` into a sink that sends every call through `fd`, then
// the end of the sheet, or the message of the WorkbookError it threw. Any other exception goes on.
void ServeSheetRead(int fd, const std::function<void(CellSink&)>& read);

// The reader program's entry for the workbook kinds ("xlsx", "xls"; "ods" sends no cells but only
// checks the repeat counts, CheckOdsRepeats): serves the read of `path` through `fd` and returns
// the exit status; -1 for a kind that is not a workbook's.
int ServeWorkbookKind(const std::string& kind, const QString& path, int fd);

// This process's side: starts `program` for the read of `kind` (the name ServeWorkbookKind
// takes) and replays what it sends into `sink`. Throws WorkbookError naming the file for a file
// that is missing, that the reader refuses, or that stops the reader in any way, and for a record
// longer than SheetData::kMaxCellTextBytes or a sink that refuses the sheet (SheetRefused). A
// raised `cancel` stops the reader at once (WorkbookError too). Any exception of the sink that is
// not a std::exception goes on as it is, the reader stopped: a sink that has read enough ends so.
void ReadSheetIsolated(const std::string& program, const std::string& kind, const QString& path, CellSink& sink,
                       const std::atomic<bool>* cancel = nullptr);

// The read above in its parts, for a read whose records are replayed on another thread than the
// one that waits for the reader (SheetStream):
// Starts `program` for the read of `kind` and hands its bytes to `take` as they arrive; how the
// reader ended. Throws what RunReaderProcess and `take` throw, and WorkbookError for a missing file.
ChildEnd RunSheetReader(const std::string& program, const std::string& kind, const QString& path,
                        const std::function<void(const char* data, std::size_t size)>& take,
                        const std::atomic<bool>* cancel);
// Throws `error`, thrown by the run of the reader or by the replay of its records, as the
// WorkbookError naming the file that ReadSheetIsolated throws for it.
[[noreturn]] void ThrowSheetReadError(const std::string& program, const QString& path, std::exception_ptr error);
// Throws the WorkbookError naming the file for a reader that did not send the whole sheet
// (its own message, a cancel, a reader stopped, a sheet cut short).
class RecordReplay;
void CheckSheetReadEnd(const QString& path, const RecordReplay& replay, const ChildEnd& end,
                       const std::atomic<bool>* cancel);

// This process's side of the records: replays each whole record into the sink as the bytes
// arrive. A record cut off at the end of what arrived waits for the rest of its bytes (only its
// own bytes are kept). A cell of a row at or past the row limit stops the replay before it
// (atLimit()) until the limit is raised, so that the rows before it are known whole.
class RecordReplay {
public:
    explicit RecordReplay(CellSink& sink);
    // Replays what it can of `bytes` and moves them past it: to their end, unless a cell past the
    // limit stopped the replay. Throws SheetRefused for a text longer than a cell's, and
    // std::runtime_error for a record of no kind or bytes after the end of the sheet.
    void take(std::string_view& bytes);
    void setRowLimit(int limit);
    bool atLimit() const { return atLimit_; }

    bool sawEnd() const { return sawEnd_; }
    bool sawError() const { return sawError_; }
    const QString& error() const { return error_; }
    bool finished() const { return sawEnd_ || sawError_; }

private:
    // Replays the whole records at the front of `bytes`; how many bytes they took.
    std::size_t replayWhole(std::string_view bytes);
    // Replays the record at `at` and moves past it; false when it has not fully arrived or is
    // a cell past the limit.
    bool replayOne(std::string_view bytes, std::size_t& at);
    // A text the program does not take is refused before it has arrived, not gathered whole.
    static void refuseLongerThanACell(std::uint32_t size);
    // Reads fields of a record from `bytes` at `at`, each false when not all of it is there yet.
    struct Reader {
        std::string_view bytes;
        std::size_t at;
        template <typename T>
        bool get(T& value) {
            if (bytes.size() - at < sizeof value) return false;
            std::memcpy(&value, bytes.data() + at, sizeof value);
            at += sizeof value;
            return true;
        }
        bool getBytes(std::string_view& out);
        bool getText(QString& out);
    };

    CellSink& sink_;
    std::string carry_;  // the first bytes of a record cut off
    int rowLimit_ = INT_MAX;
    bool atLimit_ = false;
    bool sawEnd_ = false;
    bool sawError_ = false;
    QString error_;
};

// The part of the first sheet asked for, read by the reader program of `kind` ("xlsx", "xls").
SheetData ReadSheetPart(const std::string& kind, const QString& path, const std::atomic<bool>* cancel, SheetPart part);

// Refuses an .ods whose repeat counts make more cells than the program takes (CheckOdsRepeats, in
// the reader program); nothing for one it may convert.
void CheckOdsIsolated(const QString& path, const std::atomic<bool>* cancel);

// How long the reader may keep this process waiting before it is stopped and the file counted
// as damaged.
constexpr int kSheetReaderTimeLimitSeconds = 600;

}  // namespace velm::excel
