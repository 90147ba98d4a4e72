// The ListForRating document: loading UTF-8 and windows-1251 lists, navigating them through
// the frame and object classes, typed members, and building a list that the schema accepts.

#include "xml/bindings/generated/ListForRating_v04.h"

#include "TempDir.h"
#include "XmlTestSupport.h"

#include <QStringConverter>

#include <gtest/gtest.h>

using namespace velm::xml;
using namespace velm::xml::test;

namespace {

const char* const kSchema = "ListForRating_v04/ListForRating_v04.xsd";

// A list as the cadastre hands it over: indented, Cyrillic texts, every object kind the
// tests read. Valid against the official schema.
const char* const kList = R"(<?xml version="1.0" encoding="%1"?>
<ListForRating Version="04">
  <ListInfo DateForm="2026-11-01" GUID="0123abcd-0000-4000-8000-0123456789ab">
    <Region>23</Region>
    <ObjectsType>
      <ObjectType>002001001000</ObjectType>
      <ObjectType>002001002000</ObjectType>
    </ObjectsType>
    <Quantity>3</Quantity>
  </ListInfo>
  <Objects>
    <Buildings>
      <Building CadastralNumber="23:01:0000001:10" DateCreated="2010-05-06">
        <CadastralBlock>23:01:0000001</CadastralBlock>
        <ParentCadastralNumbers>
          <CadastralNumber>23:01:0000001:1</CadastralNumber>
          <CadastralNumber>23:01:0000001:2</CadastralNumber>
        </ParentCadastralNumbers>
        <Name>Жилой дом</Name>
        <ObjectType>002001002000</ObjectType>
        <AssignationBuilding>204001000000</AssignationBuilding>
        <ElementsConstruct><Material Wall="061001000000"/></ElementsConstruct>
        <ExploitationChar YearBuilt="1975" YearUsed="1977"/>
        <Area>1250.7</Area>
        <Location><Region>23</Region><City Name="Краснодар" Type="г"/></Location>
        <CadastralCost Value="1500000.50" Unit="383">
          <DateValuation>2026-01-01</DateValuation>
          <DocNumber>12-п</DocNumber>
        </CadastralCost>
      </Building>
    </Buildings>
    <Parcels>
      <Parcel CadastralNumber="23:01:0000001:1" DateCreated="2005-01-02">
        <CadastralBlock>23:01:0000001</CadastralBlock>
        <Name>01</Name>
        <ObjectType>002001001000</ObjectType>
        <Area><Area>600</Area><Unit>055</Unit></Area>
        <Location><Address><Region>23</Region><Street Name="Красная" Type="ул"/></Address></Location>
        <Category>003002000000</Category>
        <Utilization Utilization="141001000000" ByDoc="для ведения ЛПХ"/>
        <CadastralCost Value="100000.00" Unit="383"/>
      </Parcel>
      <Parcel CadastralNumber="23:01:0000001:2" DateCreated="2005-01-03">
        <CadastralBlock>23:01:0000001</CadastralBlock>
        <Name>01</Name>
        <ObjectType>002001001000</ObjectType>
        <Area><Area>1200</Area><Unit>055</Unit></Area>
        <Location/>
        <Category>003002000000</Category>
        <Utilization/>
      </Parcel>
    </Parcels>
  </Objects>
</ListForRating>)";

// Fills the %1 placeholder of kList with the encoding name, so the declaration names the encoding
// the bytes are really in. UTF-8 is encoded directly and any other name through QStringEncoder; in
// windows-1251 each Cyrillic letter takes one byte.
QByteArray ListText(const char* encoding)
{
    const QString text = QString::fromUtf8(kList).arg(QLatin1String(encoding));
    if (QLatin1String(encoding) == QLatin1String("UTF-8"))
        return text.toUtf8();
    auto encoder = QStringEncoder(encoding);
    return encoder.encode(text);
}

// Writes the bytes to list.xml in the given directory, overwriting any earlier list there, and
// loads them; callers check the result for null before use.
std::shared_ptr<IXMLListForRating> Load(const TestDir& dir, const QByteArray& bytes)
{
    const QString path = dir.file("list.xml");
    WriteBytes(path, bytes);
    return LoadListForRating(path);
}

}  // namespace

// The sample is checked against the schema here, so the reading tests below work on a valid list.
TEST(ListForRating, SampleListValidatesAgainstTheSchema)
{
    TestDir dir;
    const QString path = dir.file("list.xml");
    WriteBytes(path, ListText("UTF-8"));
    EXPECT_EQ(SchemaErrors(SchemaPath(kSchema), path), QStringList());
}

