// K4 of a soil and crop: every applicable negative-property table multiplies it, each applied
// factor leaves its trace line, and crop groups pick rows and columns.
#include "AgroFixture.h"
#include "agro/calc/K4Calculator.h"
#include <gtest/gtest.h>

using namespace velm::agro;
using agrotest::MakeReference;

namespace {

// Soil fills only the K4Soil fields these cases vary. Signs default to six zeros, so a case that
// passes {9} still has zeros in the other five slots.
K4Soil Soil(int pochva, int lit, int height, std::array<int, 6> signs = {}) {
    K4Soil s;
    s.pochvaId = pochva;
    s.litologyId = lit;
    s.heightG = height;
    s.signs = signs;
    return s;
}

// Appends "\r\n" after every line, the last one included, so an empty list gives an empty QString.
// That is what a calc that traced nothing must produce.
QString Lines(const std::vector<const char*>& lines) {
    QString t;
    for (const char* l : lines) t += QString::fromUtf8(l) + QStringLiteral("\r\n");
    return t;
}

// ref is declared before k4, so it is built before k4 is constructed from it. The failing-table
// test replaces a table in ref after k4 exists and expects calc to report that table, so it relies
// on k4 reading ref's current contents.
class K4Test : public ::testing::Test {
protected:
    AgroReference ref = MakeReference();
    // The C locale writes decimals with a point, which is why the expected trace reads "K4 = 0.83"
    // rather than a comma form.
    K4Calculator k4{ref, QLocale::c()};
};

// One scenario: the soil and crop fed to calc, the product K4 must equal, and the exact trace
// lines in order.
struct K4Case {
    const char* what;
    K4Soil soil;
    int crop;
    double expected;
    std::vector<const char*> trace;
};

}  // namespace

// Each case checks that the factors of all applicable tables are multiplied together. The trace
// must show, for each consulted sign, its code line first and then the factor line. In the
// five-table case the product is 0.83 x 0.832 x 0.813 x 0.848 x 0.75, about 0.357.
TEST_F(K4Test, ProductOfApplicableTablesWithTrace) {
    // The two cases on soil 342 show how the crop changes the result. Crop 8 reads the VAll column
    // of table 5.11 (0.882 against 0.832 for crop 5), while table 5.7 gives it 0, so the product
    // is 0. The compaction case shows a value built from three parts: 0.9 - 0.023 + 0.03 = 0.907.
    const std::vector<K4Case> cases = {
        {"no negative property", Soil(341, 1, 30), 1, 1.0, {}},
        {"slope, stoniness, carbonates, compaction and waterlogging 5.7",
         Soil(342, 3, 30, {2, 38, 57, 32, 51, 0}), 5, 0.83 * 0.832 * 0.813 * 0.848 * 0.75,
         {"Код доп. признака: 2", "Крутизна склонов (Табл. 5.10), K4 = 0.83", "Код доп. признака: 38",
          "Каменистость и щебнистость (Табл. 5.11), K4 = 0.832", "Код доп. признака: 57",
          "Карбонатность (Табл. 5.11), K4 = 0.813", "Код доп. признака: 32", "Код мелиорат. состояния: 1",
          "Уплотнение гумусовых горизонтов (Табл. 5.11), K4 = 0.848", "Код доп. признака: 51",
          "Переувлажнение (Табл. 5.7), K4 = 0.75"}},
        {"maize for silage is excluded by table 5.7; table 5.11 reads VAll",
         Soil(342, 3, 30, {2, 38, 57, 32, 51, 0}), 8, 0.0,
         {"Код доп. признака: 2", "Крутизна склонов (Табл. 5.10), K4 = 0.83", "Код доп. признака: 38",
          "Каменистость и щебнистость (Табл. 5.11), K4 = 0.882", "Код доп. признака: 57",
          "Карбонатность (Табл. 5.11), K4 = 0.863", "Код доп. признака: 32", "Код мелиорат. состояния: 1",
          "Уплотнение гумусовых горизонтов (Табл. 5.11), K4 = 0.898", "Код доп. признака: 51",
          "Переувлажнение (Табл. 5.7), K4 = 0"}},
        {"salt marsh applies P14 before the signs and not again for sign 9", Soil(775, 1, 30, {9}), 1, 0.641,
         {"Солончаки (Табл. 5.1), K4 = 0.641"}},
        {"signs 12 and 13 of a salt marsh read P8", Soil(500, 1, 30, {12}), 5, 0.585,
         {"Код доп. признака: 12", "Солончаки (Табл. 5.1), K4 = 0.585"}},
        {"solonetz and its thickness", Soil(745, 1, 30, {45}), 7, 0.417 * 0.62,
         {"Солонцы (Табл. 5.2), K4 = 0.417", "Код доп. признака: 45", "Мощность солонцов (Табл. 5.3), K4 = 0.62"}},
        {"only the first sign A counts", Soil(500, 2, 50, {53, 51}), 1, 0.71,
         {"Код доп. признака: 53", "Переувлажнение (Табл. 5.7), K4 = 0.71"}},
        {"no sign B: table 5.9 by the soil's tens part", Soil(201, 5, 50), 1, 0.6051,
         {"Переувлажнение (Табл. 5.9), K4 = 0.6051"}},
        {"melioration 99: table 5.15 applies, 5.13 is not consulted", Soil(342, 3, 50, {99, 52, 26}), 1, 0.79,
         {"Код доп. признака: 52", "Переувлажнение (Табл. 5.15), K4 = 0.79"}},
        {"melioration 99: neither 5.15 nor 5.14, so 5.13 with sign B", Soil(201, 5, 50, {99, 26}), 10, 0.556,
         {"Код доп. признака: 26", "Переувлажнение (Табл. 5.13), K4 = 0.556"}},
        {"melioration 98, lithology 12, soil of list B: perennial grasses", Soil(371, 12, 50, {98}), 6, 0.86 * 0.77,
         {"Литологическое строение (Табл. 5.4,5,6), K4 = 0.86", "Переувлажнение (Табл. 5.18), K4 = 0.77"}},
        {"melioration 98, lithology 12, soil of list B: any other crop gets 0", Soil(371, 12, 50, {98}), 1, 0.0,
         {"Литологическое строение (Табл. 5.4,5,6), K4 = 0.81", "Переувлажнение (Табл. 5.18), K4 = 0"}},
        {"compaction under melioration reads code 3", Soil(341, 1, 30, {100, 43}), 1, 0.9 - 0.023 + 0.03,
         {"Код доп. признака: 43", "Код мелиорат. состояния: 3", "Уплотнение гумусовых горизонтов (Табл. 5.11), K4 = 0.907"}},
        {"peat lithology table 5.12", Soil(671, 17, 30), 12, 0.94,
         {"Литологическое строение торфяной почвы (Табл. 5.12), K4 = 0.94"}},
    };
    // A fresh QString per case keeps traces from running into each other. After a successful calc,
    // currentTable must be back at 0. After a throw it keeps the failing table's number, as the
    // last test checks.
    for (const K4Case& c : cases) {
        QString trace;
        EXPECT_NEAR(k4.calc(c.soil, c.crop, &trace), c.expected, 1e-12) << c.what;
        EXPECT_EQ(trace, Lines(c.trace)) << c.what;
        EXPECT_EQ(k4.currentTable(), 0) << c.what;
    }
}

