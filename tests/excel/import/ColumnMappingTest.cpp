/*
 * Tests ColumnMapping, which fills a list of titled columns and a list of tagged fields from a
 * header row and a field table, pairs one column with one field, and builds the relations a run
 * loads by. Each test fills first, then pairs by indices looked up afresh in the current lists,
 * because pairing removes entries and so shifts the indices of the rest. The last two tests check
 * offer and PairedTitleChange, which keep pairs only while every paired column still bears the
 * title it was paired by, whether read from a header list or from a loaded sheet.
 */
#include "excel/import/ColumnMapping.h"
#include <gtest/gtest.h>

using namespace velm::excel;
using velm::db::FieldType;

namespace {
// The AutoInc ID field is never offered, and "||" in a caption is shown as a blank. CadastralNo2
// and KLADR are the two fields the tests count as required: unpairedRequired starts at 2 and
// KLADR's entry is isRequired.
const std::vector<MappingField> kFields = {
    {QStringLiteral("ID"), QStringLiteral("Код"), FieldType::AutoInc, 0},
    {QStringLiteral("CadastralNo2"), QStringLiteral("Кадастровый||номер"), FieldType::Text, 10},
    {QStringLiteral("Area"), QStringLiteral("Площадь||га"), FieldType::Float, 1},
    {QStringLiteral("KLADR"), QStringLiteral("КЛАДР"), FieldType::Integer, 12},
    {QStringLiteral("DateRecord"), QStringLiteral("Дата"), FieldType::DateTime, 1},
    {QStringLiteral("Notes"), QStringLiteral("Примечание"), FieldType::Memo, 1},
};
// The all-blank title is not offered as a column, while " Площадь " is offered with its blanks as
// written.
const QStringList kHeaders = {QStringLiteral("Номер"), QStringLiteral("  "), QStringLiteral(" Площадь "),
                              QStringLiteral("Код адреса")};

// Gathers the shown texts so that a whole list can be compared in one expectation.
QStringList texts(const std::vector<ColumnMapping::Item>& items) {
    QStringList out;
    for (const auto& i : items) out << i.text;
    return out;
}
// Returns -1 when the text is absent, which the tests use to check that pairing took a column out
// of the list.
int indexOf(const std::vector<ColumnMapping::Item>& items, const QString& text) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == text) return static_cast<int>(i);
    return -1;
}
}  // namespace

TEST(ColumnMapping, ListsOfferTitledColumnsAndTaggedFields) {
    ColumnMapping m;
    m.fill(kHeaders, kFields);
    // The expected lists follow their texts, not the header's order.
    EXPECT_EQ(texts(m.columns()), (QStringList{QStringLiteral(" Площадь "), QStringLiteral("Код адреса"),
                                               QStringLiteral("Номер")}));
    EXPECT_EQ(texts(m.fields()),
              (QStringList{QStringLiteral("Дата (дата время)"), QStringLiteral("Кадастровый номер (текст)"),
                           QStringLiteral("КЛАДР (текст)"), QStringLiteral("Площадь га (дробное число)"),
                           QStringLiteral("Примечание (текст (> 255 символов))")}));
    // Neither required field is paired yet, so the mapping cannot be accepted.
    EXPECT_EQ(m.unpairedRequired(), 2);
    EXPECT_FALSE(m.canAccept());
    EXPECT_TRUE(ColumnMapping::isRequired(m.fields()[indexOf(m.fields(), QStringLiteral("КЛАДР (текст)"))].object));
}

