/*
 * Checks how Type1Valuation values the plots of land users from the area-weighted mean of soil
 * values, and what a run reports. The mean is taken from the land user's own soil rows, else from
 * its district's, else from the region's. Each test builds a fresh RegisterProject through
 * Type1Project and runs Value over land-user ids with a Type1MeanCache it owns. It then reads
 * SCCost and Cost back from the plots and checks the result counts and messages. In the expected
 * figures a soil value shows up divided by 10000, so 40000 becomes 4.
 */
#include "RegisterProject.h"
#include "registers/calc/Type1Valuation.h"
#include <gtest/gtest.h>

using namespace velm::registers;

namespace {

// Adds a helper that builds land users which own type-1 plots, so each test can set up its data in
// a single call.
struct Type1Project : RegisterProject {
    // A land user with plots of the given areas; returns the land user.
    qint64 landUserWithPlots(const QString& name, const QString& kladr, std::initializer_list<double> areas,
                             std::vector<qint64>* plots = nullptr) {
        // An empty areas list gives a land user with no plots, which the tests use only to carry
        // soil rows.
        const qint64 zor = addLandUser(name, kladr);
        for (double a : areas) {
            // Each plot has an empty cadastral number and calc type 1, with the given area and
            // address code. The ids are collected only when a vector is passed.
            const qint64 id = addPlot({"", 1, a, kladr});
            linkType1(id, zor);
            if (plots) plots->push_back(id);
        }
        return zor;
    }
};

}  // namespace

TEST(Type1Valuation, AreaWeightedMeanOfTheLandUsersSoils) {
    Type1Project p;
    std::vector<qint64> plots;
    const qint64 zor = p.landUserWithPlots("Заря", kDistrictA, {100, 250}, &plots);
    // Mean: (30*100000 + 10*60000) / 40 = 90000, expected as SCCost 9. Cost is SCCost times plot
    // area: 9*100 = 900 and 9*250 = 2250.
    p.addSoilRow(zor, 30, 100000);
    p.addSoilRow(zor, 10, 60000);
    Type1MeanCache cache;
    Type1Valuation v(p.db, cache);
    const auto r = v.Value({zor});
    EXPECT_EQ(r.plotsWritten, 2);
    EXPECT_DOUBLE_EQ(p.plotValue(plots[0], "SCCost").toDouble(), 9.0);
    EXPECT_DOUBLE_EQ(p.plotValue(plots[0], "Cost").toDouble(), 900.0);
    EXPECT_DOUBLE_EQ(p.plotValue(plots[1], "Cost").toDouble(), 2250.0);
}

TEST(Type1Valuation, SoilRowWithoutValueCountsInTheAreaOnly) {
    Type1Project p;
    std::vector<qint64> plots;
    const qint64 zor = p.landUserWithPlots("Заря", kDistrictA, {100}, &plots);
    // The valueless row still adds its 10 ha to the divisor: 10*100000 / 20 = 50000, expected as
    // 5.
    p.addSoilRow(zor, 10, 100000);
    p.addSoilRow(zor, 10, QVariant());
    Type1MeanCache cache;
    Type1Valuation(p.db, cache).Value({zor});
    EXPECT_DOUBLE_EQ(p.plotValue(plots[0], "SCCost").toDouble(), 5.0);
}

