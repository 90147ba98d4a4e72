#pragma once
// Reading the first worksheet of a workbook into memory: .xlsx directly, .xls through its
// own reader, .ods after converting it to .xlsx with the office suite in headless mode.
#include "SheetData.h"
#include <QString>
#include <atomic>
#include <cstddef>
#include <stdexcept>

namespace velm::excel {

// A workbook that cannot be read; the message is meant for the user.
class WorkbookError : public std::runtime_error {
public:
    explicit WorkbookError(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

enum class WorkbookFormat { Xlsx, Xls, Ods, Unknown };

// The format by the file name's extension (case-insensitive).
WorkbookFormat FormatOfFile(const QString& path);

// True for a file a folder load takes: a workbook by its extension, not an office lock file
// ("~$name.xlsx", ".~lock.name.ods#").
bool IsWorkbookFileName(const QString& fileName);

// What of the first sheet a read keeps: its first `rows` rows and its first `columns` columns
// (all of them when 0). A read of the first rows stops the reader once it has them; the sheet
// then counts `rows` rows. With `countRest` the read goes on to the sheet's end instead, keeping
// nothing past the first rows but their number (SheetData::rowsInFile).
struct SheetPart {
    int rows = 0;
    int columns = 0;
    bool countRest = false;
    // Cells a number format shows as dates are kept as the dates they show ("dd.MM.yyyy"), not as
    // their day numbers (for the eye: the loaders take the numbers).
    bool shownDates = false;
    // For the eye as well: every text cut as a protocol line quotes it (CutForLine), and the cells
    // kept taking about `mostBytes` at most (0: no bound), the rows after the one that reached it
    // counted, not kept. A cell of a million characters, or a sheet 16,384 columns wide, then
    // costs what the screen shows of it.
    bool cutTexts = false;
    std::size_t mostBytes = 0;
};

// Reads the first sheet. Throws WorkbookError for a missing, unreadable, malformed or
// truncated file, naming the file, and for an .ods whose repeats of rows and cells make more cells
// than the program takes (checked before the office suite converts it). `cancel`, when given, stops the read (a WorkbookError) and an
// .ods conversion.
SheetData ReadWorkbook(const QString& path, const std::atomic<bool>* cancel = nullptr, SheetPart part = {});

// The single readers, for tests and benchmarks. Both parse in the reader program
// (IsolatedSheetRead.h): a file that crashes or exhausts the parser gives a WorkbookError.
SheetData ReadXlsxFile(const QString& path);
SheetData ReadXlsFile(const QString& path);
// Reads the first sheet of an .xlsx into `sink`, cell by cell in the file's order, parsed in the
// reader program as above; a raised `cancel` stops the reader at once.
class CellSink;
void ReadXlsxInto(const QString& path, CellSink& sink, const std::atomic<bool>* cancel = nullptr);
// Converts a workbook with the office suite into `outDir` (a fresh profile per call, so that
// conversions may run side by side); returns the path of the .xlsx written. The suite runs within
// the address space of a reader program (kReaderAddressSpaceBytes); a conversion that outlasts
// the time limit ends with "Файл … не преобразован за 5 минут." (the limit's own figure).
QString ConvertWithOffice(const QString& path, const QString& outDir, const QString& targetExtension,
                          const std::atomic<bool>* cancel = nullptr, int timeLimitSeconds = 300);
// The time the office suite is given to convert a file of `bytes` for the import: its start-up,
// which takes a slow machine most of a minute, and 6 s per 100 KB begun, at most five minutes. A file of a few hundred bytes whose repeats the check before the conversion does not
// see holds the window no longer.
int OfficeTimeLimitSeconds(qint64 bytes);
// A time limit as the messages name it: "90 с", "5 минут".
QString TimeLimitText(int seconds);

}  // namespace velm::excel