TEST(ColumnMapping, PairingRequiredFieldsEnablesAcceptanceAndBuildsRelations) {
    ColumnMapping m;
    m.fill(kHeaders, kFields);
    m.pair(indexOf(m.columns(), QStringLiteral("Номер")), indexOf(m.fields(), QStringLiteral("Кадастровый номер (текст)")));
    EXPECT_EQ(m.unpairedRequired(), 1);
    // The same column twice, when asked to keep it.
    m.keepColumn = true;
    m.pair(indexOf(m.columns(), QStringLiteral("Код адреса")), indexOf(m.fields(), QStringLiteral("КЛАДР (текст)")));
    EXPECT_FALSE(m.keepColumn);
    EXPECT_NE(indexOf(m.columns(), QStringLiteral("Код адреса")), -1);
    m.pair(indexOf(m.columns(), QStringLiteral("Код адреса")), indexOf(m.fields(), QStringLiteral("Дата (дата время)")));
    EXPECT_EQ(indexOf(m.columns(), QStringLiteral("Код адреса")), -1);
    EXPECT_TRUE(m.canAccept());
    EXPECT_EQ(texts(m.pairs()), (QStringList{QStringLiteral("Номер -> Кадастровый номер (текст)"),
                                             QStringLiteral("Код адреса -> КЛАДР (текст)"),
                                             QStringLiteral("Код адреса -> Дата (дата время)")}));
    // ExcelColumn is the column's 1-based place in the header: "Номер" is first, giving 1, and
    // "Код адреса" is fourth, giving 4. Relations follow the order of pairing.
    const RelationList r = m.relations(kFields);
    ASSERT_EQ(r.size(), 3u);
    EXPECT_EQ(r[0].ExcelColumn, 1);
    EXPECT_EQ(r[0].FieldName, QStringLiteral("CadastralNo2"));
    EXPECT_EQ(r[1].ExcelColumn, 4);
    EXPECT_EQ(r[1].FieldName, QStringLiteral("KLADR"));
    EXPECT_EQ(r[2].FieldName, QStringLiteral("DateRecord"));
}

TEST(ColumnMapping, UnpairingGivesBackColumnAndFieldAndSelectsANeighbour) {
    ColumnMapping m;
    m.fill(kHeaders, kFields);
    m.pair(indexOf(m.columns(), QStringLiteral("Номер")), indexOf(m.fields(), QStringLiteral("Кадастровый номер (текст)")));
    m.pair(indexOf(m.columns(), QStringLiteral("Код адреса")), indexOf(m.fields(), QStringLiteral("КЛАДР (текст)")));
    EXPECT_TRUE(m.canAccept());
    // unpair returns the pair selected afterwards: after the last of two pairs is removed, 0 is
    // selected; after the only pair is removed, or when no pair is left, the result is -1.
    EXPECT_EQ(m.unpair(1), 0);  // the last pair removed: the one before is selected
    EXPECT_EQ(m.unpairedRequired(), 1);
    EXPECT_FALSE(m.canAccept());
    EXPECT_NE(indexOf(m.fields(), QStringLiteral("КЛАДР (текст)")), -1);
    // The column given back still carries its 1-based place, 4.
    EXPECT_EQ(m.columns()[indexOf(m.columns(), QStringLiteral("Код адреса"))].object, 4);
    EXPECT_EQ(m.unpair(0), -1);
    EXPECT_EQ(m.unpairedRequired(), 2);
    EXPECT_EQ(m.unpair(0), -1);  // nothing left to remove
}

TEST(ColumnMapping, NoTaggedFieldNeverAccepts) {
    ColumnMapping m;
    // A field with an empty caption is not offered, so no pair is possible on the empty list.
    m.fill(kHeaders, {{QStringLiteral("ID"), {}, FieldType::Integer, 0}});
    EXPECT_TRUE(m.fields().empty());
    EXPECT_FALSE(m.canPair(0, 0));
    EXPECT_FALSE(m.canAccept());
    m.fill({QStringLiteral(""), QStringLiteral(" ")}, kFields);
    EXPECT_TRUE(m.columns().empty());
}

