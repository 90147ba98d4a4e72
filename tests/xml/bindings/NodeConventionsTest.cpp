// The binding conventions shared by every document: creation on reach, attribute and text
// members, element collections and lists, node classes by tag, errors.

#include "xml/bindings/generated/Cadastral_Cost_Dictionary.h"
#include "xml/bindings/generated/ListForRating_v04.h"
#include "xml/bindings/generated/STD_Cadastral_Cost2.h"
#include "xml/bindings/XMLSerialize.h"

#include "TempDir.h"
#include "XmlTestSupport.h"

#include <functional>

#include <gtest/gtest.h>

using namespace velm::xml;
using velm::xml::test::WriteBytes;

namespace {

// Takes any node handle, so document and element handles of every class pass through the same
// serialisation call.
QString Xml(const std::shared_ptr<IXMLNode>& node) { return node->XML(); }

// Writes the text to list.xml in the directory and loads it as a ListForRating, giving null when
// the root tag is another.
std::shared_ptr<IXMLListForRating> LoadText(const TestDir& dir, const QByteArray& text)
{
    const QString path = dir.file("list.xml");
    WriteBytes(path, text);
    return LoadListForRating(path);
}

}  // namespace

TEST(NodeConventions, NewDocumentHoldsOnlyTheBareRoot)
{
    auto lv = NewLandValuation();
    EXPECT_EQ(Xml(lv), "<LandValuation/>");
    EXPECT_EQ(Xml(NewCadastral_Cost_Dictionary()), "<Cadastral_Cost_Dictionary/>");
    // The libxml2 document's first child is the root element's own node, so a new document has
    // nothing before the root.
    EXPECT_EQ(lv->OwnerDocument()->DOMDocument()->children, lv->DOMNode());
}

TEST(NodeConventions, ChildrenStandInTheOrderFirstReachedAndAreReachedOnce)
{
    auto doc = NewLandValuation()->Get_eDocument();
    // Recipient is reached before Sender and so stands first; the second Get_Sender finds the
    // existing element and adds nothing.
    doc->Get_Recipient();
    auto sender = doc->Get_Sender();
    auto again = doc->Get_Sender();
    EXPECT_EQ(sender.get(), again.get());
    EXPECT_EQ(Xml(doc), "<eDocument><Recipient/><Sender/></eDocument>");
}

TEST(NodeConventions, AttributesAreOverwrittenKeptWhenEmptyAndAddedWhenRead)
{
    auto sender = NewLandValuation()->Get_eDocument()->Get_Sender();
    sender->Set_Name("first");
    // A second set overwrites the value in place; Name keeps its first position.
    sender->Set_Name("второй");
    EXPECT_EQ(sender->Get_Name(), "второй");
    sender->Set_Kod("");
    EXPECT_TRUE(sender->HasAttribute("Kod"));
    EXPECT_FALSE(sender->HasAttribute("FIO"));
    // Before it is read, FIO is absent and Attributes gives a null value. Get_FIO then returns an
    // empty string and adds the attribute, which the written text shows.
    EXPECT_TRUE(sender->Attributes("FIO").isNull());
    EXPECT_EQ(sender->Get_FIO(), "");
    EXPECT_EQ(Xml(sender), "<Sender Name=\"второй\" Kod=\"\" FIO=\"\"/>");
}

