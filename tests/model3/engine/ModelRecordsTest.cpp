/*
 * Round-trips the stored model blocks: factor names joined by semicolons, coefficients as
 * consecutive little-endian doubles, and a label section per factor. DecodeStoredModel must
 * rebuild all three and throw ModelError on malformed blocks.
 */
#include "model3/engine/ModelRecords.h"
#include <gtest/gtest.h>

using namespace velm::model3;

namespace {

// The cast to char keeps only the low byte, so 0xff becomes byte 255.
QByteArray bytes(std::initializer_list<int> values) {
    QByteArray out;
    for (int v : values) out.append(static_cast<char>(v));
    return out;
}

}  // namespace

TEST(ModelRecords, LinearModelOnOneNumericFactorIsStoredByteForByte) {
    EXPECT_EQ(EncodeModelFactors({"FF12"}), "FF12");
    const QByteArray factors = EncodeFactorsData({10.0, 2.0});
    // 10.0 = 0x4024000000000000, 2.0 = 0x4000000000000000, little-endian.
    EXPECT_EQ(factors, bytes({0, 0, 0, 0, 0, 0, 0x24, 0x40, 0, 0, 0, 0, 0, 0, 0, 0x40}));
    // A factor with no labels still writes its 4-byte zero count.
    EXPECT_EQ(EncodeLabelsData({{}}), bytes({0, 0, 0, 0}));
}

TEST(ModelRecords, QualitativeLabelsAreStoredAsCountThenCodeAndLabelPairs) {
    std::vector<std::vector<QLABEL>> labels(2);
    labels[1] = {QLABEL{"a", 1, 0, 0.8}, QLABEL{"b", 2, 0, 1.25}};
    EXPECT_EQ(EncodeModelFactors({"FF12", "FI7"}), "FF12;FI7");
    const QByteArray block = EncodeLabelsData(labels);
    // 32 bytes are made of a count of 0 for the first factor, a count of 2 for the second, then
    // two pairs of a 4-byte code and an 8-byte label: 4 + 4 + 2 x 12.
    ASSERT_EQ(block.size(), 32);
    EXPECT_EQ(block.left(12), bytes({0, 0, 0, 0, 2, 0, 0, 0, 1, 0, 0, 0}));
    // 1.25 = 0x3FF4000000000000
    EXPECT_EQ(block.mid(24), bytes({0, 0, 0, 0, 0, 0, static_cast<char>(0xF4), 0x3F}));

    const StoredModel model = DecodeStoredModel("FF12;FI7", EncodeFactorsData({1.5, -0.25, 3.0}), block);
    EXPECT_EQ(model.factorColumns, QStringList({"FF12", "FI7"}));
    EXPECT_EQ(model.coefficients, std::vector<double>({1.5, -0.25, 3.0}));
    ASSERT_EQ(model.labels.size(), 2u);
    EXPECT_TRUE(model.labels[0].empty());
    ASSERT_EQ(model.labels[1].size(), 2u);
    EXPECT_EQ(model.labels[1][0].FCode, 1);
    EXPECT_DOUBLE_EQ(model.labels[1][0].Label, 0.8);
    EXPECT_EQ(model.labels[1][1].FCode, 2);
    EXPECT_DOUBLE_EQ(model.labels[1][1].Label, 1.25);
}

TEST(ModelRecords, DamagedBlocksAreRefused) {
    struct Case {
        const char* what;
        QString factors;
        QByteArray coefficients;
        QByteArray labels;
    };
    // Each case breaks one size rule: 12 bytes are not whole doubles, a count of 2 is followed by
    // one code only, a stray byte follows a zero count, and four 0xff bytes read as a count of -1.
    const Case cases[] = {
        {"coefficients not whole doubles", "FF1", QByteArray(12, 0), bytes({0, 0, 0, 0})},
        {"fewer coefficients than factors", "FF1;FF2", EncodeFactorsData({1, 2}), bytes({0, 0, 0, 0, 0, 0, 0, 0})},
        {"label section cut short", "FI1", EncodeFactorsData({1, 2}), bytes({2, 0, 0, 0, 1, 0, 0, 0})},
        {"bytes left over", "FF1", EncodeFactorsData({1, 2}), bytes({0, 0, 0, 0, 9})},
        {"negative count", "FI1", EncodeFactorsData({1, 2}), bytes({0xff, 0xff, 0xff, 0xff})},
    };
    for (const Case& c : cases) EXPECT_THROW(DecodeStoredModel(c.factors, c.coefficients, c.labels), ModelError) << c.what;
}

TEST(ModelRecords, FactorListLongerThanItsColumnIsRefused) {
    QStringList columns;
    while (columns.join(';').size() <= kModelFactorsCapacity) columns << QString("FF%1").arg(1000 + columns.size());
    EXPECT_THROW(EncodeModelFactors(columns), ModelError);
    columns.removeLast();
    EXPECT_NO_THROW(EncodeModelFactors(columns));
}

TEST(ModelRecords, FreshFactorStartsWithEmptyRangesAndCopiesAreIndependent) {
    FACTOR f;
    // Minimums start at 3e30 and maximums at -3e30, so the first recorded value replaces both.
    EXPECT_EQ(f.MinTrain, 3e30);
    EXPECT_EQ(f.MinControl, 3e30);
    EXPECT_EQ(f.MinGroup, 3e30);
    EXPECT_EQ(f.MaxTrain, -3e30);
    EXPECT_EQ(f.MaxControl, -3e30);
    EXPECT_EQ(f.MaxGroup, -3e30);
    f.Codes = {FactorCode{"1", {10.0}}};
    f.Texts = {"one"};
    FACTOR copy = f;
    copy.Codes[0].Costs.push_back(20.0);
    EXPECT_EQ(f.Codes[0].Costs.size(), 1u);
    EXPECT_EQ(copy.Texts, f.Texts);
}
