#include "excel/import/ColumnMapping.h"
#include <gtest/gtest.h>

using namespace velm::excel;
using velm::db::FieldType;

namespace {
const std::vector<MappingField> kFields = {
    {QStringLiteral("ID"), QStringLiteral("Код"), FieldType::AutoInc, 0},
    {QStringLiteral("CadastralNo2"), QStringLiteral("Кадастровый||номер"), FieldType::Text, 10},
    {QStringLiteral("Area"), QStringLiteral("Площадь||га"), FieldType::Float, 1},
    {QStringLiteral("KLADR"), QStringLiteral("КЛАДР"), FieldType::Integer, 12},
    {QStringLiteral("DateRecord"), QStringLiteral("Дата"), FieldType::DateTime, 1},
    {QStringLiteral("Notes"), QStringLiteral("Примечание"), FieldType::Memo, 1},
};
const QStringList kHeaders = {QStringLiteral("Номер"), QStringLiteral("  "), QStringLiteral(" Площадь "),
                              QStringLiteral("Код адреса")};

QStringList texts(const std::vector<ColumnMapping::Item>& items) {
    QStringList out;
    for (const auto& i : items) out << i.text;
    return out;
}
int indexOf(const std::vector<ColumnMapping::Item>& items, const QString& text) {
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i].text == text) return static_cast<int>(i);
    return -1;
}
}  // namespace

TEST(ColumnMapping, ListsOfferTitledColumnsAndTaggedFields) {
    ColumnMapping m;
    m.fill(kHeaders, kFields);
    EXPECT_EQ(texts(m.columns()), (QStringList{QStringLiteral(" Площадь "), QStringLiteral("Код адреса"),
                                               QStringLiteral("Номер")}));
    EXPECT_EQ(texts(m.fields()),
              (QStringList{QStringLiteral("Дата (дата время)"), QStringLiteral("Кадастровый номер (текст)"),
                           QStringLiteral("КЛАДР (текст)"), QStringLiteral("Площадь га (дробное число)"),
                           QStringLiteral("Примечание (текст (> 255 символов))")}));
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
    EXPECT_EQ(m.unpair(1), 0);  // the last pair removed: the one before is selected
    EXPECT_EQ(m.unpairedRequired(), 1);
    EXPECT_FALSE(m.canAccept());
    EXPECT_NE(indexOf(m.fields(), QStringLiteral("КЛАДР (текст)")), -1);
    EXPECT_EQ(m.columns()[indexOf(m.columns(), QStringLiteral("Код адреса"))].object, 4);
    EXPECT_EQ(m.unpair(0), -1);
    EXPECT_EQ(m.unpairedRequired(), 2);
    EXPECT_EQ(m.unpair(0), -1);  // nothing left to remove
}

TEST(ColumnMapping, NoTaggedFieldNeverAccepts) {
    ColumnMapping m;
    m.fill(kHeaders, {{QStringLiteral("ID"), {}, FieldType::Integer, 0}});
    EXPECT_TRUE(m.fields().empty());
    EXPECT_FALSE(m.canPair(0, 0));
    EXPECT_FALSE(m.canAccept());
    m.fill({QStringLiteral(""), QStringLiteral(" ")}, kFields);
    EXPECT_TRUE(m.columns().empty());
}