TEST(Type1Valuation, SoilLessLandUsersFallBackToDistrictThenRegion) {
    Type1Project p;
    // District A has soils (mean 4); district B has none, so its land users take the region mean.
    const qint64 soilsA = p.landUserWithPlots("Поле", kDistrictA, {});
    p.addSoilRow(soilsA, 10, 40000);
    // This land user's address lies outside both districts, so its soils count only toward the
    // region mean.
    const qint64 soilsElsewhere = p.landUserWithPlots("Дальний", "3400300000000", {});
    p.addSoilRow(soilsElsewhere, 30, 80000);   // region mean: (10*4 + 30*8)/40 = 7
    std::vector<qint64> b1, b2, a;
    // Neither B land user has soils and district B has none, so both take the region mean of 7.
    // A-1 has no soils either but takes district A's mean of 4.
    const qint64 zorB1 = p.landUserWithPlots("Б-1", kDistrictB, {10}, &b1);
    const qint64 zorB2 = p.landUserWithPlots("Б-2", kDistrictB, {10}, &b2);
    const qint64 zorA = p.landUserWithPlots("А-1", kDistrictA, {10}, &a);
    Type1MeanCache cache;
    Type1Valuation v(p.db, cache);
    // The first B land user needs the region mean. The second gets the same 7, whether it is read
    // from the cache or computed again.
    v.Value({zorB1, zorB2, zorA});  // the region mean is worked out first
    EXPECT_DOUBLE_EQ(p.plotValue(b1[0], "SCCost").toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(p.plotValue(b2[0], "SCCost").toDouble(), 7.0);
    EXPECT_DOUBLE_EQ(p.plotValue(a[0], "SCCost").toDouble(), 4.0);
}

TEST(Type1Valuation, ZeroTotalAreaGivesNoMeanAndTheNextLevelIsTaken) {
    Type1Project p;
    std::vector<qint64> plots;
    const qint64 zor = p.landUserWithPlots("Пустошь", kDistrictA, {10}, &plots);
    // Soil rows of 0 ha give a total area of 0, so there is no own mean and no district A mean
    // rather than a division by zero.
    p.addSoilRow(zor, 0, 100000);
    const qint64 other = p.landUserWithPlots("Сосед", kDistrictB, {});
    p.addSoilRow(other, 10, 20000);
    Type1MeanCache cache;
    Type1Valuation v(p.db, cache);
    v.Value({zor});
    // District A's soil rows also add up to 0 ha, so the region mean (2) is taken.
    EXPECT_DOUBLE_EQ(p.plotValue(plots[0], "SCCost").toDouble(), 2.0);

    // In a project with no soil rows at all, no level has a mean. The land user is counted as
    // skipped and its plot gets no SCCost.
    Type1Project empty;
    std::vector<qint64> lone;
    const qint64 nothing = empty.landUserWithPlots("Никто", kDistrictA, {10}, &lone);
    Type1MeanCache cache2;
    const auto r = Type1Valuation(empty.db, cache2).Value({nothing});
    EXPECT_EQ(r.landUsersSkipped, 1);
    EXPECT_TRUE(empty.plotValue(lone[0], "SCCost").isNull());
}

TEST(Type1Valuation, CacheEmptiesWhenSoilValuesChangeOrAnotherProjectIsUsed) {
    Type1Project p;
    const qint64 soils = p.landUserWithPlots("Поле", kDistrictA, {});
    p.addSoilRow(soils, 10, 40000);
    std::vector<qint64> plots;
    const qint64 soilLess = p.landUserWithPlots("Без почв", kDistrictA, {10}, &plots);
    Type1MeanCache cache;
    Type1Valuation(p.db, cache).Value({soilLess});
    EXPECT_DOUBLE_EQ(p.plotValue(plots[0], "SCCost").toDouble(), 4.0);

    // Changes every soil value. The next run must show 6 and not the cached 4, so the cache has to
    // notice the change.
    p.db.exec("UPDATE ZorPochvy SET SCCost = 60000");  // the soil values are recalculated
    Type1Valuation(p.db, cache).Value({soilLess});
    EXPECT_DOUBLE_EQ(p.plotValue(plots[0], "SCCost").toDouble(), 6.0);

    Type1Project other;  // another project with the same codes but other soils
    const qint64 soils2 = other.landUserWithPlots("Поле", kDistrictA, {});
    other.addSoilRow(soils2, 10, 10000);
    std::vector<qint64> plots2;
    const qint64 soilLess2 = other.landUserWithPlots("Без почв", kDistrictA, {10}, &plots2);
    // The same cache is reused on another database with the same district code. The expected 1
    // shows no mean from the first project is carried over.
    Type1Valuation(other.db, cache).Value({soilLess2});
    EXPECT_DOUBLE_EQ(other.plotValue(plots2[0], "SCCost").toDouble(), 1.0);
}

TEST(Type1Valuation, SoilCostsCompleteLooksAtEveryLandUserGiven) {
    Type1Project p;
    const qint64 first = p.landUserWithPlots("А", kDistrictA, {});
    const qint64 last = p.landUserWithPlots("Я", kDistrictA, {});
    p.addSoilRow(first, 10, 1000);
    // A soil value of 0 counts as not computed, so the list check fails as soon as any land user
    // is incomplete. An id with no land user (-1) also fails.
    p.addSoilRow(last, 10, 0);  // not computed
    Type1MeanCache cache;
    Type1Valuation v(p.db, cache);
    EXPECT_TRUE(v.SoilCostsComplete(first));
    EXPECT_FALSE(v.SoilCostsComplete(last));
    EXPECT_FALSE(v.SoilCostsComplete(QList<qint64>{first, last}));
    EXPECT_FALSE(v.SoilCostsComplete(-1));
}

TEST(Type1Valuation, CancelStopsAfterTheLandUserInHand) {
    Type1Project p;
    std::vector<qint64> plots;
    QList<qint64> zors;
    for (int i = 0; i < 3; ++i) {
        zors << p.landUserWithPlots(QString("З%1").arg(i), kDistrictA, {10}, &plots);
        p.addSoilRow(zors.back(), 10, 10000);
    }
    std::atomic<bool> cancel{false};
    RunControl control;
    control.cancel = &cancel;
    // Progress reports done == 1 after the first land user. Cancel is then set, yet the second one
    // is still finished, so two are valued and the third plot keeps no value.
    control.progress = [&](int done, int, const QString&) {
        if (done == 1) cancel = true;  // pressed while the second land user is being valued
    };
    Type1MeanCache cache;
    const auto r = Type1Valuation(p.db, cache).Value(zors, control);
    EXPECT_TRUE(r.cancelled);
    EXPECT_EQ(r.landUsersValued, 2);
    EXPECT_FALSE(p.plotValue(plots[1], "SCCost").isNull());
    EXPECT_TRUE(p.plotValue(plots[2], "SCCost").isNull());
    // The end message counts the plots valued of all and names the land user left out.
    EXPECT_EQ(Type1Valuation::EndMessage(r, 3),
              QStringLiteral("Рассчитаны УПКС участков 1 ВР: 2 из 3. Расчет прерван пользователем.\nНе рассчитаны участки "
                             "землепользований (без УПКС почвенных разностей, района и региона или не дошла очередь):\n"
                             "З2 (участков: 1)"));
}

TEST(Type1Valuation, LandUsersUnderTreeNodesEachOnce) {
    Type1Project p;
    // The village land user is listed once, although both its own node and district A are passed.
    const qint64 village = p.addLandUser("Б деревня", kVillageA);
    const qint64 district = p.addLandUser("А район", kDistrictA);
    const qint64 otherDistrict = p.addLandUser("В район", kDistrictB);
    EXPECT_EQ(Type1Valuation::LandUsersUnder(p.db, {kDistrictA, kVillageA, kDistrictB}),
              (QList<qint64>{district, village, otherDistrict}));
    EXPECT_EQ(Type1Valuation::LandUsersUnder(p.db, {kVillageA}), QList<qint64>{village});
}

TEST(Type1Valuation, ARunThatWritesNothingSaysWhy) {
    Type1Project p;
    const qint64 withoutPlots = p.landUserWithPlots("Без участков", kDistrictA, {});
    p.addSoilRow(withoutPlots, 10, 20000);
    std::vector<qint64> plots;
    const qint64 valued = p.landUserWithPlots("Заря", kDistrictA, {100}, &plots);
    Type1MeanCache cache;
    Type1Valuation v(p.db, cache);
    // Each case runs the same Type1Valuation with the list given and compares NothingValuedReason
    // with the text expected. An empty reason means plots were written.
    struct Case {
        const char* name;
        QList<qint64> landUsers;
        const char* reason;   // "" when the run wrote plots
    };
    const Case cases[] = {
        {"no land users", {}, "Расчет не выполнен: нет землепользований для расчета."},
        {"land users without plots", {withoutPlots}, "Расчет не выполнен: у землепользований (1) нет участков 1 ВР."},
        {"plots written", {withoutPlots, valued}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto r = v.Value(c.landUsers);
        EXPECT_EQ(Type1Valuation::NothingValuedReason(r, int(c.landUsers.size())), QString::fromUtf8(c.reason));
    }

    // A project with no soil rows anywhere gives the reason that no land user had a mean at any
    // level.
    Type1Project empty;
    const qint64 nothing = empty.landUserWithPlots("Никто", kDistrictA, {10});
    Type1MeanCache cache2;
    const auto r = Type1Valuation(empty.db, cache2).Value({nothing});
    EXPECT_EQ(Type1Valuation::NothingValuedReason(r, 1),
              QStringLiteral("Расчет не выполнен: ни для одного землепользования (1) нет УПКС почвенных разностей, "
                             "района или региона."));
}