// The pairs read columns by their positions. Shown again for another workbook, they stay only
// while every paired column bears the title it was paired by; otherwise the lists are filled
// from the new workbook and the answer says which column differs. The relations carry the titles
// for the run, which holds every workbook of a folder to the same rule.
TEST(ColumnMapping, PairsStayForAWorkbookOfTheSameLayoutOnly) {
    // These titles stand at columns 1 to 4, and three of them are paired in every case.
    const QString number = QStringLiteral("Номер"), area = QStringLiteral(" Площадь "), kladr = QStringLiteral("Код адреса");
    const QStringList paired = {number, QStringLiteral("Примечание"), area, kladr};
    struct Case {
        const char* name;
        QStringList headers;
        QString change;          // empty: the pairs stay
        QStringList columns;     // offered afterwards
    };
    // Titles are compared without their outer blanks, so "Номер " still matches. A message names
    // the 1-based column and the paired title trimmed, for example "Площадь" for " Площадь ".
    const Case cases[] = {
        {"the same workbook", paired, {}, {QStringLiteral("Примечание")}},
        {"blanks around a title, other columns besides",
         {QStringLiteral("Номер "), QStringLiteral("Дата"), QStringLiteral("Площадь"), kladr, QStringLiteral("Итог")},
         {},
         {QStringLiteral("Дата"), QStringLiteral("Итог")}},
        {"the columns in another order",
         {area, QStringLiteral("Примечание"), number, kladr},
         QStringLiteral("в столбце 1 заголовок \"Площадь\", а при сопоставлении столбцов был \"Номер\""),
         {area, kladr, number, QStringLiteral("Примечание")}},
        {"a title renamed",
         {number, QStringLiteral("Примечание"), QStringLiteral("Площадь, га"), kladr},
         QStringLiteral("в столбце 3 заголовок \"Площадь, га\", а при сопоставлении столбцов был \"Площадь\""),
         {kladr, number, QStringLiteral("Площадь, га"), QStringLiteral("Примечание")}},
        {"a paired column missing",
         {number, QStringLiteral("Примечание"), area},
         QStringLiteral("в столбце 4 нет заголовка, а при сопоставлении столбцов был \"Код адреса\""),
         {area, number, QStringLiteral("Примечание")}},
    };
    for (const Case& c : cases) {
        ColumnMapping m;
        m.fill(paired, kFields);
        m.pair(indexOf(m.columns(), number), indexOf(m.fields(), QStringLiteral("Кадастровый номер (текст)")));
        m.pair(indexOf(m.columns(), area), indexOf(m.fields(), QStringLiteral("Площадь га (дробное число)")));
        m.pair(indexOf(m.columns(), kladr), indexOf(m.fields(), QStringLiteral("КЛАДР (текст)")));
        ASSERT_TRUE(m.canAccept());
        // The relations keep each title as it was written, blanks included.
        const RelationList before = m.relations(kFields);
        ASSERT_EQ(before.size(), 3u);
        EXPECT_EQ(before[1].ExcelTitle, area) << c.name;

        // offer and PairedTitleChange give the same answer, so the dialog and the run judge a
        // workbook alike.
        EXPECT_EQ(m.offer(c.headers, kFields), c.change) << c.name;
        EXPECT_EQ(PairedTitleChange(before, c.headers), c.change) << c.name;
        // When the pairs stay, only the unpaired columns are offered; after a change, the lists
        // are filled anew from the new headers.
        EXPECT_EQ(texts(m.columns()), c.columns) << c.name;
        if (c.change.isEmpty()) {
            EXPECT_EQ(m.pairs().size(), 3u) << c.name;
            EXPECT_TRUE(m.canAccept()) << c.name;
            // The kladr relation still reads column 4.
            EXPECT_EQ(m.relations(kFields)[2].ExcelColumn, 4) << c.name;
        } else {
            EXPECT_TRUE(m.pairs().empty()) << c.name;
            EXPECT_EQ(m.unpairedRequired(), 2) << c.name;
        }
    }
}

// The run reads the header row as it loads: a date the preview showed as "01.03.2024" is a day
// number there and is still the same title; a title that is too long is cut in the line.
TEST(ColumnMapping, TheRunReadsTheTitlesAsThePreviewShowedThem) {
    SheetData sheet;
    sheet.setNumber(0, 0, 45352);  // 01.03.2024
    sheet.setText(0, 1, QStringLiteral("Площадь"));
    sheet.setText(0, 2, QString(300, QLatin1Char('x')));
    // The leading blank in " Площадь" does not count against the sheet's "Площадь".
    const RelationList dated = {{1, QStringLiteral("CadastralNo2"), QStringLiteral("01.03.2024")},
                                {2, QStringLiteral("Area"), QStringLiteral(" Площадь")},
                                {3, QStringLiteral("Name"), {}}};  // no title: not checked
    // The third argument picks the header row. With 1, the titles come from the row filled above;
    // with 2, they come from an empty row, so column 1 is reported as having no title.
    EXPECT_EQ(PairedTitleChange(dated, sheet, 1), QString());
    EXPECT_EQ(PairedTitleChange(dated, sheet, 2),
              QStringLiteral("в столбце 1 нет заголовка, а при сопоставлении столбцов был \"01.03.2024\""));
    // The 300-character title is cut to 100 characters and an ellipsis, and "%1" in the paired
    // title appears as written.
    const RelationList other = {{3, QStringLiteral("Name"), QStringLiteral("Наименование %1")}};
    EXPECT_EQ(PairedTitleChange(other, sheet, 1),
              QStringLiteral("в столбце 3 заголовок \"") + QString(100, QLatin1Char('x')) +
                  QStringLiteral("…\", а при сопоставлении столбцов был \"Наименование %1\""));
}