// Each lookup returns a K4Factor. {false, 1.0} means the table does not apply, and 1.0 leaves the
// product unchanged. {true, 0.0} means the table applies but excludes the crop, which zeroes the
// whole K4.
TEST_F(K4Test, CropGroupsPickRowsAndColumns) {
    struct Case {
        const char* what;
        K4Factor f;
        K4Factor expected;
    };
    // These cases pin the crop-to-column mapping of each table. For example, in 5.4-5.6 soy reads
    // the cereals' column V1 and sunflower reads V12. In 5.16 lithology 21 maps to column L12 and
    // lithology 29 to L28.
    const std::vector<Case> cases = {
        {"5.4-5.6 cereals read V1", k4.lookupT5_4_5_6(7, 3), {true, 0.81}},
        {"5.4-5.6 soy reads V1", k4.lookupT5_4_5_6(7, 13), {true, 0.81}},
        {"5.4-5.6 sunflower reads V12", k4.lookupT5_4_5_6(7, 12), {true, 0.92}},
        {"5.4-5.6 maize for silage gets 0", k4.lookupT5_4_5_6(7, 8), {true, 0.0}},
        {"5.4-5.6 lithology 15 does not apply", k4.lookupT5_4_5_6(15, 1), {false, 1.0}},
        {"5.7 maize for grain reads V5", k4.lookupT5_7(0, 342, 3, 9), {true, 0.75}},
        {"5.7 fibre flax reads V5", k4.lookupT5_7(0, 342, 3, 10), {true, 0.75}},
        {"5.7 annual grasses read V7", k4.lookupT5_7(0, 342, 3, 7), {true, 0.77}},
        {"5.9 maize for grain reads row 5", k4.lookupT5_9(0, 201, 5, 9), {true, 0.6055}},
        {"5.9 fibre flax keeps row 10", k4.lookupT5_9(0, 201, 5, 10), {true, 0.606}},
        {"5.9 lithology 16 does not apply", k4.lookupT5_9(26, 201, 16, 1), {false, 1.0}},
        {"5.12 sunflower reads V9", k4.lookupT5_12(671, 17, 12), {true, 0.94}},
        {"5.12 mineral soil does not apply", k4.lookupT5_12(341, 17, 12), {false, 1.0}},
        {"5.3 annual grasses read V1", k4.lookupT5_3(44, 745, 7), {true, 0.61}},
        {"5.3 perennial grasses read V6", k4.lookupT5_3(47, 745, 6), {true, 0.74}},
        {"5.3 potato gets 0", k4.lookupT5_3(44, 745, 5), {true, 0.0}},
        {"5.3 soy gets 0", k4.lookupT5_3(44, 745, 13), {true, 0.0}},
        {"5.2 fibre flax gets 0", k4.lookupT5_2(15, 500, 10), {true, 0.0}},
        {"5.1 fibre flax reads its row", k4.lookupT5_1(10, 500, 10), {true, 0.61}},
        {"5.11 potato reads V5", k4.lookupT5_11(40, 0, 5), {true, 0.83}},
        {"5.11 maize for silage reads VAll, never 0", k4.lookupT5_11(40, 0, 8), {true, 0.88}},
        {"5.11 melioration code 2 does not apply", k4.lookupT5_11(40, 2, 1), {false, 1.0}},
        {"5.16 lithology 21 reads L12", k4.lookupT5_16(0, 201, 21, 6), {true, 0.562}},
        {"5.16 lithology 23 reads L14", k4.lookupT5_16(0, 201, 23, 6), {true, 0.564}},
        {"5.16 lithology 25 reads L13", k4.lookupT5_16(0, 201, 25, 6), {true, 0.563}},
        {"5.16 lithology 11 reads L9", k4.lookupT5_16(0, 201, 11, 6), {true, 0.559}},
        {"5.16 lithology 29 reads L28", k4.lookupT5_16(0, 201, 29, 6), {true, 0.578}},
        {"5.16 any crop but 6 gets 0", k4.lookupT5_16(0, 201, 5, 1), {true, 0.0}},
        {"5.17 by sign A 54 represents 342", k4.lookupT5_17(54, 500, 3, 6), {true, 0.66}},
        {"5.17 sign A 53 does not apply", k4.lookupT5_17(53, 500, 3, 6), {false, 1.0}},
        {"5.10 slope group 2", k4.lookupT5_10(1, 41, 3, 1), {true, 0.89}},
        {"5.10 sign 6 does not apply", k4.lookupT5_10(6, 41, 3, 1), {false, 1.0}},
    };
    // applied must match exactly; value may differ by at most 1e-12.
    for (const Case& c : cases) {
        EXPECT_EQ(c.f.applied, c.expected.applied) << c.what;
        EXPECT_NEAR(c.f.value, c.expected.value, 1e-12) << c.what;
    }
}

