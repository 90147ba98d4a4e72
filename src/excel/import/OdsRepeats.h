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
std::optional<std::uint64_t> CheckOdsRepeats(const QString& path);

}  // namespace velm::excel