TEST(ListForRating, FrameAndParcelsReadAlikeFromUtf8AndWindows1251)
{
    // Each encoding gets its own directory and runs the same reads, so both files must give equal
    // values.
    for (const char* encoding : {"UTF-8", "windows-1251"}) {
        SCOPED_TRACE(encoding);
        TestDir dir;
        const QByteArray bytes = ListText(encoding);
        // The encoded bytes must really differ from UTF-8, or the loop would read the UTF-8 text
        // twice.
        if (QLatin1String(encoding) != QLatin1String("UTF-8")) {
            ASSERT_TRUE(bytes.contains("\xc6\xe8\xeb\xee\xe9"));  // "Жилой" in windows-1251
        }
        auto root = Load(dir, bytes);
        ASSERT_NE(root, nullptr);
        EXPECT_EQ(root->Get_Version(), "04");
        auto info = root->Get_ListInfo();
        EXPECT_EQ(info->Get_Region(), "23");
        EXPECT_EQ(info->Get_DateForm(), "2026-11-01");
        // Quantity is an unsigned member, so the text "3" is returned as 3u.
        EXPECT_EQ(info->Get_Quantity(), 3u);
        EXPECT_EQ(info->Get_ObjectsType()->Count(), 2);
        // The string list returns item texts by position: 1 is the second ObjectType.
        EXPECT_EQ(info->Get_ObjectsType()->Get_Item(1), "002001002000");

        auto parcels = root->Get_Objects()->Get_Parcels();
        ASSERT_EQ(parcels->Count(), 2);
        EXPECT_EQ(parcels->ChildNodes()->Count(), 2);  // the indentation is not kept as nodes
        auto parcel = parcels->Get_Item(0);
        EXPECT_EQ(parcel->Get_CadastralNumber(), "23:01:0000001:1");
        // The rest of a listed parcel is read by name.
        auto children = parcel->ChildNodes();
        EXPECT_EQ(children->FindNode("Utilization")->Attributes("ByDoc").toString(), "для ведения ЛПХ");
        // The parcel's Area holds an Area child of the same name, reached through a second
        // FindNode.
        EXPECT_EQ(children->FindNode("Area")->ChildNodes()->FindNode("Area")->Text(), "600");
        EXPECT_EQ(children->FindNode("CadastralCost")->Attributes("Value").toString(), "100000.00");
        EXPECT_EQ(children->FindNode("category"), nullptr);  // names are case-sensitive

        auto building = root->Get_Objects()->Get_Buildings()->Get_Item(0);
        EXPECT_EQ(building->Get_Name(), "Жилой дом");
        // Building's Area is a text member, so "1250.7" is returned as written, while YearBuilt
        // below is an integer.
        EXPECT_EQ(building->Get_Area(), "1250.7");
        EXPECT_EQ(building->Get_Location()->Get_City()->Get_Name(), "Краснодар");
        EXPECT_EQ(building->Get_ExploitationChar()->Get_YearBuilt(), 1975);
        auto cost = building->Get_CadastralCost();
        EXPECT_EQ(cost->Get_Value(), "1500000.50");
        EXPECT_EQ(cost->Get_Unit(), "383");
        // DateValuation and DocNumber are child elements of CadastralCost, read through the same
        // object as its attributes.
        EXPECT_EQ(cost->Get_DateValuation(), "2026-01-01");
        EXPECT_EQ(cost->Get_DocNumber(), "12-п");
        auto numbers = building->Get_ParentCadastralNumbers();
        ASSERT_EQ(numbers->Count(), 2);
        EXPECT_EQ(numbers->Get_Item(1), "23:01:0000001:2");
        // ElementsConstruct is a collection of Material items; item 0 is the only Material in the
        // sample.
        EXPECT_EQ(building->Get_ElementsConstruct()->Get_Item(0)->Get_Wall(), "061001000000");
    }
}

TEST(ListForRating, MissingElementsAreCreatedEmptyOnRead)
{
    TestDir dir;
    // Version 03 and the unknown Note element are still loaded; only the root tag decides whether
    // the file binds.
    auto root = Load(dir, "<ListForRating Version=\"03\"><Objects><Parcels>"
                          "<Parcel CadastralNumber=\"1\"/><Parcel CadastralNumber=\"2\"/><Note/>"
                          "<Parcel CadastralNumber=\"3\"/></Parcels><Buildings><Building/></Buildings></Objects>"
                          "</ListForRating>");
    ASSERT_NE(root, nullptr);
    // The file has no ListInfo: reading the region appends ListInfo at the end of the root and a
    // Region in it, with empty text.
    EXPECT_EQ(root->Get_ListInfo()->Get_Region(), "");
    EXPECT_TRUE(root->XML().startsWith("<ListForRating Version=\"03\"><Objects><Parcels><Parcel"));
    // A text member read from nothing is written with open and close tags, unlike an element only
    // reached, which is written empty as Street is below.
    EXPECT_TRUE(root->XML().endsWith("<ListInfo><Region></Region></ListInfo></ListForRating>"));
    auto parcels = root->Get_Objects()->Get_Parcels();
    // Count and Get_Item see only Parcel tags, 3 of them, while the child nodes include Note, 4 in
    // all; item 2 skips Note and is the third parcel.
    EXPECT_EQ(parcels->Count(), 3);
    EXPECT_EQ(parcels->ChildNodes()->Count(), 4);
    EXPECT_EQ(parcels->Get_Item(2)->Get_CadastralNumber(), "3");
    // Flats is absent from the file and counts zero.
    EXPECT_EQ(root->Get_Objects()->Get_Flats()->Count(), 0);
    // An address part or heritage data that the file lacks is added empty.
    auto building = root->Get_Objects()->Get_Buildings()->Get_Item(0);
    EXPECT_EQ(building->Get_Location()->Get_Street()->XML(), "<Street/>");
    EXPECT_EQ(building->Get_CulturalHeritage()->XML(), "<CulturalHeritage/>");
}

