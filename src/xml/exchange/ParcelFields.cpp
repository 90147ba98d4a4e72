#include "xml/exchange/ParcelFields.h"

#include "xml/exchange/LandClassifiers.h"

#include <QDate>
#include <QLocale>

#include <cmath>
#include <cstdio>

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

// One plot being read: its element, its label and where its lines go.
struct PlotReading {
    IXMLNode& parcel;
    const QString& label;
    ParcelValues& values;
    QStringList& lines;

    void Line(const QString& text) { lines << QStringLiteral("Участок ") + label + text; }
    // Stores the text cut to the column's width; a cut is reported.
    void SetText(ParcelColumn column, const QString& text)
    {
        const int width = kColumns[column].width;
        if (width > 0 && text.size() > width) {
            Line(QStringLiteral(" -> текст поля %1 обрезан до %2 символов").arg(QLatin1String(kColumns[column].name)).arg(width));
            values.Set(column, text.left(width));
            return;
        }
        values.Set(column, text);
    }
    // Empty text stores NULL.
    void SetTextOrNull(ParcelColumn column, const QString& text)
    {
        if (text.isEmpty())
            values.SetNull(column);
        else
            SetText(column, text);
    }
};

QString TextOf(const std::shared_ptr<IXMLNode>& node) { return node ? node->Text() : QString(); }

QString ChildText(IXMLNode& node, const char* name) { return TextOf(FindChildByName(node, QLatin1String(name))); }

// The attribute's text; absent gives a null string, present but empty a non-null empty one.
QString Attribute(IXMLNode& node, const char* name)
{
    const QVariant v = node.Attributes(QLatin1String(name));
    if (v.isNull())
        return {};
    const QString text = v.toString();
    return text.isNull() ? QStringLiteral("") : text;
}

// Three integers separated by '-' (blanks and a sign allowed before each); text after the
// third number is ignored.
std::optional<std::array<int, 3>> ReadDateParts(const QString& text)
{
    std::array<int, 3> p{};
    const QByteArray bytes = text.toUtf8();
    if (std::sscanf(bytes.constData(), "%d-%d-%d", &p[0], &p[1], &p[2]) != 3)
        return std::nullopt;
    return p;
}

// The date of record: a readable, possible date is stored; an impossible one fails the plot.
bool ReadDate(PlotReading& r)
{
    const QString date = Attribute(r.parcel, "DateCreated");
    if (date.isEmpty())
        return true;
    const auto parts = ReadDateParts(date);
    if (!parts)
        return true;
    const QDate d((*parts)[0], (*parts)[1], (*parts)[2]);
    if (!d.isValid())
        return false;
    r.values.Set(colDateRecord, d);
    return true;
}

void ReadName(PlotReading& r)
{
    const QString text = ChildText(r.parcel, "Name").trimmed();
    r.SetText(colName, ParcelKindName(text));
}

// The land category: characters 4 to 6 of the category code. A text that is not a number there gets
// NULL; a number outside 1..8 is stored with a line.
void ReadCategory(PlotReading& r)
{
    const QString code = ChildText(r.parcel, "Category");
    bool ok = false;
    const int value = code.mid(3, 3).trimmed().toInt(&ok);
    if (!ok)
        r.values.SetNull(colCategory);
    else
        r.values.Set(colCategory, value);
    if (!ok || value < 1 || value > 8)
        r.Line(QStringLiteral(": неверный код категории земель"));
}

// The area in square metres; false when the plot is left out.
bool ReadArea(PlotReading& r)
{
    const auto area = FindChildByName(r.parcel, QStringLiteral("Area"));
    const auto number = area ? FindChildByName(*area, QStringLiteral("Area")) : nullptr;
    const auto unitNode = area ? FindChildByName(*area, QStringLiteral("Unit")) : nullptr;
    if (!number || !unitNode) {
        r.Line(QStringLiteral(" пропущен: не указана площадь"));
        return false;
    }
    const QString text = number->Text();
    const QString unit = unitNode->Text();
    const auto read = ReadListNumber(text);
    double value = 0;
    if (read)
        value = *read;
    else if (!text.trimmed().isEmpty())
        r.Line(QStringLiteral(" -> неверное значение площади (%1)").arg(text));
    if (const auto factor = AreaUnitFactor(unit))
        value *= *factor;
    else
        r.Line(QStringLiteral(" -> Неопределена единица измерения площади"));
    if (!(value > 0) || !std::isfinite(value)) {
        r.Line(QStringLiteral(" пропущен. Не указана площадь"));
        return false;
    }
    r.values.Set(colArea, value);
    return true;
}

