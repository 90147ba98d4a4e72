#pragma once
// An OpenDocument spreadsheet may say that a row, or a cell, comes again so many times: 815 bytes
// can name 1,048,576 × 16,384 cells, which the office suite then converts for as long as it is
// let. The counts are read from the workbook's content first, streamed, and a workbook whose
// repeats give more cells with something in them than the program keeps of one sheet is refused
// before any conversion.
#include <QString>
#include <cstdint>
#include <optional>

namespace velm::excel {

// The cells that hold something (a value or a text) over all the tables of an .ods's content,
// each repeat counted as the office suite reads it. The content is that of the archive, or the file
// itself when it is none (the flat form); in UTF-8 or UTF-16, with or without a document type.
// Throws WorkbookError for one whose count passes SheetData::kMaxCells ("Файл … не прочитан: …").
// Nothing for a file whose content cannot be read so (no content, not well-formed, an entity of
// its own): the office suite, which knows more forms, has the last word on it, within the bounds
// of its conversion (ConvertWithOffice).
// Parses outside data: for the reader program (ServeWorkbookKind "ods").
// With `written`, the same read hands the number cells of the first table whose figure
// (office:value) the office suite's conversion would not carry as written to it, as texts at
// their rows and columns (0-based): the suite writes at most 15 significant digits, a denormal
// as "5E-324" and a figure past the double (1e309) as 0. The reader of the converted sheet puts
// them back where it finds a number (ReadWorkbook), so a figure of an .ods reaches the loaders as
// it is written, as one of an .xlsx does (PutNumberCell).
class CellSink;
std::optional<std::uint64_t> CheckOdsRepeats(const QString& path, CellSink* written = nullptr);

}  // namespace velm::excel
