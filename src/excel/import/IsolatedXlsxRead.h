#pragma once
// The .xlsx parser runs in a short-lived child process: a damaged or hostile workbook can make
// it abort or read past its buffer, and that must cost the user an error message, not the
// program. The child hands the cells back as compact records through a pipe; this process
// replays them into the sink as they come, so rows still flow on while the file is read.
// ReadXlsxInto (WorkbookReader.h) is that isolated read.
#include "WorkbookReader.h"

namespace velm::excel {

class CellSink;

// Reads in this very process: only for the reading child.
void ReadXlsxInProcess(const QString& path, CellSink& sink);

// The reader's message for a file it cannot read through; `reason` is a few words in English.
WorkbookError XlsxDamaged(const QString& path, const QString& reason);

// The isolated read with the child's own reading given: ReadXlsxInto is this with
// ReadXlsxInProcess. `readInChild` runs in the child only.
using XlsxChildRead = void (*)(const QString& path, CellSink& sink);
void ReadXlsxIsolated(const QString& path, CellSink& sink, XlsxChildRead readInChild);

// How long the reading child may keep this process waiting before it is stopped and the file
// counted as damaged.
constexpr int kXlsxReaderTimeLimitSeconds = 600;

}  // namespace velm::excel
