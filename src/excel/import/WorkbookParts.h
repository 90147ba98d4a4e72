#pragma once
// Where a workbook keeps the parts the import reads, from its list of sheets and its relationships.
#include <QString>
#include <optional>
#include <string_view>

namespace velm::excel {

// The name of the first worksheet's part in the archive ("xl/worksheets/sheet1.xml" as a rule),
// from the workbook's own list of sheets and its relationships.
QString FirstSheetPart(std::string_view workbookXml, std::string_view workbookRels);

// The workbook's table of shared strings as its relationships name it ("xl/sharedStrings.xml" as a
// rule); nothing for a workbook without one.
std::optional<QString> SharedStringsPart(std::string_view workbookRels);

}  // namespace velm::excel
