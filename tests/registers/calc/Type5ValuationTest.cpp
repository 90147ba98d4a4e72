#include "RegisterProject.h"
#include "registers/calc/Type5Valuation.h"
#include <gtest/gtest.h>

using namespace velm::registers;

TEST(Type5Valuation, NeighbourItems) {
    struct Case { QString text; QStringList items; } cases[] = {
        {"40;60", {"40", "60"}},
        {"40\n60", {"40", "60"}},
        {"40; ;60", {"40", "60"}},
        {" 40 ;\r\n\t60\t;;", {"40", "60"}},
        {"", {}},
    };
    for (const Case& c : cases) EXPECT_EQ(NeighbourItems(c.text), c.items) << c.text.toStdString();
}

// An item is read as every figure that comes in is: as a whole, never from its front, and an
// item that is no figure reads as none (not as 0).
TEST(Type5Valuation, ItemFigure) {
    struct Case { QString item; std::optional<double> value; } cases[] = {
        {"12,5", 12.5}, {".5", 0.5}, {"7.", 7}, {"1 000", 1000}, {"-3.5e1", -35}, {"9999999999999998", 9999999999999998.0},
        {"40 %", std::nullopt}, {"абв", std::nullopt}, {"-3.5e1x", std::nullopt}, {"1.2.3", std::nullopt},
        {"0x10", std::nullopt}, {"1e309", std::nullopt}, {"1e-400", std::nullopt}, {"inf", std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(ItemFigure(c.item), c.value) << c.item.toStdString();
}

TEST(Type5Valuation, AdjacentSpecificValue) {
    struct Case { QString perimeters, values; std::optional<double> result; Type5Gap gap = Type5Gap::None; } cases[] = {
        {"40;60", "100,5;200", 160.2},
        {"40\n60", "100,5\n200", 160.2},
        {"40;60", "1;2;3", std::nullopt, Type5Gap::FewerShares},
        {"40;60;99", "100;200", 160.0},           // the extra share is ignored
        {"", "", std::nullopt, Type5Gap::NoNeighbours},
        {"40", "", std::nullopt, Type5Gap::NoNeighbours},
        {"", "100", std::nullopt, Type5Gap::FewerShares},
        {"50;30", "100;100", 80.0},               // shares are not scaled to 100
        {"1", "0.005", std::nullopt, Type5Gap::NotPositive},  // 0.00005
        {"1", "0.011", 0.00011},
        // Figures a neighbour list can carry by mistake: nothing is computed from them.
        {"-10", "100", std::nullopt, Type5Gap::BadItems},
        {"500", "100", std::nullopt, Type5Gap::BadItems},
        {"50", "-100", std::nullopt, Type5Gap::BadItems},
        {"100", "1e308", std::nullopt, Type5Gap::OutOfRange},
        {"100", "1e200;1e200", std::nullopt, Type5Gap::FewerShares},
        {"100;100", "1e200;1e200", std::nullopt, Type5Gap::OutOfRange},
        {"100", "1e16", std::nullopt, Type5Gap::OutOfRange},
        {"100", "9e15", 9e15},                    // near the ceiling: kept
        // An item that is no figure is not read as 0: nothing is computed.
        {"0x10;50", "100;200", std::nullopt, Type5Gap::NoFigure},
        {"50", "1e309", std::nullopt, Type5Gap::NoFigure},
        {"40 %;60", "100;200", std::nullopt, Type5Gap::NoFigure},
        // Nor is an item read as another figure than it writes (9007199254740992).
        {"100", "9007199254740993", std::nullopt, Type5Gap::NoFigure},
        {"100", "0.30000000000000004", 0.30000000000000004},
    };
    for (const Case& c : cases) {
        Type5Gap gap = Type5Gap::NoNeighbours;
        const auto v = AdjacentSpecificValue(c.perimeters, c.values, &gap);
        ASSERT_EQ(v.has_value(), c.result.has_value()) << c.perimeters.toStdString();
        if (v) EXPECT_NEAR(*v, *c.result, 1e-12) << c.perimeters.toStdString();
        EXPECT_EQ(gap, c.gap) << c.perimeters.toStdString() << " / " << c.values.toStdString();
    }
}

TEST(Type5Valuation, WritesEachListedPlotByItsId) {
    RegisterProject p;
    // Two plots share a cadastral number and a third has none: each keeps its own value.
    const qint64 a = p.addPlot({"34:01:0000001:0001", 5, 10, kDistrictA});
    const qint64 b = p.addPlot({"34:01:0000001:0001", 5, 10, kDistrictA});
    const qint64 unnumbered = p.addPlot({"", 5, 10, kDistrictA});
    const qint64 elsewhere = p.addPlot({"34:02:0000001:0001", 5, 10, kDistrictB, 42.0});
    auto lists = [&](qint64 id, const char* perimeters, const char* values) {
        p.db.exec("UPDATE Type5 SET BorderPerimetrs = ?1, BorderSCCosts = ?2 WHERE ParcelID = ?3", {perimeters, values, id});
    };
    lists(a, "100", "10");
    lists(b, "100", "20");
    lists(unnumbered, "50", "10");
    lists(elsewhere, "100", "1");
    p.db.exec("UPDATE Parcels SET CadastralNo = '' WHERE ID = ?1", {unnumbered});
    p.db.exec("UPDATE Parcels SET SCCost = 99 WHERE ID = ?1", {a});

    ListRequest r;
    r.calcType = 5;
    r.kladrCode = kDistrictA;
    const auto result = ValueType5List(p.db, BuildRegisterList(p.db, p.settings(), r));
    EXPECT_EQ(result.plotsWritten, 3);
    EXPECT_EQ(result.plotsValued, 3);
    EXPECT_EQ(Type5EndMessage(result), QStringLiteral("Рассчитаны УПКС участков: 3 из 3."));
    EXPECT_DOUBLE_EQ(p.plotValue(a, "SCCost").toDouble(), 10);
    EXPECT_DOUBLE_EQ(p.plotValue(b, "SCCost").toDouble(), 20);
    EXPECT_DOUBLE_EQ(p.plotValue(unnumbered, "SCCost").toDouble(), 5);
    EXPECT_DOUBLE_EQ(p.plotValue(elsewhere, "SCCost").toDouble(), 42);  // not listed

    lists(a, "", "");
    const auto again = ValueType5List(p.db, BuildRegisterList(p.db, p.settings(), r));
    EXPECT_TRUE(p.plotValue(a, "SCCost").isNull());
    // The run ends by saying how many plots it valued, and why the others have no value.
    EXPECT_EQ(again.plotsValued, 2);
    EXPECT_EQ(Type5EndMessage(again),
              QStringLiteral("Рассчитаны УПКС участков: 2 из 3. Без значения (нет данных о смежных участках): 1."));

    // Lists of different lengths are named as such, not as missing neighbours.
    lists(b, "100", "20;30");
    lists(unnumbered, "0", "10");
    const auto mixed = ValueType5List(p.db, BuildRegisterList(p.db, p.settings(), r));
    EXPECT_EQ(Type5EndMessage(mixed),
              QStringLiteral("Рассчитаны УПКС участков: 0 из 3. Без значения (нет данных о смежных участках): 1. "
                             "Без значения (долей периметра меньше, чем УПКС смежных участков): 1. Без значения "
                             "(сумма произведений долей периметра на УПКС смежных участков не больше 0,0001): 1."));
}
