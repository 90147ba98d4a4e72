#pragma once
// Workbooks are parsed in the reader program (platform/ReaderProcess.h), never in this process:
// a damaged or hostile workbook can make a parser library abort, read past its buffer or grow
// without end, and that must cost the user an error message, not the program. The reader hands
// the cells back as compact records through a pipe; this process replays them into the sink as
// they come, so rows still flow on while the file is read.
#include "WorkbookReader.h"
#include <atomic>
#include <functional>
#include <string>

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

// The reader program's entry for the workbook kinds ("xlsx", "xls"; "ods" checks the repeat counts
// and sends only the number cells the conversion would not carry as written, CheckOdsRepeats): serves the read of `path` through `fd` and returns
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

// The part of the first sheet asked for, read by the reader program of `kind` ("xlsx", "xls").
SheetData ReadSheetPart(const std::string& kind, const QString& path, const std::atomic<bool>* cancel, SheetPart part);

// Refuses an .ods whose repeat counts make more cells than the program takes (CheckOdsRepeats, in
// the reader program); for one it may convert, the number cells of its first table that the
// conversion would not carry as written, each as the text it is written with.
SheetData CheckOdsIsolated(const QString& path, const std::atomic<bool>* cancel);

// How long the reader may keep this process waiting before it is stopped and the file counted
// as damaged.
constexpr int kSheetReaderTimeLimitSeconds = 600;

}  // namespace velm::excel
