// The LandValuation document: built through its classes as the results export builds it,
// written with the export framing, compared byte for byte and validated against the schema.

#include "xml/bindings/generated/STD_Cadastral_Cost2.h"

#include "TempDir.h"
#include "VelmTestPaths.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

using namespace velm::xml;
using namespace velm::xml::test;

namespace {

const char* const kSchema = "V02_STD_Cadastral_Cost/STD_Cadastral_Cost.xsd";

// Header as the results export fills it: attributes in the order they are set.
void FillHeader(const std::shared_ptr<IXMLLandValuation>& root)
{
    // Children are written in the order first reached, so the attribute order and Sender before
    // Recipient follow the order of these calls, matching kHeader.
    auto doc = root->Get_eDocument();
    doc->Set_CodeType("004");
    doc->Set_Date("2026-01-01");
    doc->Set_Version("02");
    auto sender = doc->Get_Sender();
    sender->Set_Kod("123");
    sender->Set_Name("Управление");
    sender->Set_Date_Upload("2026-12-12");
    auto recipient = doc->Get_Recipient();
    recipient->Set_Kod("456");
    recipient->Set_Name("ФГБУ");
    // Setting Federal's number here creates Package and Federal, so every test's document already
    // holds them before its regions are added.
    root->Get_Package()->Get_Federal()->Set_CadastralNumber("00");
}

// Adds one parcel with its number and both payments. Specific_CadastralCost is reached before
// CadastralCost and so is written first, in the order ParcelText expects; the unit codes are
// fixed.
void AddParcel(const std::shared_ptr<IXMLParcels>& parcels, const QString& number, const char* specific,
               const char* cost)
{
    auto parcel = parcels->Add();
    parcel->Set_CadastralNumber(number);
    auto payments = parcel->Get_Ground_Payments();
    auto s = payments->Get_Specific_CadastralCost();
    s->Set_Value(specific);
    s->Set_Unit("1002");
    auto c = payments->Get_CadastralCost();
    c->Set_Value(cost);
    c->Set_Unit("383");
}

// The declaration is 38 characters plus CR LF, 40 bytes, which is why the tests cut the file at 40
// to skip it.
const char* const kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
// The expected output of FillHeader, left open inside Cadastral_Regions so each test appends its
// regions and closes the rest.
const char* const kHeader =
    "<LandValuation><eDocument CodeType=\"004\" Date=\"2026-01-01\" Version=\"02\">"
    "<Sender Kod=\"123\" Name=\"Управление\" Date_Upload=\"2026-12-12\"/>"
    "<Recipient Kod=\"456\" Name=\"ФГБУ\"/></eDocument>"
    "<Package><Federal CadastralNumber=\"00\"><Cadastral_Regions>";

// Gives the text AddParcel produces for one parcel, with the attributes in the order they are set
// there.
QByteArray ParcelText(const char* number, const char* specific, const char* cost)
{
    return QByteArray("<Parcel CadastralNumber=\"") + number + "\"><Ground_Payments><Specific_CadastralCost Value=\""
           + specific + "\" Unit=\"1002\"/><CadastralCost Value=\"" + cost + "\" Unit=\"383\"/></Ground_Payments></Parcel>";
}

}  // namespace

TEST(LandValuation, ByDistrictsIsWrittenWithTheExportFramingAndValidates)
{
    auto root = NewLandValuation();
    FillHeader(root);
    auto region = root->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add();
    region->Set_CadastralNumber("23");
    auto d1 = region->Get_Cadastral_Districts()->Add();
    d1->Set_CadastralNumber("23:01");
    // Values go into the file exactly as given: the short number, a zero cost and, below, a
    // negative value are not reformatted, and the schema check still expects no errors for this
    // document.
    AddParcel(d1->Get_Parcels(), "23:1:1:1", "12.50", "1250.00");
    AddParcel(d1->Get_Parcels(), "23:01:0000001:0002", "0", "0");
    auto d2 = region->Get_Cadastral_Districts()->Add();
    d2->Set_CadastralNumber("23:02");
    AddParcel(d2->Get_Parcels(), "23:02:0000001:0001", "-7.50", "3.38");

    TestDir dir;
    const QString path = dir.file("COST_0001.xml");
    WriteXMLFile(*root, path);
    const QByteArray expected = QByteArray(kDeclaration) + kHeader
        + "<Cadastral_Region CadastralNumber=\"23\"><Cadastral_Districts>"
          "<Cadastral_District CadastralNumber=\"23:01\"><Parcels>"
        + ParcelText("23:1:1:1", "12.50", "1250.00") + ParcelText("23:01:0000001:0002", "0", "0")
        + "</Parcels></Cadastral_District><Cadastral_District CadastralNumber=\"23:02\"><Parcels>"
        + ParcelText("23:02:0000001:0001", "-7.50", "3.38")
        + "</Parcels></Cadastral_District></Cadastral_Districts></Cadastral_Region>"
          "</Cadastral_Regions></Federal></Package></LandValuation>";
    const QByteArray written = ReadBytes(path);
    EXPECT_EQ(written.toStdString(), expected.toStdString());
    // The first 40 bytes equal the declaration, so nothing, such as a byte-order mark, comes
    // before it.
    EXPECT_EQ(written.left(40), kDeclaration);  // 40 bytes, no byte-order mark before them
    // XMLLength counts characters of the document element's text without the declaration: the rest
    // of the file decoded from UTF-8, so each Cyrillic letter counts once rather than as its two
    // bytes.
    EXPECT_EQ(root->XMLLength(), QString::fromUtf8(expected.mid(40)).size());
    // An empty list of schema errors means the written file validates.
    EXPECT_EQ(SchemaErrors(SchemaPath(kSchema), path), QStringList());
}

