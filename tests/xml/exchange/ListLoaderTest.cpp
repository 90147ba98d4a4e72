// Loading lists for rating: the rows and protocol lines of a valid list in both encodings, the
// plot rules case by case, refused files that store nothing, and a cancelled load.

#include "xml/exchange/ListLoader.h"
#include "xml/exchange/XmlFileKind.h"

#include "ExchangeProject.h"
#include "LatinWords.h"
#include "XmlTestSupport.h"

#include <QDate>
#include <QStringEncoder>

#include "BadValues.h"
#include <gtest/gtest.h>

using namespace velm::xml::exchange;
using velm::xml::test::SchemaErrors;
using velm::xml::test::SchemaPath;
using velm::xml::test::WriteBytes;

namespace {

// Stands in for the loader's observer: it gathers each protocol line in order and can ask the load
// to stop after a set number of polls, which the cancel tests use.
class Recorder : public ListLoadObserver {
public:
    void ProtocolLine(const QString& line) override { lines << line; }
    void Progress(int loaded, qint64, qint64) override { last = loaded; }
    // cancelAfter = 5 answers false for polls 1 to 5 and true from the sixth; 0 answers true at
    // once; a negative value short-circuits, so it never cancels and polls stays 0.
    bool Cancelled() override { return cancelAfter >= 0 && ++polls > cancelAfter; }

    QStringList lines;
    int last = 0;
    int cancelAfter = -1;
    int polls = 0;
};

// Region 23 matches the lists' header, and the two address codes are what stored KLADR values are
// checked against: the valid list's 2300100200300 is expected back as the listed 2300100000000,
// while a code of region 77 refuses its plot.
ListLoadContext Context()
{
    return {QStringLiteral("23"), {QStringLiteral("2300000100000"), QStringLiteral("2300100000000")}};
}

// %1 takes the encoding named in the declaration; the header's region 23 agrees with Context, and
// its Quantity of 3 stays fixed whatever number of plots a test inserts.
const char* const kHead = R"(<?xml version="1.0" encoding="%1"?>
<ListForRating Version="04">
  <ListInfo DateForm="2026-11-01" GUID="0123abcd-0000-4000-8000-0123456789ab">
    <Region>23</Region>
    <ObjectsType><ObjectType>002001001000</ObjectType></ObjectsType>
    <Quantity>3</Quantity>
  </ListInfo>
  <Objects>
    <Parcels>
)";
const char* const kTail = R"(    </Parcels>
  </Objects>
</ListForRating>)";

// Three plots of a list that the official schema accepts.
const char* const kValidParcels = R"(
      <Parcel CadastralNumber="23:01:000345:6" DateCreated="2005-01-02">
        <CadastralBlock>23:01:0000345</CadastralBlock>
        <Name>01</Name>
        <ObjectType>002001001000</ObjectType>
        <InnerCadastralNumbers>
          <CadastralNumber>23:01:0000345:11</CadastralNumber>
          <CadastralNumber>23:01:0000345:12</CadastralNumber>
        </InnerCadastralNumbers>
        <Area><Area>15000</Area><Unit>055</Unit></Area>
        <Location><Address><KLADR>2300000100000</KLADR><Region>23</Region>
          <District Name="Ленинский" Type="р-н"/><City Name="Южный" Type="г"/><Street Name="Красная" Type="ул"/>
          <Note>у реки</Note></Address></Location>
        <Category>003002000000</Category>
        <Utilization Utilization="141001010000" ByDoc="для ведения ЛПХ" LandUse="214001001000"/>
        <CadastralCost Value="100500.00" Unit="383"/>
      </Parcel>
      <Parcel CadastralNumber="23:01:0000001:0002" DateCreated="2006-03-04">
        <CadastralBlock>23:01:0000001</CadastralBlock>
        <Name>02</Name>
        <ObjectType>002001001000</ObjectType>
        <Area><Area>600</Area><Unit>055</Unit></Area>
        <Location><Address><KLADR>2300100200300</KLADR><Region>23</Region></Address></Location>
        <Category>003002000000</Category>
        <Utilization Utilization="142001010000"/>
      </Parcel>
      <Parcel CadastralNumber="23:01:0000001:0003" DateCreated="2005-01-04">
        <CadastralBlock>23:01:0000001</CadastralBlock>
        <Name>05</Name>
        <ObjectType>002001001000</ObjectType>
        <Area><Area>0</Area><Unit>055</Unit></Area>
        <Location><Address><Region>23</Region></Address></Location>
        <Category>003002000000</Category>
        <Utilization Utilization="141001010000"/>
      </Parcel>
)";

