#pragma once
// One import run: read the first sheet of the workbook, then hand its rows to the loader of the
// import kind, on a database connection of the run's own.
#include "ImportJob.h"
#include "SheetData.h"
#include <atomic>

namespace velm::excel {

// Reads the workbook and loads it. Never throws: a workbook that cannot be read, or an error
// outside the checks of single rows, ends the run with the line "Загрузка прервана: ..." and
// the reason in `failure`; the rows stored before it stay.
ImportOutcome RunImport(const ImportJob& job, ImportObserver& observer, const std::atomic<bool>& cancel);

// The same over a sheet already in memory.
ImportOutcome RunImportOnSheet(const ImportJob& job, const SheetData& sheet, ImportObserver& observer,
                               const std::atomic<bool>& cancel);

// Whether a kind has a loader.
bool HasLoader(int kind);

// The protocol's last line for a file loaded to its end: "Сохранено строк: N, пропущено строк: M",
// and for the loads into plots how many plots were updated and how many added.
QString EndOfLoadLine(const ImportJob& job, const ImportOutcome& out);

}  // namespace velm::excel