void ReadLandUse(PlotReading& r)
{
    const auto use = FindChildByName(r.parcel, QStringLiteral("Utilization"));
    if (!use)
        return;
    QString code = Attribute(*use, "Utilization");
    if (code.isEmpty()) {
        r.values.SetNull(colRazrIsp);
    } else {
        code = code.trimmed();
        r.SetText(colUtilization, code);
        const QString name = ClassifierName(UtilizationClassifier(), code);
        r.SetText(colRazrIsp, name.isNull() ? code : name);
    }
    const QString byDoc = Attribute(*use, "ByDoc");
    const QString landUse = Attribute(*use, "LandUse");
    const QString landUseName = landUse.isEmpty() ? QString() : ClassifierName(LandUseClassifier(), landUse);
    if (!landUseName.isNull())
        r.SetText(colRazrIspDoc, landUseName);
    else if (byDoc.isNull())
        r.values.SetNull(colRazrIspDoc);
    else
        r.SetText(colRazrIspDoc, byDoc);
}

void ReadInnerNumbers(PlotReading& r)
{
    const auto inner = FindChildByName(r.parcel, QStringLiteral("InnerCadastralNumbers"));
    if (!inner)
        return;
    QStringList numbers;
    const auto children = inner->ChildNodes();
    for (int i = 0; i < children->Count(); ++i) {
        const QString t = children->Get(i)->Text().trimmed();
        if (!t.isEmpty())
            numbers << t;
    }
    if (numbers.isEmpty())
        r.values.SetNull(colInnerCadastralNos);
    else
        r.values.Set(colInnerCadastralNos, numbers.join(QStringLiteral("; ")));
}

// One part of the address text: Type + separator + Name (or Value), trimmed; empty when the
// element or one of its two attributes is missing.
QString AddressPart(IXMLNode& address, const char* element, const char* nameAttribute, bool blankOnly)
{
    const auto node = FindChildByName(address, QLatin1String(element));
    if (!node)
        return {};
    // Both attributes must be there; an empty one still counts.
    const QVariant typeValue = node->Attributes(QStringLiteral("Type"));
    const QVariant nameValue = node->Attributes(QLatin1String(nameAttribute));
    if (typeValue.isNull() || nameValue.isNull())
        return {};
    const QString type = typeValue.toString();
    const QString name = nameValue.toString();
    const QString separator = blankOnly || type.contains(QLatin1Char('-')) ? QStringLiteral(" ") : QStringLiteral(". ");
    return (type + separator + name).trimmed();
}

QString AddressText(IXMLNode& address)
{
    struct Part {
        const char* element;
        const char* attribute;
        bool blankOnly;
    };
    static constexpr Part parts[] = {{"District", "Name", true}, {"City", "Name", false},    {"Locality", "Name", false},
                                     {"Street", "Name", false},  {"Level1", "Value", false}, {"Level2", "Value", false},
                                     {"Level3", "Value", false}};
    QString text;
    for (const Part& p : parts) {
        const QString part = AddressPart(address, p.element, p.attribute, p.blankOnly);
        if (!text.isEmpty() && !part.isEmpty())
            text += QStringLiteral(", ");
        text += part;
    }
    return text;
}