// UTF-8 is encoded directly; any other name, such as windows-1251, goes through a QStringEncoder
// of that name, so the declared and the actual encoding agree.
QByteArray ListBytes(const QString& parcels, const char* encoding = "UTF-8")
{
    const QString text = QString::fromUtf8(kHead).arg(QLatin1String(encoding)) + parcels + QString::fromUtf8(kTail);
    if (QLatin1String(encoding) == QLatin1String("UTF-8"))
        return text.toUtf8();
    QStringEncoder encoder(encoding);
    return encoder.encode(text);
}

// Each load detects the kind from the written file, so every test also passes through detection;
// the name only chooses the file in the project folder.
ListLoadResult Load(ExchangeProject& project, const QByteArray& bytes, Recorder& recorder,
                    const QString& name = QStringLiteral("list.xml"))
{
    const QString path = project.file(name);
    WriteBytes(path, bytes);
    return LoadListFile(project.path(), path, DetectXmlKind(path), Context(), recorder);
}

}  // namespace

// A list saved in UTF-16, with or without a byte-order mark, is recognised and loads as the
// same list in UTF-8 does.
TEST(ListLoader, AListInUtf16LoadsAsInUtf8)
{
    struct Case {
        const char* what;
        QStringConverter::Encoding encoding;
        QByteArray mark;
    };
    const Case cases[] = {
        {"UTF-16LE with a byte-order mark", QStringConverter::Utf16LE, QByteArray("\xFF\xFE", 2)},
        {"UTF-16LE without one", QStringConverter::Utf16LE, {}},
        {"UTF-16BE with a byte-order mark", QStringConverter::Utf16BE, QByteArray("\xFE\xFF", 2)},
        {"UTF-16BE without one", QStringConverter::Utf16BE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ExchangeProject project;
        // All four cases declare UTF-16 in the header; only the byte order and the presence of a
        // mark differ, the mark being prepended by hand.
        const QString text = QString::fromUtf8(kHead).arg(QStringLiteral("UTF-16")) + QString::fromUtf8(kValidParcels)
                             + QString::fromUtf8(kTail);
        QStringEncoder encode(c.encoding);
        const QByteArray bytes = c.mark + QByteArray(encode(text));
        // Detection is checked on this file first; Load then writes the same bytes to the same
        // name and detects again.
        const QString path = project.file("utf16.xml");
        WriteBytes(path, bytes);
        EXPECT_EQ(DetectXmlKind(path), XmlKindList);
        Recorder recorder;
        const ListLoadResult result = Load(project, bytes, recorder, QStringLiteral("utf16.xml"));
        // Two of three plots load, as in UTF-8: the third has an area of 0 and is skipped.
        EXPECT_EQ(result.loaded, 2);
        EXPECT_EQ(result.parcels, 3);
        // value() with the index -1 of an empty list gives an empty string, so a protocol without
        // lines fails the check instead of reading out of range.
        EXPECT_EQ(recorder.lines.value(recorder.lines.size() - 1), QStringLiteral("Загружено 2 участка из 3"));
    }
}

TEST(ListLoader, ValidListLoadsTheSameRowsAndLinesInBothEncodings)
{
    for (const char* encoding : {"UTF-8", "windows-1251"}) {
        SCOPED_TRACE(encoding);
        ExchangeProject project;
        // A row for the list's second plot before the load: CadastralNo2 and CalcNo must survive
        // its update, while Address and CurCost are replaced by the list's empty values.
        project.addPlot({{"CadastralNo", "23:01:0000001:0002"}, {"CadastralNo2", "23:1:1:2"}, {"Address", "старый"},
                         {"CurCost", 5.0}, {"CalcNo", 2}});
        const QByteArray bytes = ListBytes(QString::fromUtf8(kValidParcels), encoding);
        WriteBytes(project.file("valid.xml"), bytes);
        // The bytes are first validated against the official schema, so everything checked below
        // is how a list that schema accepts is loaded.
        const QStringList errors = SchemaErrors(SchemaPath("ListForRating_v04/ListForRating_v04.xsd"), project.file("valid.xml"));
        ASSERT_TRUE(errors.isEmpty()) << errors.join('\n').toStdString();

        Recorder recorder;
        const ListLoadResult result = Load(project, bytes, recorder);
        EXPECT_EQ(result.loaded, 2);
        EXPECT_EQ(result.parcels, 3);
        // The plot without CadastralCost is still stored with a warning line, the plot with area 0
        // is skipped, and the last line counts 2 stored of 3 read.
        EXPECT_EQ(recorder.lines, (QStringList{"Участок 23:01:0000001:0002 -> Отсутствует элемент \"CadastralCost\"",
                                               "Участок 23:01:0000001:0003 пропущен. Не указана площадь",
                                               "Загружено 2 участка из 3"}));

        // New plots are stored under the normal number: 23:01:000345:6 becomes 23:01:0000345:0006,
        // the block padded to seven digits and the plot to four, while CadastralNo2 keeps the text
        // as written.
        const QString added = QStringLiteral("23:01:0000345:0006");
        EXPECT_EQ(project.value(added, "CadastralNo2").toString(), "23:01:000345:6");
        EXPECT_EQ(project.value(added, "DateRecord").toString(), "2005-01-02");
        EXPECT_EQ(project.value(added, "CadastralBlock").toString(), "23:01:0000345");
        // Codes are stored as classifier texts or numbers: Name 01 as its text, Category
        // 003002000000 as 2.
        EXPECT_EQ(project.value(added, "Name").toString(), "Землепользование");
        EXPECT_EQ(project.value(added, "Category").toInt(), 2);
        EXPECT_DOUBLE_EQ(project.value(added, "Area").toDouble(), 15000);
        EXPECT_EQ(project.value(added, "Utilization").toString(), "141001010000");
        EXPECT_EQ(project.value(added, "RazrIsp").toString(), "Для использования в качестве сельскохозяйственных угодий");
        // RazrIsp follows the Utilization code, while RazrIspDoc is expected from the LandUse code
        // 214001001000 rather than the ByDoc text; the cases below keep ByDoc only when LandUse is
        // outside the classifier, and NULL when neither is given.
        EXPECT_EQ(project.value(added, "RazrIspDoc").toString(), "Растениеводство");
        // Inner numbers are joined with "; " and kept as written, without the padding plot numbers
        // get.
        EXPECT_EQ(project.value(added, "InnerCadastralNos").toString(), "23:01:0000345:11; 23:01:0000345:12");
        EXPECT_EQ(project.value(added, "KLADR").toString(), "2300000100000");
        // The address joins District, City and Street as type and name in that order, separated by
        // ", ", with a period after г and ул but none after р-н; the Note goes to Elaboration
        // instead.
        EXPECT_EQ(project.value(added, "Address").toString(), "р-н Ленинский, г. Южный, ул. Красная");
        EXPECT_EQ(project.value(added, "Elaboration").toString(), "у реки");
        EXPECT_TRUE(project.value(added, "Other").isNull());
        EXPECT_DOUBLE_EQ(project.value(added, "CurCost").toDouble(), 100500);

        const QString updated = QStringLiteral("23:01:0000001:0002");
        EXPECT_EQ(project.value(updated, "CadastralNo2").toString(), "23:1:1:2");  // kept
        EXPECT_EQ(project.value(updated, "DateRecord").toString(), "2006-03-04");
        EXPECT_EQ(project.value(updated, "Name").toString(), "Единое землепользование");
        EXPECT_EQ(project.value(updated, "Category").toInt(), 2);
        EXPECT_EQ(project.value(updated, "Utilization").toString(), "142001010000");
        EXPECT_EQ(project.value(updated, "RazrIsp").toString(), "Для индивидуальной жилой застройки");
        // No ByDoc and no LandUse: RazrIspDoc is NULL.
        EXPECT_TRUE(project.value(updated, "RazrIspDoc").isNull());
        EXPECT_EQ(project.value(updated, "KLADR").toString(), "2300100000000");  // the city's district
        // The list's address has KLADR and Region only, so the old "старый" is overwritten with
        // NULL, as is the old cost of 5.
        EXPECT_TRUE(project.value(updated, "Address").isNull());
        EXPECT_TRUE(project.value(updated, "CurCost").isNull());
        EXPECT_EQ(project.value(updated, "CalcNo").toInt(), 2);
        // One row updated and one added; the skipped plot adds none.
        EXPECT_EQ(project.plotCount(), 2);
    }
}

namespace {

// One plot and what its load must give. The plot's children are the defaults below with the
// case's replacements (an empty text drops the child).
struct PlotCase {
    const char* name;
    QString number;  // the CadastralNumber attribute; null: none
    QMap<QString, QString> children;
    QStringList lines;  // besides the closing count line
    QVariantMap stored; // columns of the stored row (a null QVariant: NULL); empty: no row
    // Text placed inside the Parcel tag after the number, e.g. a DateCreated attribute.
    QString extraAttributes = {};
};

// QMap keeps keys sorted, so the digit prefixes set the children's order: 0Name first, then 1Area
// to 4CadastralCost, then 5Use and 6Inner. A case's entry with a default key replaces that child,
// a new key adds one, and an empty text writes nothing.
QString PlotXml(const PlotCase& c)
{
    QMap<QString, QString> children = {
        {"1Area", "<Area><Area>600</Area><Unit>055</Unit></Area>"},
        {"2Location", "<Location><Address><KLADR>2300000100000</KLADR><Region>23</Region></Address></Location>"},
        {"3Category", "<Category>003002000000</Category>"},
        {"4CadastralCost", "<CadastralCost Value=\"10\" Unit=\"383\"/>"},
    };
    for (auto it = c.children.begin(); it != c.children.end(); ++it)
        children[it.key()] = it.value();
    QString xml = QStringLiteral("<Parcel");
    // A null number leaves the attribute out, as in the "no number" case; an empty but non-null
    // one would write it empty.
    if (!c.number.isNull())
        xml += QStringLiteral(" CadastralNumber=\"%1\"").arg(c.number);
    xml += c.extraAttributes + QLatin1Char('>');
    for (const QString& child : children)
        xml += child;
    return xml + QStringLiteral("</Parcel>\n");
}

// Loads the case's plot and compares the protocol and the stored row.
void CheckPlotCase(const PlotCase& c);

// The normal form that kRaw is expected to be stored under: the district padded to two digits, the
// block to seven and the plot to four.
const QString kPlot = QStringLiteral("23:01:0000001:0001");
const QString kRaw = QStringLiteral("23:1:1:1");

}  // namespace

TEST(ListLoader, PlotRulesCaseByCase)
{
    // 300 characters, expected to be cut to the first 255.
    const QString longName(300, QChar(u'Я'));
    // Lines with !!! or пропущен expect no row; lines with -> report a field while the plot goes
    // on, unless a later !!! line refuses it, as for a KLADR of region 77. A date with dots is
    // stored as NULL without a line, while month 13 refuses the plot. Cost units scale to roubles:
    // 5e-1 in unit 384 is stored as 500, and 1e308 in unit 386 stops being a finite number and is
    // not stored.
    const PlotCase cases[] = {
        {"three parts", "23:1:345", {}, {"!!! Участок 23:1:345 пропущен: неверный кадастровый номер"}, {}},
        {"a sign in the number", "23:-1:345:6", {}, {"!!! Участок 23:-1:345:6 пропущен: неверный кадастровый номер"}, {}},
        {"no number", QString(), {}, {"!!! Участок  пропущен: неверный кадастровый номер"}, {}},
        {"a fifth part is ignored", "23:1:1:1:9", {}, {}, {{"CadastralNo", kPlot}, {"CadastralNo2", "23:1:1:1:9"}}},
        {"month 13", kRaw, {}, {"!!! Участок 23:1:1:1 пропущен: ошибка при добавлении участка"}, {}, " DateCreated=\"2005-13-01\""},
        {"a date with dots", kRaw, {}, {}, {{"DateRecord", QVariant()}}, " DateCreated=\"01.02.2005\""},
        {"category 9", kRaw, {{"3Category", "<Category>003009000000</Category>"}},
         {"Участок 23:1:1:1: неверный код категории земель"}, {{"Category", 9}}},
        {"category not a number", kRaw, {{"3Category", "<Category>0030x2000000</Category>"}},
         {"Участок 23:1:1:1: неверный код категории земель"}, {{"Category", QVariant()}}},
        {"area with a comma", kRaw, {{"1Area", "<Area><Area>1,5</Area><Unit>059</Unit></Area>"}},
         {"Участок 23:1:1:1 пропущен: неверная площадь \"1,5\""}, {}},
        {"unknown area unit", kRaw, {{"1Area", "<Area><Area>600</Area><Unit>056</Unit></Area>"}},
         {"Участок 23:1:1:1 -> Неопределена единица измерения площади"}, {{"Area", 600.0}}},
        {"no area unit", kRaw, {{"1Area", "<Area><Area>600</Area></Area>"}},
         {"Участок 23:1:1:1 пропущен: не указана площадь"}, {}},
        {"cost without unit", kRaw, {{"4CadastralCost", "<CadastralCost Value=\"10\"/>"}},
         {"Участок 23:1:1:1 -> не указаны значение или единица измерения стоимости участка"}, {{"CurCost", QVariant()}}},
        {"cost followed by text", kRaw, {{"4CadastralCost", "<CadastralCost Value=\"12.5руб\" Unit=\"383\"/>"}},
         {"Участок 23:1:1:1 -> неверное значение стоимости участка (12.5руб)"}, {{"CurCost", QVariant()}}},
        {"a cost past any number once in roubles", kRaw, {{"4CadastralCost", "<CadastralCost Value=\"1e308\" Unit=\"386\"/>"}},
         {"Участок 23:1:1:1 -> неверное значение стоимости участка: значение \"1e308\" не является конечным числом"},
         {{"CurCost", QVariant()}}},
        {"unknown cost unit", kRaw, {{"4CadastralCost", "<CadastralCost Value=\"12.5\" Unit=\"999\"/>"}},
         {"Участок 23:1:1:1 -> Неопределена единица измерения стоимости участка"}, {{"CurCost", 12.5}}},
        {"address code of another region", kRaw,
         {{"2Location", "<Location><Address><KLADR>7700000000000</KLADR><Region>77</Region></Address></Location>"}},
         {"Участок 23:1:1:1 -> код KLADR (77000000) не относится к региону проекта (23)",
          "!!! Участок 23:1:1:1 пропущен: ошибка при добавлении участка"},
         {}},
        {"empty address code", kRaw,
         {{"2Location", "<Location><Address><KLADR> </KLADR><Region>23</Region><City Name=\"Южный\" Type=\"г.\"/>"
                        "<Note>за рекой</Note></Address></Location>"}},
         {"Участок 23:1:1:1 -> не указан код KLADR"},
         {{"KLADR", QVariant()}, {"Address", "г.. Южный"}, {"Elaboration", "за рекой"}}},
        {"address code outside the tree", kRaw,
         {{"2Location", "<Location><Address><KLADR>23005000000</KLADR><Region>23</Region>"
                        "<Street Name=\"Мира\"/><Level1 Type=\"д\" Value=\"5\"/></Address></Location>"}},
         {"Участок 23:1:1:1 -> неверный KLADR населенного пункта (2300500000000)"},
         {{"KLADR", "2300500000000"}, {"Address", "д. 5"}}},
        {"no location", kRaw, {{"2Location", ""}}, {"Участок 23:1:1:1 -> Отсутствует элемент \"Location\""}, {{"KLADR", QVariant()}}},
        {"empty address text clears the note", kRaw,
         {{"2Location", "<Location><Address><KLADR>2300000100000</KLADR><Region>23</Region><Note>у реки</Note>"
                        "<Other>корпус 2</Other></Address></Location>"}},
         {}, {{"Address", QVariant()}, {"Elaboration", QVariant()}, {"Other", "корпус 2"}}},
        {"long name is cut", kRaw, {{"0Name", "<Name>" + longName + "</Name>"}},
         {"Участок 23:1:1:1 -> текст поля Name обрезан до 255 символов"}, {{"Name", longName.left(255)}}},
        {"name code with blanks", kRaw, {{"0Name", "<Name> 06 </Name>"}}, {}, {{"Name", "Значение отсутствует"}}},
        {"long use code outside the classifier", kRaw, {{"5Use", "<Utilization Utilization=\"123456789012345\"/>"}},
         {"Участок 23:1:1:1 -> текст поля Utilization обрезан до 14 символов"},
         {{"Utilization", "12345678901234"}, {"RazrIsp", "123456789012345"}, {"RazrIspDoc", QVariant()}}},
        {"land use outside the classifier keeps the document text", kRaw,
         {{"5Use", "<Utilization Utilization=\"\" ByDoc=\" под огород\" LandUse=\"214999999999\"/>"}},
         {}, {{"Utilization", QVariant()}, {"RazrIsp", QVariant()}, {"RazrIspDoc", " под огород"}}},
        {"an empty document text is a text", kRaw, {{"5Use", "<Utilization Utilization=\"141001010000\" ByDoc=\"\"/>"}},
         {}, {{"RazrIspDoc", ""}}},
        {"numbers in other forms", kRaw,
         {{"1Area", "<Area><Area> +1.5e3 </Area><Unit>055</Unit></Area>"}, {"4CadastralCost", "<CadastralCost Value=\"5e-1\" Unit=\"384\"/>"}},
         {}, {{"Area", 1500.0}, {"CurCost", 500.0}}},
        {"blank address parts and a no-break space", kRaw,
         {{"2Location", "<Location><Address><KLADR>2300000100000</KLADR><Region>23</Region><District Name=\" \" Type=\"\"/>"
                        "<City Name=\"Южный\u00A0\" Type=\" г\"/><Street Name=\"Мира\" Type=\"ул\"/></Address></Location>"}},
         {}, {{"Address", "г. Южный, ул. Мира"}}},
        {"inner numbers of blanks only", kRaw,
         {{"6Inner", "<InnerCadastralNumbers><CadastralNumber> </CadastralNumber></InnerCadastralNumbers>"}},
         {}, {{"InnerCadastralNos", QVariant()}}},
    };
    // CheckPlotCase gives each case a fresh project, so rows never carry over between cases.
    for (const PlotCase& c : cases)
        CheckPlotCase(c);
}

// Every figure a list can carry by mistake, as the area (in m²) and as the value in force (in
// руб.) of a plot: an area outside its range leaves the plot out, a value outside its range is not
// stored; the line quotes the text as written, and says of a text of more digits than a figure
// keeps just that; a figure held as written is stored so.
TEST(ListLoader, EveryFigureOfAnAreaOrAValueIsHeldToItsRange)
{
    // A figure with no rule for a field is accepted and its value stored; a rule selects the line
    // expected. An area failure skips the plot, while a cost failure keeps it with CurCost NULL.
    for (const badvalues::Figure& figure : badvalues::kFigures) {
        const QString text = QString::fromUtf8(figure.text);
        const char* areaRule = figure.rule[badvalues::kArea];
        PlotCase area = {figure.text, kRaw, {{"1Area", QStringLiteral("<Area><Area>%1</Area><Unit>055</Unit></Area>").arg(text)}}};
        // A zero value is reported as a missing area for every rule except kNoFigure, ahead of the
        // other wordings; otherwise kNoFigure quotes the text, kMoreDigits fills kMoreDigitsReason
        // with it, and any other rule is a reason appended after the quoted text.
        if (!areaRule)
            area.stored = {{"Area", figure.value}};
        else
            area.lines << (figure.value == 0 && areaRule != badvalues::kNoFigure
                               ? QStringLiteral("Участок 23:1:1:1 пропущен. Не указана площадь")
                           : areaRule == badvalues::kNoFigure
                               ? QStringLiteral("Участок 23:1:1:1 пропущен: неверная площадь \"%1\"").arg(text)
                           : areaRule == badvalues::kMoreDigits
                               ? QStringLiteral("Участок 23:1:1:1 пропущен: неверная площадь: %1")
                                     .arg(QString::fromUtf8(badvalues::kMoreDigitsReason).arg(text))
                               : QStringLiteral("Участок 23:1:1:1 пропущен: неверная площадь: значение \"%1\" %2")
                                     .arg(text, QString::fromUtf8(areaRule)));
        CheckPlotCase(area);

        const char* costRule = figure.rule[badvalues::kValue];
        PlotCase cost = {figure.text, kRaw,
                         {{"4CadastralCost", QStringLiteral("<CadastralCost Value=\"%1\" Unit=\"383\"/>").arg(text)}}};
        if (!costRule) {
            cost.stored = {{"CurCost", figure.value}};
        } else {
            cost.lines << (costRule == badvalues::kNoFigure
                               ? QStringLiteral("Участок 23:1:1:1 -> неверное значение стоимости участка (%1)").arg(text)
                           : costRule == badvalues::kMoreDigits
                               ? QStringLiteral("Участок 23:1:1:1 -> неверное значение стоимости участка: %1")
                                     .arg(QString::fromUtf8(badvalues::kMoreDigitsReason).arg(text))
                               : QStringLiteral("Участок 23:1:1:1 -> неверное значение стоимости участка: значение \"%1\" %2")
                                     .arg(text, QString::fromUtf8(costRule)));
            // The plot is still stored, with the cost left NULL.
            cost.stored = {{"CurCost", QVariant()}};
        }
        CheckPlotCase(cost);
    }
}

namespace {
// Loads a list of the case's one plot into a fresh project. The count line agrees with the row:
// "Загружен 1 участок из 1" when a row is expected, "Загружено 0 участков из 1" when none is; the
// row count is asserted before any column is read.
void CheckPlotCase(const PlotCase& c)
{
    {
        SCOPED_TRACE(c.name);
        ExchangeProject project;
        Recorder recorder;
        const ListLoadResult result = Load(project, ListBytes(PlotXml(c)), recorder);
        const int stored = c.stored.isEmpty() ? 0 : 1;
        EXPECT_EQ(recorder.lines, QStringList(c.lines) << (stored ? QStringLiteral("Загружен 1 участок из 1")
                                                                       : QStringLiteral("Загружено 0 участков из 1")));
        EXPECT_EQ(result.loaded, stored);
        ASSERT_EQ(project.plotCount(), stored);
        for (auto it = c.stored.begin(); it != c.stored.end(); ++it) {
            SCOPED_TRACE(it.key().toStdString());
            // No WHERE clause is needed: the count check has already proved there is exactly one
            // row.
            const QVariant v = project.connection.scalar(
                QStringLiteral("SELECT %1 FROM Parcels").arg(velm::db::quoteIdentifier(it.key())));
            // NULL must come back as NULL; doubles compare numerically, so 600.0 matches a stored
            // 600; everything else compares as text after a non-null check, since a NULL would
            // read as an empty string and pass for an expected "".
            if (it.value().isNull())
                EXPECT_TRUE(v.isNull()) << v.toString().toStdString();
            else if (it.value().typeId() == QMetaType::Double)
                EXPECT_DOUBLE_EQ(v.toDouble(), it.value().toDouble());
            else {
                EXPECT_FALSE(v.isNull());
                EXPECT_EQ(v.toString(), it.value().toString());
            }
        }
    }
}
}  // namespace

// In a project without plots, a number the list gives twice is added once, then updated and
// named by its normal number.
TEST(ListLoader, ANumberGivenTwiceIsAddedThenUpdated)
{
    ExchangeProject project;
    const PlotCase first = {"", kRaw, {}, {}, {}};
    // The second plot gives the normal form of the first's number, an area of 700 and no cost, so
    // it updates the row the first one added.
    const PlotCase second = {"", kPlot, {{"1Area", "<Area><Area>700</Area><Unit>055</Unit></Area>"}, {"4CadastralCost", ""}}, {}, {}};
    Recorder recorder;
    const ListLoadResult result = Load(project, ListBytes(PlotXml(first) + PlotXml(second)), recorder);
    EXPECT_EQ(result.loaded, 2);
    EXPECT_EQ(recorder.lines, (QStringList{"Участок 23:01:0000001:0001 -> Отсутствует элемент \"CadastralCost\"",
                                           "Загружено 2 участка из 2"}));
    // One row for both plots, though the result counts two loaded.
    EXPECT_EQ(project.plotCount(), 1);
    EXPECT_EQ(project.value(kPlot, "CadastralNo2").toString(), kRaw);  // as first given
    EXPECT_DOUBLE_EQ(project.value(kPlot, "Area").toDouble(), 700);
    // The first plot's default cost of 10 is cleared by the second plot's missing one.
    EXPECT_TRUE(project.value(kPlot, "CurCost").isNull());
}

TEST(ListLoader, RefusedFilesStoreNothing)
{
    const QByteArray valid = ListBytes(QString::fromUtf8(kValidParcels));
    // Each case spoils the valid list: truncation, a mismatched end tag, a second top-level
    // element, or a DOCTYPE declaring entities, which are expected to be refused as unreadable
    // rather than expanded. The region case edits only the header's Region, the one followed by
    // ObjectsType, leaving those inside addresses.
    const struct {
        const char* name;
        QByteArray bytes;
        QString reason;  // a part of the one line
    } cases[] = {
        {"truncated", valid.left(valid.size() * 2 / 3), QStringLiteral("не является читаемым документом XML")},
        {"malformed", QByteArray(valid).replace("</Parcels>", "</Parcel>"), QStringLiteral("не является читаемым документом XML")},
        {"region of another project", QByteArray(valid).replace("<Region>23</Region>\n    <ObjectsType>", "<Region>24</Region>\n    <ObjectsType>"),
         RegionMismatchMessage()},
        {"other root", QByteArray(valid).replace("<ListForRating Version=\"04\">", "<ListForRating Version=\"04\"><X/></ListForRating><Y>")
                           .replace("</ListForRating>", "</Y>"),
         QStringLiteral("не является читаемым документом XML")},
        {"external entity", QByteArray(valid).replace("<ListForRating Version=\"04\">",
                                                      "<!DOCTYPE ListForRating [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>\n"
                                                      "<ListForRating Version=\"04\">")
                                .replace("<Name>02</Name>", "<Name>&x;</Name>"),
         QStringLiteral("не является читаемым документом XML")},
        {"entity expansion", QByteArray(valid).replace("<ListForRating Version=\"04\">",
                                                       "<!DOCTYPE ListForRating [<!ENTITY a \"aaaaaaaaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]>\n"
                                                       "<ListForRating Version=\"04\">")
                                 .replace("<Name>02</Name>", "<Name>&b;</Name>"),
         QStringLiteral("не является читаемым документом XML")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeProject project;
        Recorder recorder;
        const ListLoadResult result = Load(project, c.bytes, recorder);
        EXPECT_TRUE(result.failed);
        EXPECT_EQ(result.loaded, 0);
        EXPECT_EQ(project.plotCount(), 0);
        ASSERT_FALSE(recorder.lines.isEmpty());
        EXPECT_TRUE(recorder.lines.last().startsWith(QStringLiteral("Загрузка прервана: "))) << recorder.lines.last().toStdString();
        EXPECT_TRUE(recorder.lines.last().contains(c.reason)) << recorder.lines.last().toStdString();
        EXPECT_EQ(LatinWordsOf(recorder.lines.last(), project.file(QStringLiteral("list.xml"))), QStringList());
        // A region of another project is refused before any plot is read, in the words of the
        // list-load protocol exactly; the other failures add that nothing of the file was stored.
        if (c.reason == RegionMismatchMessage())
            EXPECT_EQ(recorder.lines, QStringList{QStringLiteral("Загрузка прервана: ") + RegionMismatchMessage()});
        else
            EXPECT_TRUE(recorder.lines.last().endsWith(QStringLiteral("Участки этого файла не сохранены.")));
    }
}

TEST(ListLoader, OlderKindsAreAnsweredWithOneLine)
{
    ExchangeProject project;
    Recorder recorder;
    const QString path = project.file("old.xml");
    // Version 01 makes detection answer the older kind, so the loader writes only OldListKindLine
    // and reads no plot.
    WriteBytes(path, ListBytes(QString::fromUtf8(kValidParcels)).replace("Version=\"04\"", "Version=\"01\""));
    const ListLoadResult result = LoadListFile(project.path(), path, DetectXmlKind(path), Context(), recorder);
    EXPECT_EQ(recorder.lines, QStringList{OldListKindLine()});
    EXPECT_EQ(result.parcels, 0);
    EXPECT_EQ(project.plotCount(), 0);
}

TEST(ListLoader, CancelKeepsThePlotsBeforeAndCountsTheRest)
{
    QString parcels;
    for (int i = 1; i <= 10; ++i)
        parcels += PlotXml({"", QStringLiteral("23:1:1:%1").arg(i), {}, {}, {}});
    ExchangeProject project;
    Recorder recorder;
    // The sixth poll cancels and five plots are kept, yet the count line still gives all 10 plots
    // of the file.
    recorder.cancelAfter = 5;
    const ListLoadResult result = Load(project, ListBytes(parcels), recorder);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(recorder.lines, QStringList{"Загружено 5 участков из 10"});
    EXPECT_EQ(project.plotCount(), 5);
}

// Lists longer than the plots read ahead of the storing: an error or a cancel far from the start
// must still give the one answer for the whole file.
TEST(ListLoader, LongListsStoreAllOrNothingAndCancelWhereAsked)
{
    constexpr int kPlots = 2000;
    constexpr int kBroken = 1500;
    // The broken list closes plot 1500 with </Parcels>, so the document turns malformed after 1499
    // good plots.
    const auto list = [](bool broken) {
        QString parcels;
        for (int i = 1; i <= kPlots; ++i) {
            QString plot = PlotXml({"", QStringLiteral("23:1:1:%1").arg(i), {}, {}, {}});
            if (broken && i == kBroken)
                plot.replace(QStringLiteral("</Parcel>"), QStringLiteral("</Parcels>"));
            parcels += plot;
        }
        return ListBytes(parcels);
    };
    const QByteArray whole = list(false);
    // A malformed or truncated file stores nothing, even far from the start; a cancel at poll 700
    // keeps 700 plots, and one at poll 0 keeps none; a cancel before a malformed tail still fails
    // and stores nothing.
    const struct {
        const char* name;
        QByteArray bytes;
        int cancelAfter;
        bool failed;
        int loaded;
        QString lastLine;  // a part of it
    } cases[] = {
        {"whole", whole, -1, false, kPlots, "Загружено 2000 участков из 2000"},
        {"malformed far from the start", list(true), -1, true, 0, QStringLiteral("не является читаемым документом XML")},
        {"truncated far from the start", whole.left(whole.size() * 9 / 10), -1, true, 0, QStringLiteral("не является читаемым документом XML")},
        {"cancelled", whole, 700, false, 700, "Загружено 700 участков из 2000"},
        {"cancelled before the first plot", whole, 0, false, 0, "Загружено 0 участков из 2000"},
        {"cancelled with a malformed tail", list(true), 700, true, 0, QStringLiteral("не является читаемым документом XML")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ExchangeProject project;
        Recorder recorder;
        recorder.cancelAfter = c.cancelAfter;
        const ListLoadResult result = Load(project, c.bytes, recorder);
        EXPECT_EQ(result.failed, c.failed);
        // Any case with cancelAfter set is expected to report a cancel, the failing one included.
        EXPECT_EQ(result.cancelled, c.cancelAfter >= 0);
        EXPECT_EQ(result.loaded, c.loaded);
        EXPECT_EQ(project.plotCount(), c.loaded);
        ASSERT_FALSE(recorder.lines.isEmpty());
        EXPECT_TRUE(recorder.lines.last().contains(c.lastLine)) << recorder.lines.last().toStdString();
        // A load that does not fail answers with the count line alone.
        if (!c.failed)
            EXPECT_EQ(recorder.lines.size(), 1);
    }
}

// A plot already in the project is named by its normal number, a new one as the list writes it.
TEST(ListLoader, LinesNameFoundPlotsByTheirNormalNumber)
{
    ExchangeProject project;
    // The project holds kPlot already, so the list's 23:1:1:1 is found as that row and its line
    // names the stored normal number, while the new 23:1:1:2 is named as the list writes it.
    project.addPlot({{"CadastralNo", kPlot}, {"CadastralNo2", kRaw}});
    const PlotCase noCost = {"", kRaw, {{"4CadastralCost", ""}}, {}, {}};
    PlotCase newPlot = noCost;
    newPlot.number = QStringLiteral("23:1:1:2");
    Recorder recorder;
    const ListLoadResult result = Load(project, ListBytes(PlotXml(noCost) + PlotXml(newPlot)), recorder);
    EXPECT_EQ(result.loaded, 2);
    EXPECT_EQ(recorder.lines, (QStringList{"Участок 23:01:0000001:0001 -> Отсутствует элемент \"CadastralCost\"",
                                           "Участок 23:1:1:2 -> Отсутствует элемент \"CadastralCost\"",
                                           "Загружено 2 участка из 2"}));
}
