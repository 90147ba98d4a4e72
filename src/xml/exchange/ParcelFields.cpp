#include "xml/exchange/ParcelFields.h"

#include "xml/exchange/LandClassifiers.h"

#include "core/kladr/KladrPlace.h"
#include "platform/TypedNumber.h"
#include "platform/ValueRanges.h"

#include <QDate>
#include <QLocale>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_map>

namespace velm::xml::exchange {

namespace {

struct ColumnInfo {
    const char* name;
    int width;
};

constexpr ColumnInfo kColumns[ParcelColumnCount] = {
    {"DateRecord", 0}, {"CadastralBlock", 40}, {"Name", 255},   {"Category", 0},      {"Area", 0},
    {"Utilization", 14}, {"RazrIsp", 255},    {"RazrIspDoc", 255}, {"InnerCadastralNos", 0}, {"KLADR", 20},
    {"Address", 255},    {"Elaboration", 255}, {"Other", 255},      {"CurCost", 0},
};

bool IsAsciiSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// The bounds of the text without ASCII blanks at both ends; false when a character outside
// ASCII starts or ends what is left (it may be a Unicode space: QString::trimmed decides).
bool AsciiTrimmedBounds(std::string_view text, size_t& begin, size_t& end)
{
    begin = 0;
    end = text.size();
    while (begin < end && IsAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && IsAsciiSpace(text[end - 1]))
        --end;
    return begin == end || !((text[begin] & 0x80) || (text[end - 1] & 0x80));
}

// The text without blanks at both ends, as QString::trimmed gives it.
QByteArray Trimmed(std::string_view text)
{
    size_t begin = 0, end = 0;
    if (!AsciiTrimmedBounds(text, begin, end))
        return QString::fromUtf8(text.data() + begin, qsizetype(end - begin)).trimmed().toUtf8();
    return QByteArray(text.data() + begin, qsizetype(end - begin));
}

// The UTF-8 names of a classifier by code; the first entry of a code counts.
class ClassifierIndex {
public:
    explicit ClassifierIndex(const std::vector<ClassifierEntry>& table)
    {
        for (const ClassifierEntry& e : table)
            m_names.emplace(e.code, QString::fromUtf16(e.name).toUtf8());
    }
    const QByteArray* Find(std::string_view code) const
    {
        const auto it = m_names.find(std::string(code));
        return it == m_names.end() ? nullptr : &it->second;
    }

private:
    std::unordered_map<std::string, QByteArray> m_names;
};

// One plot being read: its element, its columns and where its lines go.
struct PlotReading {
    ListElement parcel;
    ParcelRow& row;
    QStringList& lines;