// The address code and texts; false when the plot fails.
bool ReadLocation(PlotReading& r, const ListLoadContext& context)
{
    const auto location = FindChildByName(r.parcel, QStringLiteral("Location"));
    if (!location) {
        r.Line(QStringLiteral(" -> Отсутствует элемент \"Location\""));
        return true;
    }
    const auto address = FindChildByName(*location, QStringLiteral("Address"));
    if (!address)
        return true;

    const QString given = ChildText(*address, "KLADR").trimmed().left(8);
    if (given.isEmpty()) {
        r.Line(QStringLiteral(" -> не указан код KLADR"));
    } else if (!given.startsWith(context.projectRegion) || context.projectRegion.isEmpty()) {
        r.Line(QStringLiteral(" -> код KLADR (%1) не относится к региону проекта (%2)").arg(given, context.projectRegion));
        return false;
    } else {
        QString code = given;
        const QString district = code.mid(2, 3);
        const QString city = code.mid(5, 3);
        if (district != QLatin1String("000") && city != QLatin1String("000"))
            code = code.left(2) + district + QStringLiteral("000");
        code += QStringLiteral("00000");
        r.values.Set(colKLADR, code);
        if (!context.kladrCodes.contains(code))
            r.Line(QStringLiteral(" -> неверный KLADR населенного пункта (") + given + QStringLiteral("00000)"));
    }

    const QString text = AddressText(*address);
    r.SetTextOrNull(colAddress, text);
    if (text.isEmpty())
        r.values.SetNull(colElaboration);
    else
        r.SetText(colElaboration, ChildText(*address, "Note"));
    r.SetTextOrNull(colOther, ChildText(*address, "Other"));
    return true;
}

void ReadCost(PlotReading& r)
{
    const auto cost = FindChildByName(r.parcel, QStringLiteral("CadastralCost"));
    if (!cost) {
        r.values.SetNull(colCurCost);
        r.Line(QStringLiteral(" -> Отсутствует элемент \"CadastralCost\""));
        return;
    }
    const QString text = Attribute(*cost, "Value");
    const QString unit = Attribute(*cost, "Unit");
    if (text.isNull() || unit.isNull()) {
        r.values.SetNull(colCurCost);
        r.Line(QStringLiteral(" -> не указаны значение или единица измерения стоимости участка"));
        return;
    }
    const auto value = ReadListNumber(text);
    if (!value) {
        r.values.SetNull(colCurCost);
        r.Line(QStringLiteral(" -> неверное значение стоимости участка (%1)").arg(text));
        return;
    }
    double amount = *value;
    if (const auto factor = CostUnitFactor(unit))
        amount *= *factor;
    else
        r.Line(QStringLiteral(" -> Неопределена единица измерения стоимости участка"));
    r.values.Set(colCurCost, amount);
}

}  // namespace

const char* ParcelColumnName(int column) { return kColumns[column].name; }
int ParcelColumnWidth(int column) { return kColumns[column].width; }

std::shared_ptr<IXMLNode> FindChildByName(IXMLNode& node, const QString& name)
{
    return node.ChildNodes()->FindNode(name);
}

std::optional<double> ReadListNumber(const QString& text)
{
    static const QLocale c = [] {
        QLocale l = QLocale::c();
        l.setNumberOptions(QLocale::RejectGroupSeparator);
        return l;
    }();
    bool ok = false;
    const double value = c.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

std::optional<double> AreaUnitFactor(const QString& code)
{
    static const std::pair<const char*, double> units[] = {{"055", 1},   {"050", 1e-6}, {"051", 1e-4}, {"053", 1e-2},
                                                           {"058", 1e3}, {"059", 1e4},  {"061", 1e6}};
    for (const auto& [unit, factor] : units)
        if (code == QLatin1String(unit))
            return factor;
    return std::nullopt;
}

std::optional<double> CostUnitFactor(const QString& code)
{
    static const std::pair<const char*, double> units[] = {{"383", 1}, {"384", 1e3}, {"385", 1e6}, {"386", 1e9}};
    for (const auto& [unit, factor] : units)
        if (code == QLatin1String(unit))
            return factor;
    return std::nullopt;
}

ParcelOutcome ReadParcelFields(IXMLNode& parcel, const QString& label, const ListLoadContext& context,
                               ParcelValues& values, QStringList& lines)
{
    PlotReading r{parcel, label, values, lines};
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
