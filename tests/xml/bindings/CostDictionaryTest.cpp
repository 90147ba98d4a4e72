// The Cadastral_Cost_Dictionary document with its OKS section.

#include "xml/bindings/generated/Cadastral_Cost_Dictionary.h"

#include "TempDir.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

using namespace velm::xml;
using namespace velm::xml::test;

namespace {

// Sets the header exactly as the expected text in the first test shows it. Attributes are written
// in the order they are set. An attribute set to an empty string is still written, as Kod="" and
// the others are.
void FillHeader(const std::shared_ptr<IXMLCadastral_Cost_Dictionary>& root)
{
    auto doc = root->Get_eDocument();
    doc->Set_CodeType("004");
    doc->Set_Version("03");
    auto sender = doc->Get_Sender();
    sender->Set_Kod("");
    sender->Set_Name("Отправитель");
    sender->Set_Date_Upload("2026-12-12");
    sender->Set_Appointment("");
    sender->Set_FIO("");
    sender->Set_E_Mail("");
    sender->Set_Telephone("");
    auto recipient = doc->Get_Recipient();
    recipient->Set_Kod("");
    recipient->Set_Name("");
}

// Adds six groups to any owner whose Add() returns a group with these setters, all sharing the
// given minimum and average; used for both the District item and the RegionRF element.
template <class Groups>
void AddSixGroups(const Groups& owner, const char* minimum, const char* average)
{
    for (int s = 1; s <= 6; ++s) {
        auto group = owner->Add();
        // The group number is padded to three digits between fixed parts: s = 3 gives "232001" +
        // "003" + "000", that is "232001003000".
        group->Set_Code_Group("232001" + QString::number(s).rightJustified(3, QLatin1Char('0')) + "000");
        group->Set_Value_Min(minimum);
        group->Set_Value_Average(average);
    }
}

}  // namespace

TEST(CostDictionary, AgriculturalSectionIsWrittenAsTheExportFillsIt)
{
    auto root = NewCadastral_Cost_Dictionary();
    FillHeader(root);
    auto agro = root->Get_Package()->Get_Agricultural_Earth();
    // The district is reached before RegionRF, so it stands first in the written
    // Agricultural_Earth.
    auto district = agro->Get_District()->Add();
    district->Set_Code_KLADR("23001000000");
    AddSixGroups(district, "0", "1234.50");
    auto region = agro->Get_RegionRF();
    region->Set_Code_KLADR("23000000000");
    AddSixGroups(region, "0", "0");

    TestDir dir;
    const QString path = dir.file("CCD_0001.xml");
    WriteXMLFile(*root, path);
    QByteArray groups;
    for (int s = 1; s <= 6; ++s)
        groups += "<Group Code_Group=\"232001" + QByteArray::number(s).rightJustified(3, '0')
                  + "000\" Value_Min=\"0\" Value_Average=\"1234.50\"/>";
    // The region groups differ only in their average, so the district text is copied and every
    // "1234.50" in it is replaced by "0".
    QByteArray regionGroups = groups;
    regionGroups.replace("1234.50", "0");
    // The file holds a declaration ended by CR LF and then the whole document on one line, with no
    // indentation between elements.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Cadastral_Cost_Dictionary><eDocument CodeType=\"004\" Version=\"03\">"
        "<Sender Kod=\"\" Name=\"Отправитель\" Date_Upload=\"2026-12-12\" Appointment=\"\" FIO=\"\" E_Mail=\"\" "
        "Telephone=\"\"/><Recipient Kod=\"\" Name=\"\"/></eDocument><Package><Agricultural_Earth>"
        "<District Code_KLADR=\"23001000000\">" + groups + "</District>"
        "<RegionRF Code_KLADR=\"23000000000\">" + regionGroups + "</RegionRF>"
        "</Agricultural_Earth></Package></Cadastral_Cost_Dictionary>";
    EXPECT_EQ(ReadBytes(path).toStdString(), expected.toStdString());
}

TEST(CostDictionary, HeaderAloneWhenThePackageIsNeverReached)
{
    auto root = NewCadastral_Cost_Dictionary();
    root->Get_eDocument()->Set_CodeType("004");
    // Nothing but eDocument has been reached, so no Package element is written at all.
    EXPECT_EQ(root->XML(), "<Cadastral_Cost_Dictionary><eDocument CodeType=\"004\"/></Cadastral_Cost_Dictionary>");
    // Reaching a section adds it, empty.
    root->Get_Package()->Get_Water_Earth();
    EXPECT_TRUE(root->XML().endsWith("<Package><Water_Earth/></Package></Cadastral_Cost_Dictionary>"));
}

