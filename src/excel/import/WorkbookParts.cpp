#include "WorkbookParts.h"
#include "XmlTags.h"
#include <optional>
#include <string>

namespace velm::excel {

namespace {

// The part named by the first relationship of the workbook that `wanted` takes, as a path in the
// archive; nothing when there is none or it names no part.
template <typename Wanted>
std::optional<QString> relationshipTarget(std::string_view workbookRels, Wanted wanted) {
    for (std::size_t at = workbookRels.find('<'); at < workbookRels.size(); at = workbookRels.find('<', at)) {
        const XmlTag tag = NextXmlTag(workbookRels, at);
        if (tag.name != "Relationship" || !wanted(tag.attributes)) continue;
        std::string target;
        AppendXmlDecoded(target, XmlTagAttribute(tag.attributes, "Target").value_or(std::string_view()));
        if (target.empty()) return std::nullopt;
        if (target[0] == '/') return QString::fromUtf8(target.substr(1));
        return QStringLiteral("xl/") + QString::fromUtf8(target);
    }
    return std::nullopt;
}

}  // namespace

QString FirstSheetPart(std::string_view workbookXml, std::string_view workbookRels) {
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    std::optional<std::string_view> id;
    for (std::size_t at = workbookXml.find('<'); at < workbookXml.size() && !id; at = workbookXml.find('<', at)) {
        const XmlTag tag = NextXmlTag(workbookXml, at);
        if (tag.name == "sheet" && !tag.closing) id = XmlTagAttribute(tag.attributes, "id");
    }
    if (!id) return fallback;
    return relationshipTarget(workbookRels, [&](std::string_view a) { return XmlTagAttribute(a, "Id") == id; })
        .value_or(fallback);
}

std::optional<QString> SharedStringsPart(std::string_view workbookRels) {
    return relationshipTarget(workbookRels, [](std::string_view a) {
        const auto type = XmlTagAttribute(a, "Type");
        return type && type->ends_with("/sharedStrings");
    });
}

}  // namespace velm::excel