TEST(LandValuation, ByBlocksNestsBlocksAndValidates)
{
    auto root = NewLandValuation();
    FillHeader(root);
    auto regions = root->Get_Package()->Get_Federal()->Get_Cadastral_Regions();
    for (const char* r : {"23", "24"}) {
        auto region = regions->Add();
        region->Set_CadastralNumber(r);
        auto district = region->Get_Cadastral_Districts()->Add();
        district->Set_CadastralNumber(QString(r) + ":01");
        // Here each district holds a Cadastral_Blocks list, and its parcels go under the block,
        // not under the district's own Parcels.
        auto block = district->Get_Cadastral_Blocks()->Add();
        block->Set_CadastralNumber(QString(r) + ":01:0000001");
        AddParcel(block->Get_Parcels(), QString(r) + ":01:0000001:0001", "1.00", "10.00");
    }
    TestDir dir;
    const QString path = dir.file("COST_0001.xml");
    WriteXMLFile(*root, path);
    const QByteArray written = ReadBytes(path);
    // The second region's chain must appear unbroken; on failure the whole file is printed.
    EXPECT_TRUE(written.contains("<Cadastral_District CadastralNumber=\"24:01\"><Cadastral_Blocks>"
                                 "<Cadastral_Block CadastralNumber=\"24:01:0000001\"><Parcels>"
                                 + ParcelText("24:01:0000001:0001", "1.00", "10.00")))
        << written.toStdString();
    EXPECT_FALSE(written.mid(40).contains('\n'));  // no indentation anywhere
    EXPECT_EQ(SchemaErrors(SchemaPath(kSchema), path), QStringList());
}

TEST(LandValuation, SchemaRefusesWhatTheBindingDoesNotCheck)
{
    // Skips when the schema file is not available, naming the missing path in the message.
    if (!SchemaAtHand(kSchema)) GTEST_SKIP() << OutsideTestDataMissing(QStringLiteral("schemas/") + kSchema);
    // The binding accepts any text and any order; the schema catches such documents.
    auto root = NewLandValuation();
    FillHeader(root);
    auto district = root->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add()->Get_Cadastral_Districts()->Add();
    district->Set_CadastralNumber("23:01");
    auto payments = district->Get_Parcels()->Add()->Get_Ground_Payments();
    // This is reached before Specific_CadastralCost and so is written before it, the reverse of
    // the order in AddParcel.
    payments->Get_CadastralCost()->Set_Value("12.3");  // reached first: stands first
    payments->Get_Specific_CadastralCost()->Set_Value("1.23456");  // five decimals
    EXPECT_EQ(payments->XML(), "<Ground_Payments><CadastralCost Value=\"12.3\"/>"
                               "<Specific_CadastralCost Value=\"1.23456\"/></Ground_Payments>");
    TestDir dir;
    const QString path = dir.file("bad.xml");
    WriteXMLFile(*root, path);
    // Writing succeeds; only the schema check reports errors.
    EXPECT_FALSE(SchemaErrors(SchemaPath(kSchema), path).isEmpty());
}

TEST(LandValuation, ElementClassesAreSharedWhereTheTypeIsShared)
{
    auto district = NewLandValuation()->Get_Package()->Get_Federal()->Get_Cadastral_Regions()->Add()
                        ->Get_Cadastral_Districts()->Add();
    auto blockParcels = district->Get_Cadastral_Blocks()->Add()->Get_Parcels();
    auto districtParcels = district->Get_Parcels();
    // Both Parcels lists, the one under a block and the one directly under the district, are the
    // same class.
    EXPECT_EQ(typeid(*blockParcels), typeid(*districtParcels));
    EXPECT_EQ(typeid(*blockParcels), typeid(TXMLParcels));
    auto payments = districtParcels->Add()->Get_Ground_Payments();
    EXPECT_EQ(typeid(*payments->Get_Specific_CadastralCost()), typeid(TXMLtGroundPayment));
    EXPECT_EQ(typeid(*payments->Get_CadastralCost()), typeid(TXMLtGroundPayment));
    // The district holds the blocks first because they were reached first.
    EXPECT_EQ(district->ChildNodes()->Get(0)->NodeName(), "Cadastral_Blocks");
    EXPECT_EQ(district->ChildNodes()->Get(1)->NodeName(), "Parcels");
}

// The failure names the file and says why in Russian: a full disk (the full device) among them.
TEST(LandValuation, WritingToAnUnwritablePlaceRaisesWithTheReason)
{
    auto root = NewLandValuation();
    TestDir dir;
    // Each case pairs a path that cannot be written with the reason expected in the message: a
    // file in folders that do not exist, and the device that reports a full disk on write.
    const struct {
        QString file;
        const char* reason;
    } cases[] = {
        {dir.file("missing/folder/COST_0001.xml"), "файл или папка не найдены"},
        {QStringLiteral("/dev/full"), "недостаточно места на диске"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        try {
            WriteXMLFile(*root, c.file);
            // Reached only if no exception was thrown.
            ADD_FAILURE() << "written";
        } catch (const EXMLDocError& e) {
            // The message is a fixed Russian sentence with the path in quotes, then a colon, the
            // reason and a closing full stop.
            EXPECT_EQ(QString::fromUtf8(e.what()),
                      QStringLiteral("Не удалось записать файл \"%1\": %2.").arg(c.file, QString::fromUtf8(c.reason)));
        }
    }
}
