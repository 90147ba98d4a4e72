#pragma once
// The first sheet of an .xlsx as liborcus reads it, in this process: what the import's own reader
// must give cell by cell.
#include <QString>

namespace velm::excel {
class CellSink;
}

namespace importtest {

// Throws velm::excel::WorkbookError as the import's reader did.
void ReadXlsxByReference(const QString& path, velm::excel::CellSink& sink);

}  // namespace importtest