TEST(ListForRating, TypedMembersConvertOrRaise)
{
    TestDir dir;
    // Each bad text sits in its own object so each typed read can fail alone: -1 for the unsigned
    // Quantity, "75%" for DegreeReadiness and "1975 г" for YearUsed.
    auto root = Load(dir, "<ListForRating><ListInfo><Quantity>-1</Quantity></ListInfo><Objects>"
                          "<Uncompleteds><Uncompleted><DegreeReadiness>75</DegreeReadiness></Uncompleted>"
                          "<Uncompleted><DegreeReadiness>75%</DegreeReadiness></Uncompleted></Uncompleteds>"
                          "<Flats><Flat><Assignation><TotalAssets>true</TotalAssets><AuxiliaryFlat>0</AuxiliaryFlat>"
                          "</Assignation></Flat></Flats>"
                          "<Buildings><Building><ExploitationChar YearBuilt=\"1975\" YearUsed=\"1975 г\"/></Building>"
                          "</Buildings></Objects></ListForRating>");
    auto objects = root->Get_Objects();
    auto uncompleteds = objects->Get_Uncompleteds();
    EXPECT_EQ(uncompleteds->Get_Item(0)->Get_DegreeReadiness(), 75);
    EXPECT_THROW(uncompleteds->Get_Item(1)->Get_DegreeReadiness(), EConvertError);
    // Quantity is unsigned, so "-1" raises rather than wrapping around.
    EXPECT_THROW(root->Get_ListInfo()->Get_Quantity(), EConvertError);
    auto exploitation = objects->Get_Buildings()->Get_Item(0)->Get_ExploitationChar();
    EXPECT_EQ(exploitation->Get_YearBuilt(), 1975);
    try {
        exploitation->Get_YearUsed();
        ADD_FAILURE() << "no error";
    } catch (const EConvertError& e) {
        // The message quotes the text from the file as it stands.
        EXPECT_STREQ(e.what(), "'1975 г' is not a valid integer value");
    }
    auto assignation = objects->Get_Flats()->Get_Item(0)->Get_Assignation();
    // Boolean members read "true" as true and "0" as false.
    EXPECT_TRUE(assignation->Get_TotalAssets());
    EXPECT_FALSE(assignation->Get_AuxiliaryFlat());
    assignation->Set_AuxiliaryFlat(true);
    uncompleteds->Get_Item(1)->Set_DegreeReadiness(80);
    exploitation->Set_YearUsed(1980);
    // 4000000000 is above the largest signed 32-bit value, 2147483647, so this round trip shows
    // that Quantity keeps the full unsigned range.
    root->Get_ListInfo()->Set_Quantity(4000000000u);
    EXPECT_TRUE(assignation->Get_AuxiliaryFlat());
    EXPECT_EQ(uncompleteds->Get_Item(1)->Get_DegreeReadiness(), 80);
    EXPECT_EQ(exploitation->Get_YearUsed(), 1980);
    EXPECT_EQ(root->Get_ListInfo()->Get_Quantity(), 4000000000u);
    // Setters write booleans as the text "true", replacing the "0" that was read, in the element's
    // existing place.
    EXPECT_EQ(assignation->XML(), "<Assignation><TotalAssets>true</TotalAssets><AuxiliaryFlat>true</AuxiliaryFlat>"
                                  "</Assignation>");
}

