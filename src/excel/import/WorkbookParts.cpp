/*
 * Finds the workbook, first-sheet, shared-strings and styles parts of an xlsx package from its
 * relationship XML. relationshipTarget scans the tags of a relationships part in order, takes the
 * first Relationship the given test accepts that is not external, decodes its Target and passes it
 * to ResolvePartTarget. FirstSheetPart first takes the id of the first sheet tag in the workbook
 * XML and then looks for the relationship with that Id. The workbook and first-sheet lookups fall
 * back to the usual part names.
 */
#include "WorkbookParts.h"
#include "XmlTags.h"
#include <QStringList>
#include <optional>
#include <string>

namespace velm::excel {

namespace {

// The part named by the first relationship in `rels` that `wanted` takes, resolved against
// `source`; nothing when there is none or it names no part. Targets outside the package
// (TargetMode="External") are no parts.
template <typename Wanted>
std::optional<QString> relationshipTarget(const QString& source, std::string_view rels, Wanted wanted) {
    // Stops at the first accepted Relationship, even if its Target is empty or leaves the package.
    for (std::size_t at = rels.find('<'); at < rels.size(); at = rels.find('<', at)) {
        const XmlTag tag = NextXmlTag(rels, at);
        if (tag.name != "Relationship" || !wanted(tag.attributes)) continue;
        if (XmlTagAttribute(tag.attributes, "TargetMode") == std::string_view("External")) continue;
        std::string target;
        AppendXmlDecoded(target, XmlTagAttribute(tag.attributes, "Target").value_or(std::string_view()));
        return ResolvePartTarget(source, target);
    }
    return std::nullopt;
}

bool typeEndsWith(std::string_view attributes, std::string_view kind) {
    const auto type = XmlTagAttribute(attributes, "Type");
    return type && type->ends_with(kind);
}

}  // namespace

// Example: source "xl/workbook.xml" and target "worksheets/sheet1.xml" give
// "xl/worksheets/sheet1.xml"; the target "/xl/styles.xml" starts from the root and gives
// "xl/styles.xml".
std::optional<QString> ResolvePartTarget(const QString& source, std::string_view target) {
    if (target.empty()) return std::nullopt;
    const QString t = QString::fromUtf8(target.data(), qsizetype(target.size()));
    QStringList segments;
    if (!t.startsWith(QLatin1Char('/'))) {
        segments = source.split(QLatin1Char('/'), Qt::SkipEmptyParts);
        if (!segments.isEmpty()) segments.removeLast();  // the source's own name
    }
    for (const QString& s : t.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (s == QLatin1String(".")) continue;
        // A ".." that would climb above the package root makes the target no part: from
        // "xl/workbook.xml", "../x" gives "x", but "../../x" gives nothing.
        if (s == QLatin1String("..")) {
            if (segments.isEmpty()) return std::nullopt;
            segments.removeLast();
            continue;
        }
        segments << s;
    }
    // A target naming a folder, ending in "/", or resolving to nothing is no part.
    if (segments.isEmpty() || t.endsWith(QLatin1Char('/'))) return std::nullopt;
    return segments.join(QLatin1Char('/'));
}

// A part with no slash gets its relationships at the root: "x.xml" gives "_rels/x.xml.rels".
QString RelationshipsPartOf(const QString& part) {
    const qsizetype slash = part.lastIndexOf(QLatin1Char('/'));
    return part.left(slash + 1) + QStringLiteral("_rels/") + part.mid(slash + 1) + QStringLiteral(".rels");
}

// The package relationships are resolved from the root, so the source is empty.
QString WorkbookPart(std::string_view packageRels) {
    return relationshipTarget(QString(), packageRels, [](std::string_view a) { return typeEndsWith(a, "/officeDocument"); })
        .value_or(QStringLiteral("xl/workbook.xml"));
}

QString FirstSheetPart(std::string_view workbookXml, std::string_view workbookRels, const QString& workbookPart) {
    const QString fallback = QStringLiteral("xl/worksheets/sheet1.xml");
    std::optional<std::string_view> id;
    // Only the first opening sheet tag is used; the loop stops as soon as it yields an id.
    for (std::size_t at = workbookXml.find('<'); at < workbookXml.size() && !id; at = workbookXml.find('<', at)) {
        const XmlTag tag = NextXmlTag(workbookXml, at);
        if (tag.name == "sheet" && !tag.closing) id = XmlTagAttribute(tag.attributes, "id");
    }
    if (!id) return fallback;
    return relationshipTarget(workbookPart, workbookRels, [&](std::string_view a) { return XmlTagAttribute(a, "Id") == id; })
        .value_or(fallback);
}

std::optional<QString> SharedStringsPart(std::string_view workbookRels, const QString& workbookPart) {
    return relationshipTarget(workbookPart, workbookRels, [](std::string_view a) { return typeEndsWith(a, "/sharedStrings"); });
}

std::optional<QString> StylesPart(std::string_view workbookRels, const QString& workbookPart) {
    return relationshipTarget(workbookPart, workbookRels, [](std::string_view a) { return typeEndsWith(a, "/styles"); });
}

}  // namespace velm::excel