    void Line(const QString& text) { lines << text; }
    void SetNull(ParcelColumn column) { row[column].kind = ColumnValue::Kind::Null; }
    void SetInteger(ParcelColumn column, qint64 value)
    {
        row[column].kind = ColumnValue::Kind::Integer;
        row[column].integer = value;
    }
    void SetReal(ParcelColumn column, double value)
    {
        row[column].kind = ColumnValue::Kind::Real;
        row[column].real = value;
    }
    void SetBytes(ParcelColumn column, QByteArray bytes)
    {
        row[column].kind = ColumnValue::Kind::Text;
        row[column].text = std::move(bytes);
    }
    // Stores the text cut to the column's width (in UTF-16 units, as the column counts); a cut
    // is reported.
    void SetText(ParcelColumn column, const QString& text)
    {
        const int width = kColumns[column].width;
        if (width > 0 && text.size() > width) {
            Line(QStringLiteral(" -> текст поля %1 обрезан до %2 символов").arg(QLatin1String(kColumns[column].name)).arg(width));
            SetBytes(column, text.left(width).toUtf8());
            return;
        }
        SetBytes(column, text.toUtf8());
    }
    // The same for UTF-8 bytes: a text of no more bytes than the width is never cut.
    void SetText(ParcelColumn column, std::string_view text)
    {
        const int width = kColumns[column].width;
        if (width > 0 && text.size() > size_t(width))
            SetText(column, QString::fromUtf8(text.data(), qsizetype(text.size())));
        else
            SetBytes(column, QByteArray(text.data(), qsizetype(text.size())));
    }
    void SetText(ParcelColumn column, const ListText& text) { SetText(column, text.view()); }
    // A text the program keeps (a classifier's name): shared, not copied, when it fits.
    void SetShared(ParcelColumn column, const QByteArray& text)
    {
        const int width = kColumns[column].width;
        if (width > 0 && text.size() > width)
            SetText(column, QString::fromUtf8(text));
        else
            SetBytes(column, text);
    }
    // Empty text stores NULL.
    void SetTextOrNull(ParcelColumn column, const ListText& text)
    {
        if (text.isEmpty())
            SetNull(column);
        else
            SetText(column, text.view());
    }
};

ListText ChildText(const ListElement& node, const char* name)
{
    const ListElement child = node.Child(name);
    return child ? child.ElementText() : ListText();
}

// The date of record: three integers separated by '-' (blanks and a sign allowed before each;
// text after the third number is ignored). A readable, possible date is stored; an impossible
// one fails the plot.
bool ReadDate(PlotReading& r)
{
    const ListText date = r.parcel.AttributeText("DateCreated");
    if (date.isEmpty())
        return true;
    int y = 0, m = 0, d = 0;
    if (std::sscanf(date.data(), "%d-%d-%d", &y, &m, &d) != 3)
        return true;
    const QDate day(y, m, d);
    if (!day.isValid())
        return false;
    if (y >= 1 && y <= 9999) {
        char text[16];
        const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02d", y, m, d);
        r.SetBytes(colDateRecord, QByteArray(text, n));
    } else {
        r.SetBytes(colDateRecord, day.toString(Qt::ISODate).toUtf8());
    }
    return true;
}

void ReadName(PlotReading& r)
{
    static const ClassifierIndex kinds(ParcelKindClassifier());
    const QByteArray code = Trimmed(ChildText(r.parcel, "Name").view());
    if (const QByteArray* name = kinds.Find(std::string_view(code.constData(), size_t(code.size()))))
        r.SetShared(colName, *name);
    else
        r.SetText(colName, std::string_view(code.constData(), size_t(code.size())));
}

// The land category: characters 4 to 6 of the category code. A text that is not a number there gets
// NULL; a number outside 1..8 is stored with a line.
void ReadCategory(PlotReading& r)
{
    const QString code = ChildText(r.parcel, "Category").toString();
    bool ok = false;
    const int value = code.mid(3, 3).trimmed().toInt(&ok);
    if (!ok)
        r.SetNull(colCategory);
    else
        r.SetInteger(colCategory, value);
    if (!ok || value < 1 || value > 8)
        r.Line(QStringLiteral(": неверный код категории земель"));
}

// The area in square metres; false when the plot is left out.
bool ReadArea(PlotReading& r)
{
    const ListElement area = r.parcel.Child("Area");
    const ListElement number = area.Child("Area");
    const ListElement unitNode = area.Child("Unit");
    if (!number || !unitNode) {
        r.Line(QStringLiteral(" пропущен: не указана площадь"));
        return false;
    }
    const ListText text = number.ElementText();
    const ListText unit = unitNode.ElementText();
    const QString written = text.toString().trimmed();
    if (written.isEmpty()) {
        r.Line(QStringLiteral(" пропущен. Не указана площадь"));
        return false;
    }
    // A text that is no number, or past any number, is a wrong area, not a missing one.
    const auto read = ReadListNumber(text.view());
    if (!read) {
        if (ListNumberHasMoreDigitsThanKept(text.view()))
            r.Line(QStringLiteral(" пропущен: неверная площадь: %1").arg(velm::MoreDigitsThanKeptReason(written)));
        else
            r.Line(QStringLiteral(" пропущен: неверная площадь \"%1\"").arg(written));
        return false;
    }
    double value = *read;
    const auto factor = AreaUnitFactor(unit.view());
    if (factor)
        value *= *factor;
    else
        r.Line(QStringLiteral(" -> Неопределена единица измерения площади"));
    if (value == 0) {
        r.Line(QStringLiteral(" пропущен. Не указана площадь"));
        return false;
    }
    static const velm::ValueRange& range = *velm::ColumnRange(QStringLiteral("Parcels"), QStringLiteral("Area"));
    if (const QString why = velm::FigureRefusal(range, written, value); !why.isEmpty()) {
        const QString inSquareMetres = factor && *factor != 1 && std::isfinite(value)
                                           ? QStringLiteral(" (%1 м2)").arg(velm::ShownFigure(value))
                                           : QString();
        r.Line(QStringLiteral(" пропущен: неверная площадь%1: %2").arg(inSquareMetres, why));
        return false;
    }
    r.SetReal(colArea, value);
    return true;
}

void ReadLandUse(PlotReading& r)
{
    static const ClassifierIndex utilizations(UtilizationClassifier());
    static const ClassifierIndex landUses(LandUseClassifier());
    const ListElement use = r.parcel.Child("Utilization");
    if (!use)
        return;
    const ListText code = use.AttributeText("Utilization");
    if (code.isEmpty()) {
        r.SetNull(colRazrIsp);
    } else {
        const QByteArray trimmed = Trimmed(code.view());
        r.SetShared(colUtilization, trimmed);
        const QByteArray* name = utilizations.Find(std::string_view(trimmed.constData(), size_t(trimmed.size())));
        r.SetShared(colRazrIsp, name ? *name : trimmed);
    }
    const ListText byDoc = use.AttributeText("ByDoc");
    const ListText landUse = use.AttributeText("LandUse");
    const QByteArray* landUseName = landUse.isEmpty() ? nullptr : landUses.Find(landUse.view());
    if (landUseName)
        r.SetShared(colRazrIspDoc, *landUseName);
    else if (byDoc.isNull())
        r.SetNull(colRazrIspDoc);
    else
        r.SetText(colRazrIspDoc, byDoc);
}

void ReadInnerNumbers(PlotReading& r)
{
    const ListElement inner = r.parcel.Child("InnerCadastralNumbers");
    if (!inner)
        return;
    QStringList numbers;
    for (ListElement child = inner.FirstChild(); child; child = child.NextSibling()) {
        const QString t = child.Text().trimmed();
        if (!t.isEmpty())
            numbers << t;
    }
    if (numbers.isEmpty())
        r.SetNull(colInnerCadastralNos);
    else
        r.SetBytes(colInnerCadastralNos, numbers.join(QStringLiteral("; ")).toUtf8());
}

// One part of the address text, appended in UTF-8 (after ", " when the text already holds a
// part): Type + separator + Name (or Value), trimmed; nothing when the element or one of its
// two attributes is missing, or when the part is blank.
void AppendAddressPart(QByteArray& text, const ListElement& address, const char* element, const char* nameAttribute,
                       bool blankOnly)
{
    const ListElement node = address.Child(element);
    if (!node)
        return;
    // Both attributes must be there; an empty one still counts.
    const ListText type = node.AttributeText("Type");
    const ListText name = node.AttributeText(nameAttribute);
    if (type.isNull() || name.isNull())
        return;
    const bool blank = blankOnly || type.view().find('-') != std::string_view::npos;
    const qsizetype before = text.size();
    if (before > 0)
        text += ", ";
    const qsizetype start = text.size();
    text.append(type.data(), type.size()).append(blank ? " " : ". ").append(name.data(), name.size());
    const std::string_view part(text.constData() + start, size_t(text.size() - start));
    size_t begin = 0, end = 0;
    if (!AsciiTrimmedBounds(part, begin, end)) {
        const QByteArray trimmed = Trimmed(part);
        text.truncate(trimmed.isEmpty() ? before : start);
        text += trimmed;
    } else if (begin == end) {
        text.truncate(before);
    } else {
        if (begin > 0)
            std::memmove(text.data() + start, text.constData() + start + qsizetype(begin), end - begin);
        text.truncate(start + qsizetype(end - begin));
    }
}

QByteArray AddressText(const ListElement& address)
{
    struct Part {
        const char* element;
        const char* attribute;
        bool blankOnly;
    };
    static constexpr Part parts[] = {{"District", "Name", true}, {"City", "Name", false},    {"Locality", "Name", false},
                                     {"Street", "Name", false},  {"Level1", "Value", false}, {"Level2", "Value", false},
                                     {"Level3", "Value", false}};
    QByteArray text;
    text.reserve(256);
    for (const Part& p : parts)
        AppendAddressPart(text, address, p.element, p.attribute, p.blankOnly);
    return text;
}

// The address code and texts; false when the plot fails.
bool ReadLocation(PlotReading& r, const ListLoadContext& context)
{
    const ListElement location = r.parcel.Child("Location");
    if (!location) {
        r.Line(QStringLiteral(" -> Отсутствует элемент \"Location\""));
        return true;
    }
    const ListElement address = location.Child("Address");
    if (!address)
        return true;

    const QString given = ChildText(address, "KLADR").toString().trimmed().left(8);
    if (given.isEmpty()) {
        r.Line(QStringLiteral(" -> не указан код KLADR"));
    } else if (!given.startsWith(context.projectRegion) || context.projectRegion.isEmpty()) {
        r.Line(QStringLiteral(" -> код KLADR (%1) не относится к региону проекта (%2)").arg(given, context.projectRegion));
        return false;
    } else {
        const QString code = KladrPlaceCode(given);
        r.SetText(colKLADR, code);
        if (!context.kladrCodes.contains(code))
            r.Line(QStringLiteral(" -> неверный KLADR населенного пункта (") + given + QStringLiteral("00000)"));
    }

    const QByteArray text = AddressText(address);
    if (text.isEmpty()) {
        r.SetNull(colAddress);
        r.SetNull(colElaboration);
    } else {
        r.SetText(colAddress, std::string_view(text.constData(), size_t(text.size())));
        r.SetText(colElaboration, ChildText(address, "Note"));
    }
    r.SetTextOrNull(colOther, ChildText(address, "Other"));
    return true;
}

void ReadCost(PlotReading& r)
{
    const ListElement cost = r.parcel.Child("CadastralCost");
    if (!cost) {
        r.SetNull(colCurCost);
        r.Line(QStringLiteral(" -> Отсутствует элемент \"CadastralCost\""));
        return;
    }
    const ListText text = cost.AttributeText("Value");
    const ListText unit = cost.AttributeText("Unit");
    if (text.isNull() || unit.isNull()) {
        r.SetNull(colCurCost);
        r.Line(QStringLiteral(" -> не указаны значение или единица измерения стоимости участка"));
        return;
    }
    const auto value = ReadListNumber(text.view());
    if (!value) {
        r.SetNull(colCurCost);
        if (ListNumberHasMoreDigitsThanKept(text.view()))
            r.Line(QStringLiteral(" -> неверное значение стоимости участка: %1")
                       .arg(velm::MoreDigitsThanKeptReason(text.toString().trimmed())));
        else
            r.Line(QStringLiteral(" -> неверное значение стоимости участка (%1)").arg(text.toString()));
        return;
    }
    double amount = *value;
    if (const auto factor = CostUnitFactor(unit.view()))
        amount *= *factor;
    else
        r.Line(QStringLiteral(" -> Неопределена единица измерения стоимости участка"));
    // A value in thousands or more may pass any number once in roubles: none is stored, nor one
    // outside the range of a value.
    static const velm::ValueRange& range = *velm::ColumnRange(QStringLiteral("Parcels"), QStringLiteral("CurCost"));
    if (const QString why = velm::FigureRefusal(range, text.toString().trimmed(), amount); !why.isEmpty()) {
        r.SetNull(colCurCost);
        r.Line(QStringLiteral(" -> неверное значение стоимости участка: %1").arg(why));
        return;
    }
    r.SetReal(colCurCost, amount);
}

}  // namespace

const char* ParcelColumnName(int column) { return kColumns[column].name; }
int ParcelColumnWidth(int column) { return kColumns[column].width; }

std::optional<double> ReadListNumber(const QString& text)
{
    return ReadListNumber(std::string_view(text.trimmed().toUtf8()));
}

namespace {
std::string_view TrimmedListNumber(std::string_view text)
{
    size_t begin = 0, end = text.size();
    while (begin < end && IsAsciiSpace(text[begin]))
        ++begin;
    while (end > begin && IsAsciiSpace(text[end - 1]))
        --end;
    return text.substr(begin, end - begin);
}
}  // namespace

std::optional<double> ReadListNumber(std::string_view text)
{
    // A decimal with a point, as the lists write it, read as every figure that comes in is: no
    // partial read, no hexadecimal, nothing rounded to 0 or to infinity, nothing the double does
    // not hold as written.
    return ReadDecimal(TrimmedListNumber(text));
}

bool ListNumberHasMoreDigitsThanKept(std::string_view text)
{
    return MoreDigitsThanKept(TrimmedListNumber(text));
}

std::optional<double> AreaUnitFactor(std::string_view code)
{
    static const std::pair<std::string_view, double> units[] = {{"055", 1},   {"050", 1e-6}, {"051", 1e-4}, {"053", 1e-2},
                                                                {"058", 1e3}, {"059", 1e4},  {"061", 1e6}};
    for (const auto& [unit, factor] : units)
        if (code == unit)
            return factor;
    return std::nullopt;
}

std::optional<double> CostUnitFactor(std::string_view code)
{
    static const std::pair<std::string_view, double> units[] = {{"383", 1}, {"384", 1e3}, {"385", 1e6}, {"386", 1e9}};
    for (const auto& [unit, factor] : units)
        if (code == unit)
            return factor;
    return std::nullopt;
}

ParcelOutcome ReadParcelFields(const ListElement& parcel, const ListLoadContext& context, ParcelRow& row,
                               QStringList& lines)
{
    for (ColumnValue& v : row)
        v.kind = ColumnValue::Kind::Absent;
    PlotReading r{parcel, row, lines};
    if (!ReadDate(r))
        return ParcelOutcome::Fail;
    r.SetTextOrNull(colCadastralBlock, ChildText(parcel, "CadastralBlock"));
    ReadName(r);
    ReadCategory(r);
    if (!ReadArea(r))
        return ParcelOutcome::Skip;
    ReadLandUse(r);
    ReadInnerNumbers(r);
    if (!ReadLocation(r, context))
        return ParcelOutcome::Fail;
    ReadCost(r);
    return ParcelOutcome::Store;
}

}  // namespace velm::xml::exchange
