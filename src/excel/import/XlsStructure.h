#pragma once
// A look at an .xls before its parser reads it. The parser (freexl) follows the lengths of the
// shared-string table without checking them against the record they stand in, and goes on past
// a broken chain of sectors or sizes its cells by a sheet size it does not check, reading far past
// its buffers; such a file is refused here instead.
#include <QByteArray>
#include <QString>
#include <optional>
#include <string>

namespace velm::excel {

// Why the workbook in `file` (the whole .xls) cannot be read safely: its sectors cannot be
// followed, a length in its shared-string table reaches past what the parser can follow, or a
// sheet is larger than the format holds (the parser's table of cells would overflow). An
// empty text otherwise; a file that is not a compound file is left to the parser, which refuses
// what it cannot read.
QString XlsStructureDamage(const QByteArray& file);

// The workbook stream of the .xls in `file` ("Workbook", or "Book" of an older workbook), from
// its sectors or from the mini stream; nothing when there is none or its sectors cannot be
// followed (XlsStructureDamage says why).
std::optional<std::string> XlsWorkbookStream(const QByteArray& file);

}  // namespace velm::excel