// slopeGroup depends on both height and lithology. At height 40, lithology 2 gives group 1 and
// lithology 5 gives group 3. A result of 0 (40/1, 40/15) means no slope group.
TEST(K4Rules, SlopeGroupsAndSoilSubstitution) {
    struct Slope {
        int height, lit, group;
    };
    for (const Slope& s : std::vector<Slope>{{41, 3, 2}, {41, 27, 2}, {41, 9, 4}, {40, 2, 1}, {40, 8, 1}, {40, 5, 3},
                                             {50, 12, 5}, {50, 26, 5}, {50, 22, 6}, {40, 1, 0}, {40, 15, 0}})
        EXPECT_EQ(K4Calculator::slopeGroup(s.height, s.lit), s.group) << s.height << " cm, lithology " << s.lit;

    struct Map {
        int soil, a, b, c;
    };
    // Each soil code has three substitute codes, one per map, and 0 means the map has no
    // substitute. For example, 821 has none under A but maps to 371 under B and C, and 500 has no
    // substitute under any map.
    for (const Map& m : std::vector<Map>{{711, 711, 711, 372}, {851, 711, 711, 372}, {821, 0, 371, 371},
                                         {823, 371, 0, 0}, {343, 342, 342, 342}, {601, 341, 341, 341}, {500, 0, 0, 0}}) {
        EXPECT_EQ(K4Calculator::soilMapA(m.soil), m.a) << m.soil;
        EXPECT_EQ(K4Calculator::soilMapB(m.soil), m.b) << m.soil;
        EXPECT_EQ(K4Calculator::soilMapC(m.soil), m.c) << m.soil;
    }
}

// The same trace string is reused after the throw; only the exception and currentTable are checked
// here, not the trace text.
TEST_F(K4Test, MissingKeyOrColumnNamesTheFailingTable) {
    QString trace;
    // No row (342, 4) in table 5.7.
    EXPECT_THROW(k4.calc(Soil(342, 4, 30), 1, &trace), CalcError);
    EXPECT_EQ(k4.currentTable(), 7);

    // T5_1 is replaced by a table that has P8 but no P14. The salt-marsh soil 775 reads P14 before
    // its signs (as in the first test), so calc must fail on the missing column.
    ref.tables["T5_1"] = agrotest::Table("T5_1", {"VegetableID", "P8"}, {{1, 0.5}});
    // try/catch is used instead of EXPECT_THROW so the message can be inspected. FAIL is reached
    // only if calc returns normally.
    try {
        k4.calc(Soil(775, 1, 30), 1, &trace);
        FAIL() << "a missing column must fail";
    } catch (const CalcError& e) {
        EXPECT_EQ(e.message(), QStringLiteral("В таблице T5_1 нет поля P14"));
    }
    // Like the missing row, which left currentTable at 7, the missing column leaves it at the
    // number of the table being read.
    EXPECT_EQ(k4.currentTable(), 1);
}