TEST(CostDictionary, GroupsGoToTheirOwnDistrictAndSectionsHaveClassesOfTheirOwn)
{
    auto package = NewCadastral_Cost_Dictionary()->Get_Package();
    auto districts = package->Get_Agricultural_Earth()->Get_District();
    auto a = districts->Add();
    auto b = districts->Add();
    // Add on one district adds a group to that district only; its sibling keeps a count of zero.
    b->Add();
    EXPECT_EQ(a->Count(), 0);
    EXPECT_EQ(b->Count(), 1);
    // Like-shaped sections are distinct classes; SOD_Earth repeats RegionRF, the others do not.
    auto protectedDistrict = package->Get_Protected_Earth()->Get_District()->Add();
    auto waterDistrict = package->Get_Water_Earth()->Get_District()->Add();
    EXPECT_NE(typeid(*protectedDistrict), typeid(*waterDistrict));
    auto sod = package->Get_SOD_Earth();
    // Here RegionRF is a collection: each Add makes a new item, so two calls give a count of two.
    sod->Get_RegionRF()->Add()->Set_Code_KLADR("1");
    sod->Get_RegionRF()->Add()->Set_Code_KLADR("2");
    EXPECT_EQ(sod->Get_RegionRF()->Count(), 2);
    auto forest = package->Get_Forest_Earth();
    // Forest_Earth's RegionRF is a single element: it is created on first reach and the same node
    // is returned on every later call.
    EXPECT_EQ(forest->Get_RegionRF().get(), forest->Get_RegionRF().get());
}

TEST(CostDictionary, RealtyEntriesAreOneClassWhereverTheyStand)
{
    auto oks = NewCadastral_Cost_Dictionary()->Get_Package()->Get_OKS();
    auto region = oks->Get_RegionRF()->Add();
    auto district = region->Get_District()->Add();
    auto locality = district->Get_Locality()->Add();
    auto block = oks->Get_Cadastral_Block()->Add();
    // The region's and district's items come from their Realty lists, while the locality and the
    // block are themselves collections of Realty, added to directly.
    const std::shared_ptr<IXMLtRealty> entries[] = {region->Get_Realty()->Add(), district->Get_Realty()->Add(),
                                                    locality->Add(), block->Add()};
    for (const auto& entry : entries) {
        ASSERT_NE(entry, nullptr);
        EXPECT_EQ(typeid(*entry), typeid(TXMLtRealty));
    }
    // An inner OKS is a collection of its own Flat class.
    auto inner = oks->Get_OKS()->Add();
    inner->Set_Cadastral_Number("23:01:0000001:1");
    auto flat = inner->Add();
    EXPECT_EQ(typeid(*flat), typeid(TXMLCadastral_Cost_Dictionary_Package_OKS_OKS_Flat));
    // The inner Flat is a class of its own, not the Flat class of tRealty.
    EXPECT_NE(typeid(*flat), typeid(TXMLtRealty_Flat));
}

TEST(CostDictionary, RealtyListsAppendAfterEveryChildOfTheEntry)
{
    auto realty = NewCadastral_Cost_Dictionary()->Get_Package()->Get_OKS()->Get_Cadastral_Block()->Add()->Add();
    // Construction is reached first and set again after the lists have grown. It keeps its first
    // place and gains the second attribute there, while Flat and Building items are appended after
    // every child already present.
    realty->Get_Construction()->Set_Value_Min("1");
    realty->Get_Flat()->Add()->Set_Assignation_Code("F");
    realty->Get_Building()->Add()->Set_Assignation_Code("B");
    realty->Get_Construction()->Set_Value_Max("2");
    EXPECT_EQ(realty->XML(), "<Realty><Construction Value_Min=\"1\" Value_Max=\"2\"/>"
                             "<Flat Assignation_Code=\"F\"/><Building Assignation_Code=\"B\"/></Realty>");
    EXPECT_EQ(realty->Get_Building()->Count(), 1);
    EXPECT_EQ(realty->Get_Flat()->Get_Item(0)->Get_Assignation_Code(), "F");
}
