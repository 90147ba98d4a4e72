#pragma once
// Where a workbook keeps the parts the import reads, from the package's relationships and the
// workbook's list of sheets. A relationship's target is resolved as the packaging rules say:
// relative to the folder of the part whose relationships name it, from the package's root when it
// begins with "/", with "." and ".." taken out.
#include <QString>
#include <optional>
#include <string_view>

namespace velm::excel {

// The workbook part as the package's own relationships (_rels/.rels) name it ("xl/workbook.xml"
// as a rule, and when they name none).
QString WorkbookPart(std::string_view packageRels);

// The relationships part of a part: "xl/workbook.xml" -> "xl/_rels/workbook.xml.rels".
QString RelationshipsPartOf(const QString& part);

// The part a relationship of `source` names by `target`; nothing for a target that leaves the
// package or names no part.
std::optional<QString> ResolvePartTarget(const QString& source, std::string_view target);

// The name of the first worksheet's part in the archive ("xl/worksheets/sheet1.xml" as a rule),
// from the workbook's own list of sheets and its relationships.
QString FirstSheetPart(std::string_view workbookXml, std::string_view workbookRels,
                       const QString& workbookPart = QStringLiteral("xl/workbook.xml"));

// The workbook's table of shared strings as its relationships name it ("xl/sharedStrings.xml" as a
// rule); nothing for a workbook without one.
std::optional<QString> SharedStringsPart(std::string_view workbookRels,
                                         const QString& workbookPart = QStringLiteral("xl/workbook.xml"));

// The workbook's styles ("xl/styles.xml" as a rule); nothing for a workbook without them.
std::optional<QString> StylesPart(std::string_view workbookRels, const QString& workbookPart = QStringLiteral("xl/workbook.xml"));

}  // namespace velm::excel