TEST(NodeConventions, ElementCollectionAddsAndInsertsItems)
{
    auto regions = NewLandValuation()->Get_Package()->Get_Federal()->Get_Cadastral_Regions();
    for (const char* n : {"1", "2", "3"})
        regions->Add()->Set_CadastralNumber(n);
    regions->Add()->Set_CadastralNumber("4");
    // After "1" to "4", Insert(0) puts "0" first. With five items Insert(-1) appends "5", and with
    // six Insert(6) appends "6", giving 0 to 6 in order.
    regions->Insert(0)->Set_CadastralNumber("0");
    regions->Insert(-1)->Set_CadastralNumber("5");
    regions->Insert(6)->Set_CadastralNumber("6");  // position equal to the child count appends
    ASSERT_EQ(regions->Count(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(regions->Get_Item(i)->Get_CadastralNumber(), QString::number(i));
    // A new item has none of its children until they are reached.
    EXPECT_EQ(Xml(regions->Get_Item(4)), "<Cadastral_Region CadastralNumber=\"4\"/>");
}

TEST(NodeConventions, PositionsOutsideTheItemsRaiseTheListError)
{
    auto parcels = NewLandValuation()->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add()
                       ->Get_Cadastral_Districts()->Add()->Get_Parcels();
    parcels->Add();
    parcels->Add();
    // Each case is a call that must raise EListError with the position in its message.
    struct Case {
        std::function<void()> call;
        const char* message;
    } cases[] = {
        {[&] { parcels->Get_Item(2); }, "List index out of bounds (2)"},
        {[&] { parcels->Get_Item(-1); }, "List index out of bounds (-1)"},
        {[&] { parcels->Insert(3); }, "List index out of bounds (3)"},
        {[&] { parcels->Insert(-2); }, "List index out of bounds (-2)"},
        {[&] { parcels->ChildNodes()->Get(2); }, "List index out of bounds (2)"},
    };
    // With two items, positions 2 and -1 are outside for Get_Item, and 3 and -2 for Insert, which
    // accepts the count and -1 as appending positions. ChildNodes()->Get checks the same way.
    for (const auto& c : cases) {
        try {
            c.call();
            ADD_FAILURE() << "no error for " << c.message;
        } catch (const EListError& e) {
            EXPECT_STREQ(e.what(), c.message);
        }
    }
    // Failed calls leave the list unchanged.
    EXPECT_EQ(parcels->Count(), 2);
}

TEST(NodeConventions, ListCountsOnlyItsTagAndAppendsAfterEveryChild)
{
    auto agro = NewCadastral_Cost_Dictionary()->Get_Package()->Get_Agricultural_Earth();
    agro->Get_RegionRF()->Set_Code_KLADR("2300000000000");
    auto districts = agro->Get_District();
    districts->Add()->Set_Code_KLADR("A");
    districts->Add()->Set_Code_KLADR("B");
    EXPECT_EQ(districts->Count(), 2);
    // The list counts only District tags, 2 of them, while Agricultural_Earth also holds RegionRF,
    // 3 child nodes in all.
    EXPECT_EQ(agro->ChildNodes()->Count(), 3);
    EXPECT_EQ(districts->Get_Item(1)->Get_Code_KLADR(), "B");
    EXPECT_EQ(Xml(agro), "<Agricultural_Earth><RegionRF Code_KLADR=\"2300000000000\"/>"
                         "<District Code_KLADR=\"A\"/><District Code_KLADR=\"B\"/></Agricultural_Earth>");
    // Insert counts every kind of child node: position 0 puts the district before RegionRF.
    districts->Insert(0)->Set_Code_KLADR("Z");
    // Get_Item counts only districts, so "Z" is item 0 there, and it is also the first of all
    // children.
    EXPECT_EQ(districts->Get_Item(0)->Get_Code_KLADR(), "Z");
    EXPECT_EQ(agro->ChildNodes()->Get(0)->NodeName(), "District");
}

TEST(NodeConventions, CollectionOperationsFollowRemovals)
{
    auto districts = NewCadastral_Cost_Dictionary()->Get_Package()->Get_Agricultural_Earth()->Get_District();
    for (const char* code : {"A", "B", "C"})
        districts->Add()->Set_Code_KLADR(code);
    auto b = districts->Get_Item(1);
    // Deleting "A" shifts the rest: "B" is now at 0, and Remove returns that index.
    districts->Delete(0);
    EXPECT_EQ(districts->Count(), 2);
    EXPECT_EQ(districts->Remove(b), 0);
    EXPECT_EQ(districts->Get_Item(0)->Get_Code_KLADR(), "C");
    EXPECT_EQ(b->Get_Code_KLADR(), "B");  // a removed item stays readable through its handle
    districts->Clear();
    EXPECT_EQ(districts->Count(), 0);
}

TEST(NodeConventions, ChildOfAnUnregisteredTagIsAPlainNode)
{
    auto lv = NewLandValuation();
    // AddChild with a tag that has no registered class gives a plain node, not a bound class.
    auto odd = lv->AddChild("Odd");
    EXPECT_EQ(odd->NodeName(), "Odd");
    EXPECT_EQ(dynamic_cast<IXMLLandValuation_Package*>(odd.get()), nullptr);
    // A registered tag added through the generic interface gets its class.
    auto package = lv->AddChild("Package");
    EXPECT_NE(dynamic_cast<IXMLLandValuation_Package*>(package.get()), nullptr);
    // Get_Package finds the node added through AddChild instead of creating a second Package.
    EXPECT_EQ(lv->Get_Package().get(), dynamic_cast<IXMLLandValuation_Package*>(package.get()));
}

TEST(NodeConventions, HandlesKeepTheDocumentAlive)
{
    std::shared_ptr<IXMLtGroundPayment> cost;
    {
        auto lv = NewLandValuation();
        // Only the nested handle outlives the scope; the document is still reachable through it.
        cost = lv->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add()->Get_Cadastral_Districts()->Add()
                   ->Get_Parcels()->Add()->Get_Ground_Payments()->Get_CadastralCost();
    }
    // Setting a value, walking up to Parcel and reaching the document root all work after the root
    // handle is gone.
    cost->Set_Value("1.00");
    EXPECT_EQ(cost->ParentNode()->ParentNode()->NodeName(), "Parcel");
    EXPECT_EQ(cost->OwnerDocument()->DocumentElement()->NodeName(), "LandValuation");
}

TEST(NodeConventions, TextChildrenNeedASingleTextNode)
{
    TestDir dir;
    auto info = LoadText(dir, "<ListForRating/>")->Get_ListInfo();
    info->Set_Region("23");
    // Set_Region creates Region with a text child; Get_GUID on an absent element gives an empty
    // string.
    EXPECT_EQ(info->Get_Region(), "23");
    EXPECT_EQ(info->Get_GUID(), "");
    auto region = info->ChildNodes()->FindNode("Region");
    // Region now holds an element beside its text, so its text member refuses both reading and
    // writing with EXMLDocError.
    region->AddChild("Extra");
    try {
        info->Get_Region();
        ADD_FAILURE() << "no error";
    } catch (const EXMLDocError& e) {
        EXPECT_EQ(QString::fromUtf8(e.what()), QStringLiteral("элемент \"Region\" должен содержать только текст"));
    }
    EXPECT_THROW(info->Set_Region("24"), EXMLDocError);
}

TEST(NodeConventions, LoadBindsTheRootOnlyByItsTag)
{
    TestDir dir;
    // The root is LandValuation, so the load gives null even though a ListForRating element is
    // nested within it.
    EXPECT_EQ(LoadText(dir, "<LandValuation><ListForRating/></LandValuation>"), nullptr);
    auto list = LoadText(dir, "<ListForRating Version=\"04\"><Objects/></ListForRating>");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Get_Version(), "04");
}

TEST(NodeConventions, SerialisedTextIsTheTextLibxml2Writes)
{
    TestDir dir;
    // The loaded text covers a DTD with an entity, namespaces, a comment, a processing
    // instruction, CDATA, character references and a windows-1251 byte outside ASCII.
    auto loaded = LoadText(dir, "<?xml version=\"1.0\" encoding=\"windows-1251\"?>"
                                "<!DOCTYPE ListForRating [<!ENTITY r \"23\">]>"
                                "<ListForRating xmlns:p=\"urn:x\" Version=\"04\"><!-- note --><?pi data?>"
                                "<ListInfo GUID=\"&r;&amp;&#9;&#10;&#13;&lt;&quot;'\"><Region><![CDATA[<23>]]></Region>"
                                "<Quantity>1 &gt; 0 &amp;&#13;\x80</Quantity></ListInfo>"
                                "<p:Objects p:a=\"1\">&r;text<Parcels xmlns=\"urn:y\"/></p:Objects></ListForRating>");
    auto made = NewLandValuation();
    // The built document covers characters that must be escaped, control characters, a Cyrillic
    // letter and a character outside the Basic Multilingual Plane.
    made->Get_eDocument()->Get_Sender()->Set_Name("<&>\"'\t\n\r Ё \U0001F600");
    made->Get_Package()->AddChild("Note")->SetText("<&>\"'\t\n\r Ё");
    const std::shared_ptr<IXMLNode> roots[] = {loaded, made};
    for (const auto& root : roots) {
        const QByteArray libxml = LibxmlSerializeNode(root->DOMNode());
        // SerializeNode must give the same bytes as libxml2, and XMLLength the same length as
        // libxml2's serialised node.
        EXPECT_EQ(SerializeNode(root->DOMNode()).toStdString(), libxml.toStdString());
        EXPECT_EQ(root->XMLLength(), LibxmlSerializedLength(root->DOMNode()));
    }
}

TEST(NodeConventions, XmlLengthFollowsEveryChange)
{
    // The length is counted from the tree and kept per element; after every kind of change it
    // must still equal the length of the serialised text.
    auto lv = NewLandValuation();
    // Checks the kept length against the text serialised afresh; the step name appears in any
    // failure.
    auto check = [&](const char* step) {
        SCOPED_TRACE(step);
        EXPECT_EQ(lv->XMLLength(), lv->XML().size());
    };
    check("new");
    auto sender = lv->Get_eDocument()->Get_Sender();
    check("reached");
    sender->Set_Name("Управление <Росреестра> & \"кадастр\" \U0001F600");
    sender->Set_FIO("a\tb\nc\rd'e>");
    check("attributes");
    auto districts = lv->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add()->Get_Cadastral_Districts();
    for (int i = 0; i < 3; ++i)
        districts->Add()->Get_Parcels()->Add()->Set_CadastralNumber(QString::number(i));
    check("children");
    districts->Get_Item(1)->Get_Parcels()->Get_Item(0)->Get_Ground_Payments()->Get_CadastralCost()->Set_Value("5");
    check("deep change");
    districts->Delete(0);
    check("delete");
    auto text = districts->Get_Item(0)->AddChild("Note");
    text->SetText("x < y & \r z");
    check("text");
    text->SetText("");
    check("emptied text");
    districts->Clear();
    check("clear");
    // Reading Kod adds the missing attribute, which changes the length without any setter.
    sender->Get_Kod();
    check("attribute added by reading");
}

TEST(NodeConventions, XmlLengthOfLoadedDocumentsWithOtherNodeKinds)
{
    TestDir dir;
    auto root = LoadText(dir, "<!DOCTYPE ListForRating [<!ENTITY r \"23\">]>"
                              "<ListForRating xmlns:p=\"urn:x\" Version=\"04\"><!-- note --><?pi data?>"
                              "<ListInfo GUID=\"&r;&amp;\"><Region><![CDATA[<23>]]></Region></ListInfo>"
                              "<p:Objects p:a=\"1\">&r;текст</p:Objects></ListForRating>");
    // The lengths are compared right after loading and again after a change, so the counts kept
    // for a loaded tree must be right from the start.
    EXPECT_EQ(root->XMLLength(), root->XML().size());
    root->Get_ListInfo()->Set_GUID("g");
    EXPECT_EQ(root->XMLLength(), root->XML().size());
    // CDATA content is read as text, without the section markers.
    EXPECT_EQ(root->Get_ListInfo()->Get_Region(), "<23>");
}

TEST(NodeConventions, XmlLengthCountsTheCharactersOfTheSerialisedText)
{
    auto lv = NewLandValuation();
    auto sender = lv->Get_eDocument()->Get_Sender();
    sender->Set_Name("Управление <Росреестра> & \"кадастр\" \U0001F600");
    sender->Set_FIO("a\tb\nc");
    lv->Get_Package()->Get_Federal()->Set_CadastralNumber("00");
    const QString text = lv->XML();
    // XMLLength counts the QString characters of the serialised text, which holds the escaped
    // forms: "<" counts as the four characters of "&lt;", and the emoji as two UTF-16 units.
    EXPECT_EQ(lv->XMLLength(), text.size());
    EXPECT_TRUE(text.contains("Управление &lt;Росреестра&gt; &amp; &quot;кадастр&quot;")) << text.toStdString();
}
