#pragma once
// A look at an .xls before its parser reads it. The parser (freexl) follows the lengths of the
// shared-string table without checking them against the record they stand in, and goes on past
// a broken chain of sectors, reading far past its buffers; such a file is refused here instead.
#include <QByteArray>
#include <QString>

namespace velm::excel {

// Why the workbook in `file` (the whole .xls) cannot be read safely: its sectors cannot be
// followed, or a length in its shared-string table reaches past what the parser can follow. An
// empty text otherwise; a file that is not a compound file, or keeps its workbook in the mini
// stream, is left to the parser, which refuses what it cannot read.
QString XlsStringTableDamage(const QByteArray& file);

}  // namespace velm::excel