TEST(ListForRating, LikeNamedPropertiesBindAsTheirOwnerSays)
{
    TestDir dir;
    // The same name binds differently by owner: UnifiedComplex's ParentCadastralNumbers has a
    // single CadastralNumber member, while Building's is a list.
    auto root = Load(dir, "<ListForRating><Objects><UnifiedRealEstateComplex><UnifiedComplex>"
                          "<ParentCadastralNumbers><CadastralNumber>23:01:0000001:5</CadastralNumber>"
                          "</ParentCadastralNumbers></UnifiedComplex></UnifiedRealEstateComplex>"
                          "<CarParkingSpaces><CarParkingSpace><PositionInObject Number=\"-1\" Type=\"03\"/>"
                          "</CarParkingSpace></CarParkingSpaces></Objects></ListForRating>");
    auto objects = root->Get_Objects();
    auto complex = objects->Get_UnifiedRealEstateComplex()->Get_Item(0);
    EXPECT_EQ(complex->Get_ParentCadastralNumbers()->Get_CadastralNumber(), "23:01:0000001:5");
    auto facility = complex->Get_FacilityCadastralNumber();
    facility->Set_CadastralNumber("23:01:0000001:6");
    facility->Set_Purpose("склад");
    // The facility class derives from the tCadastralNumber interface, so the handle converts and
    // reads the same value.
    std::shared_ptr<IXMLtCadastralNumber> asBase = facility;
    EXPECT_EQ(asBase->Get_CadastralNumber(), "23:01:0000001:6");
    // Number is a text member here, so "-1" is read as given.
    EXPECT_EQ(objects->Get_CarParkingSpaces()->Get_Item(0)->Get_PositionInObject()->Get_Number(), "-1");
    auto flat = objects->Get_Flats()->Add();
    // A flat's PositionInObject has a Levels collection whose items carry their own Number.
    auto levels = flat->Get_PositionInObject()->Get_Levels();
    levels->Add()->Set_Number("2");
    EXPECT_EQ(levels->Get_Item(0)->Get_Number(), "2");
}

TEST(ListForRating, ItemCollectionsAddTheirOwnTags)
{
    TestDir dir;
    auto root = Load(dir, "<ListForRating><ListInfo><ObjectsType><ObjectType>B</ObjectType></ObjectsType>"
                          "</ListInfo></ListForRating>");
    auto types = root->Get_ListInfo()->Get_ObjectsType();
    // String lists take the text itself: Add appends, and Insert(0) puts "A" before the loaded
    // "B", each wrapped in an ObjectType element.
    types->Add("C");
    types->Insert(0, "A");
    EXPECT_EQ(types->XML(), "<ObjectsType><ObjectType>A</ObjectType><ObjectType>B</ObjectType>"
                            "<ObjectType>C</ObjectType></ObjectsType>");
    auto objects = root->Get_Objects();
    auto building = objects->Get_Buildings()->Add();
    // Each collection knows its item tag, which differs from the collection name: Building's
    // SubBuildings gives SubBuilding, and ElementsConstruct gives Material.
    EXPECT_EQ(building->Get_SubBuildings()->Add()->NodeName(), "SubBuilding");
    EXPECT_EQ(objects->Get_Flats()->Add()->Get_SubFlats()->Add()->NodeName(), "SubFlat");
    EXPECT_EQ(building->Get_ElementsConstruct()->Add()->NodeName(), "Material");
    auto uses = building->Get_ObjectPermittedUses();
    uses->Add("магазин");
    EXPECT_EQ(uses->XML(), "<ObjectPermittedUses><ObjectPermittedUse>магазин</ObjectPermittedUse></ObjectPermittedUses>");
}

TEST(ListForRating, ListBuiltThroughTheClassesValidates)
{
    TestDir dir;
    // The list starts from a loaded bare root; every part is then set through the classes.
    auto root = Load(dir, "<ListForRating/>");
    root->Set_Version("04");
    // Children are written in the order first reached, so the order of these calls is the order of
    // the elements in the written file, which the schema then checks.
    auto info = root->Get_ListInfo();
    info->Set_DateForm("2026-11-01");
    info->Set_GUID("0123abcd-0000-4000-8000-0123456789ab");
    info->Set_Region("23");
    info->Get_ObjectsType()->Add("002001005000");
    info->Set_Quantity(1);
    auto object = root->Get_Objects()->Get_Uncompleteds()->Add();
    object->Set_CadastralNumber("23:01:0000001:7");
    object->Set_DateCreated("2020-02-03");
    object->Set_CadastralBlock("23:01:0000001");
    object->Set_ObjectType("002001005000");
    object->Get_Location()->Set_Region("23");
    auto cost = object->Get_CadastralCost();
    cost->Set_Value("1000.00");
    cost->Set_Unit("383");
    cost->Set_DateValuation("2026-01-01");
    // DegreeReadiness is set as an integer and written as its text, which the reload below reads
    // back as 75.
    object->Set_DegreeReadiness(75);

    const QString path = dir.file("built.xml");
    WriteXMLFile(*root, path);
    EXPECT_EQ(SchemaErrors(SchemaPath(kSchema), path), QStringList());
    auto again = LoadListForRating(path);
    EXPECT_EQ(again->Get_Objects()->Get_Uncompleteds()->Get_Item(0)->Get_DegreeReadiness(), 75);
}
