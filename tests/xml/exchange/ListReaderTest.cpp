// The streaming list reader: what counts as a plot, the frame, and the rule that a plot is let
// go before the reader moves on.

#include "xml/exchange/ListReader.h"

#include "TempDir.h"
#include "XmlTestSupport.h"

#include <gtest/gtest.h>

using namespace velm::xml;
using namespace velm::xml::exchange;

namespace {

// Each part of this list is checked by the tests: a Buildings list whose number must not appear, a
// comment and an element that is not named Parcel inside the first Parcels list, a second Parcels
// list, and a ListInfo placed after Objects.
const char* const kList = R"(<?xml version="1.0" encoding="UTF-8"?>
<ListForRating Version="04">
  <Objects>
    <Buildings><Building CadastralNumber="23:1:1:100"/></Buildings>
    <Parcels>
      <!-- a comment is not a plot -->
      <Parcel CadastralNumber="23:1:1:1"><Name>01</Name></Parcel>
      <Other CadastralNumber="23:1:1:2"/>
      <Parcel CadastralNumber="23:1:1:3"/>
    </Parcels>
    <Parcels><Parcel CadastralNumber="23:1:1:4"/></Parcels>
  </Objects>
  <ListInfo><Region>99</Region></ListInfo>
</ListForRating>)";

}  // namespace

TEST(ListReader, HandsOverEveryElementOfEveryParcelsListInOrder)
{
    TestDir dir;
    const QString path = dir.file("list.xml");
    test::WriteBytes(path, kList);
    ListForRatingReader reader(path);
    // ListInfo after Objects is not part of the frame: the region reads empty.
    EXPECT_EQ(reader.ReadFrame()->Get_ListInfo()->Get_Region(), QString());
    // Numbers are collected in the order the reader hands them over, so the comparison below
    // checks both membership and document order.
    QStringList numbers;
    while (true) {
        // NextParcel returns null once the last Parcels list is done. The handle goes out of scope
        // at the end of each pass, before the next call, as the held-plot rule below needs.
        const auto parcel = reader.NextParcel();
        if (!parcel)
            break;
        // The Other element is counted as well: every element child of a Parcels list is handed
        // over, while the comment node and the Building are not.
        numbers << parcel->Attributes("CadastralNumber").toString();
        if (numbers.size() == 1)
            EXPECT_EQ(parcel->ChildNodes()->FindNode("Name")->Text(), "01");
    }
    EXPECT_EQ(numbers, (QStringList{"23:1:1:1", "23:1:1:2", "23:1:1:3", "23:1:1:4"}));
    // Finish runs after the last plot. BytesRead equal to FileSize shows the rest of the file,
    // ListInfo included, was consumed.
    EXPECT_NO_THROW(reader.Finish());
    EXPECT_EQ(reader.BytesRead(), reader.FileSize());
}

TEST(ListReader, CountsTheRestAndRefusesToMoveWhileAPlotIsHeld)
{
    TestDir dir;
    const QString path = dir.file("list.xml");
    test::WriteBytes(path, kList);
    ListForRatingReader reader(path);
    reader.ReadFrame();
    auto held = reader.NextParcel();
    ASSERT_NE(held, nullptr);
    // held still owns the first plot, so moving on throws rather than freeing a node someone still
    // uses.
    EXPECT_THROW(reader.NextParcel(), std::logic_error);
    auto child = held->ChildNodes()->Get(0);  // a handle reached from the plot holds it too
    held.reset();
    EXPECT_THROW(reader.SkipParcels(), std::logic_error);
    child.reset();
    // With the first plot already taken, SkipParcels counts the three left (23:1:1:2, 23:1:1:3,
    // 23:1:1:4), not all four.
    EXPECT_EQ(reader.SkipParcels(), 3);
}

TEST(ListReader, RefusesOtherRootsAndDocumentTypes)
{
    // Every case opens without error and fails only at ReadFrame; only a file that does not exist
    // fails in the constructor.
    const struct {
        const char* name;
        const char* text;
    } cases[] = {
        {"other root", "<LandValuation/>"},
        {"document type", "<!DOCTYPE ListForRating><ListForRating Version=\"04\"/>"},
        {"not XML", "ListForRating"},
        {"empty", ""},
    };
    TestDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.file("list.xml");
        test::WriteBytes(path, c.text);
        ListForRatingReader reader(path);
        EXPECT_THROW(reader.ReadFrame(), EXMLDocError);
    }
    EXPECT_THROW(ListForRatingReader(dir.file("missing.xml")), EXMLDocError);
}
