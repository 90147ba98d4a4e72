// The soil diagrams opened from the soil-rows page, read against independent queries of the
// project: every row counts (an empty suitability or land use included), the land user's rows
// or those of the address, the variety bars with the land rent, the legend of the rent-and-area
// kind, the percent box of the group kinds and the bar hints.
#include "AgroPagesFixture.h"
#include "agro/forms/formZPGraph.h"
#include "core/shell/formTreeKLADR.h"
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QLegend>
#include <QPieSeries>
#include <QPieSlice>
#include <map>

using namespace velm;

namespace {

// Adds rows C, D and E to the seeded project and opens the soil-rows page in its UPKS mode for the
// district. Each test then opens the chart window from that page. TearDown deletes the window, so
// every test starts with none.
class SoilChartTest : public AgroPagesFixture {
protected:
    void SetUp() override {
        // The base set-up runs first, so the project and the rows A and B already exist when the
        // extra rows are added.
        AgroPagesFixture::SetUp();
        // Zarya: rows A, C, D arable, E with no suitability; Rassvet: row B.
        rowC = p.addRow(zarya, QStringLiteral("П-3"), 1, 2);
        rowD = p.addRow(zarya, QStringLiteral("П-4"), 1, 1, 40);
        rowE = p.addRow(zarya, QStringLiteral("П-5"), 0, 2);
        // Runs after all five rows exist, so every row gets an area taken from its soil id: id 4
        // gives 10 + 4 × 2.5 = 20. The specific value and land use are cleared on every row, so
        // only the rows set by the next statement carry them.
        p.db().exec(QStringLiteral("UPDATE ZorPochvy SET Area = 10 + RegPochvaID * 2.5, SCCost = NULL, CalcPrigodn = NULL"));
        // Only rows A and D get a specific value, 4000 + id × 100 (id 3 gives 4300), and land use
        // 1. The other rows keep NULL, and the group kinds must still count them.
        p.db().exec(QStringLiteral("UPDATE ZorPochvy SET SCCost = 4000 + RegPochvaID * 100, CalcPrigodn = 1 "
                                   "WHERE RegPochvaID IN (?1, ?2)"), {rowA.regPochvaId, rowD.regPochvaId});
        // The page is shown and narrowed to the district only after the data is written, so it
        // loads the final rows.
        showAction("aZorPochvyUPKS");
        frmZorPochvy->OnAddressChange(QLatin1String(kDistrict));
    }
    void TearDown() override {
        // Deleting a null pointer does nothing, so tests that never open the chart still tear
        // down.
        delete frmZPGraph;
        AgroPagesFixture::TearDown();
    }
    // An empty land user stands for every row of the page's address, as the second pass of the
    // group test uses it. A fatal assertion here ends only this helper, not the calling test.
    void openFor(const QString& landUser) {
        frmZorPochvy->ChooseLandUser(landUser);
        // Lets the page update its button states for the new choice before the graph button is
        // clicked.
        WndMain->ApplicationEventsIdle();
        ASSERT_TRUE(click(frmZorPochvy->tbGraph));
        ASSERT_NE(frmZPGraph, nullptr);
        ASSERT_TRUE(frmZPGraph->isVisible());
    }
    void pickKind(int kind) {
        // Setting the index alone does not emit activated, so the signal is emitted by hand to run
        // the window's own handler for the kind.
        frmZPGraph->cbTypeGraph->setCurrentIndex(kind);
        emit frmZPGraph->cbTypeGraph->activated(kind);
    }
    // Slices of the pie as group name -> value.
    std::map<QString, double> slices() {
        std::map<QString, double> out;
        // With no pie series the result is an empty map, so a comparison against expected groups
        // fails instead of dereferencing null.
        if (!frmZPGraph->Series1) return out;
        const QList<QPieSlice*> list = frmZPGraph->Series1->slices();
        // Slices are keyed by the window's label for point i, which is the same text the window
        // shows as the slice name.
        for (int i = 0; i < list.size(); ++i) out[frmZPGraph->PointLabel(i)] = list[i]->value();
        return out;
    }
    // The groups of a column over the chosen rows, read without the window's code.
    std::map<QString, double> expectedGroups(const QString& valueSql, const QString& groupSql,
                                             const std::map<int, QString>& names, const QString& where) {
        std::map<QString, double> out;
        // The LEFT JOIN keeps rows whose soil has no RegPochvy entry, with a NULL group. The join
        // to Zors supplies the KLADR column that the district filter needs. The where text is
        // pasted into the statement as given.
        db::Statement s = p.db().prepare(QStringLiteral("SELECT ") + groupSql + QStringLiteral(", ") + valueSql +
                                         QStringLiteral(" FROM (ZorPochvy LEFT JOIN RegPochvy ON RegPochvy.ID = "
                                                        "ZorPochvy.RegPochvaID) JOIN Zors ON Zors.ID = ZorPochvy.ZorID "
                                                        "WHERE ") + where);
        while (s.step()) {
            // A NULL group becomes -1, so the names map decides its label. A group missing from
            // the map is labelled by its number, for example agro zone 2 becomes "2".
            const int g = s.value(0).isNull() ? -1 : s.value(0).toInt();
            const auto it = names.find(g);
            // Sums into the label rather than the group. Two groups with one name, such as
            // suitability 2 and -1, therefore end up in one expected slice.
            out[it == names.end() ? QString::number(g) : it->second] += s.value(1).toDouble();
        }
        return out;
    }

    // The rows this fixture adds for Zarya in SetUp: C and D arable, E with no suitability sign.
    agro::SoilRow rowC, rowD, rowE;
};

TEST_F(SoilChartTest, GroupKindsCountEveryRowOfTheLandUserOrOfTheAddress) {
    // Rows with no suitability sign (-1) are expected in the same named group as sign 2.
    const std::map<int, QString> suitability{{1, "Пашня"}, {2, "Кормовые угодья"}, {-1, "Кормовые угодья"}};
    // Land use is NULL on every row except A and D, so the -1 label carries most of the rows.
    const std::map<int, QString> landUse{{1, "Пашня"}, {2, "Сенокос"}, {3, "Пастбище"}, {-1, "?????"}};
    const QString zor = QStringLiteral("ZorPochvy.ZorID = %1").arg(zarya);
    // Selects the rows of every land user whose address starts with the district code. This
    // matches the chart opened with no land user after the page's address is set.
    const QString district = QStringLiteral("Zors.KLADR LIKE '7700000100%'");
    struct Case {
        int kind;
        QString value, group;
        const std::map<int, QString>* names;
    };
    const std::map<int, QString> none;
    // Even kinds sum the area and odd kinds count the rows (the value column is the constant 1).
    // Each pair covers suitability, land use and agro zone in turn.
    const Case cases[] = {
        {0, "ZorPochvy.Area", "RegPochvy.PriznakPrigodnID", &suitability},
        {1, "1", "RegPochvy.PriznakPrigodnID", &suitability},
        {2, "ZorPochvy.Area", "ZorPochvy.CalcPrigodn", &landUse},
        {3, "1", "ZorPochvy.CalcPrigodn", &landUse},
        {4, "ZorPochvy.Area", "ZorPochvy.AgroZoneNo", &none},
        {5, "1", "ZorPochvy.AgroZoneNo", &none},
    };
    // The first pass uses Zarya with a filter on its id. The second uses an empty land user with
    // the district filter.
    for (const auto& [user, where] : {std::pair{QStringLiteral("СПК Заря"), zor}, std::pair{QString(), district}}) {
        openFor(user);
        for (const Case& c : cases) {
            SCOPED_TRACE(testing::Message() << "kind " << c.kind << " land user '" << user.toStdString() << "'");
            pickKind(c.kind);
            std::map<QString, double> want = expectedGroups(c.value, c.group, *c.names, where);
            // Expected values are rounded to whole numbers before the exact comparison. With the
            // default rounding mode, an area of 12.5 rounds to 12.
            for (auto& [name, v] : want) v = std::nearbyint(v);
            EXPECT_EQ(slices(), want);
            // Every group kind enables the percent box and hides the legend.
            EXPECT_TRUE(frmZPGraph->cbPercent->isEnabled());
            EXPECT_FALSE(frmZPGraph->Chart->legend()->isVisible());
        }
    }
    // The land user's four rows: three arable and one with no suitability sign.
    openFor(QStringLiteral("СПК Заря"));
    pickKind(1);
    // Kind 1 counts rows. Three arable rows go under arable, and row E, with no sign, falls under
    // the fodder group through -1.
    EXPECT_EQ(slices(), (std::map<QString, double>{{"Пашня", 3}, {"Кормовые угодья", 1}}));
    const QString address = frmZorPochvy->frmKLADR->GetAddress();
    // The title is the address followed by the land user, or the land user alone when the address
    // tree returns an empty address.
    EXPECT_EQ(frmZPGraph->Chart->title(),
              address.isEmpty() ? QStringLiteral("СПК Заря") : address + QStringLiteral(", СПК Заря"));
    frmZPGraph->cbPercent->setChecked(true);
    // Checking the percent box relabels the slices. Only the first slice's label is checked.
    EXPECT_TRUE(frmZPGraph->Series1->slices()[0]->label().endsWith(QStringLiteral("%")));
}

TEST_F(SoilChartTest, VarietyKindsDrawTheRentAndTheAreaOfEachSoilCode) {
    openFor(QStringLiteral("СПК Заря"));
    // The expected rent is the specific value times this coefficient: 4300 × 0.05 = 215.
    const double kk = 0.05;  // the project's capitalisation coefficient
    // Groups by specific value and then soil code, in that order, which is the order in which the
    // bars are expected.
    db::Statement s = p.db().prepare(QStringLiteral(
        "SELECT RegPochvy.Code, SUM(ZorPochvy.Area), ZorPochvy.SCCost FROM ZorPochvy JOIN RegPochvy ON RegPochvy.ID = "
        "ZorPochvy.RegPochvaID WHERE ZorID = ?1 GROUP BY ZorPochvy.SCCost, RegPochvy.Code ORDER BY ZorPochvy.SCCost, "
        "RegPochvy.Code"));
    s.bind(1, zarya);
    QStringList codes;
    QList<double> areas, rents;
    while (s.step()) {
        codes << s.value(0).toString();
        areas << std::nearbyint(s.value(1).toDouble());
        // A NULL specific value converts to 0, so those codes expect a rent of 0.
        rents << std::nearbyint(s.value(2).toDouble() * kk);
    }
    // Zarya's four rows have to form four distinct groups for the bar-by-bar comparison below.
    ASSERT_EQ(codes.size(), 4);

    // Kind 8 draws two bar series, rent and area, with the legend shown and the percent box
    // disabled.
    pickKind(8);
    ASSERT_NE(frmZPGraph->Series2, nullptr);
    ASSERT_NE(frmZPGraph->Series3, nullptr);
    EXPECT_TRUE(frmZPGraph->Chart->legend()->isVisible());
    EXPECT_EQ(frmZPGraph->Series2->label(), QStringLiteral("УПЗР"));
    EXPECT_EQ(frmZPGraph->Series3->label(), QStringLiteral("Площадь"));
    EXPECT_FALSE(frmZPGraph->cbPercent->isEnabled());
    for (int i = 0; i < codes.size(); ++i) {
        EXPECT_EQ(frmZPGraph->PointLabel(i), codes[i]);
        // Series2 holds the rents and Series3 the areas, both in the query's order.
        EXPECT_DOUBLE_EQ(frmZPGraph->Series2->at(i), rents[i]);
        EXPECT_DOUBLE_EQ(frmZPGraph->Series3->at(i), areas[i]);
    }

    // Kind 7 draws the area alone: the second series is dropped and reset to null.
    pickKind(7);
    EXPECT_EQ(frmZPGraph->Series3, nullptr);
    EXPECT_EQ(frmZPGraph->PointLabel(2), codes[2]) << "the hint over the third bar";
    EXPECT_DOUBLE_EQ(frmZPGraph->Series2->at(2), areas[2]);

    pickKind(9);
    // Kind 9's hint is the rent printed with no decimals, for example 215 becomes "215".
    EXPECT_EQ(frmZPGraph->PointLabel(3), QString::number(rents[3], 'f', 0));

    // Returning to a group kind undoes the bar kinds' changes: third series cleared, legend
    // hidden, percent box enabled.
    pickKind(0);
    EXPECT_EQ(frmZPGraph->Series3, nullptr);
    EXPECT_FALSE(frmZPGraph->Chart->legend()->isVisible());
    EXPECT_TRUE(frmZPGraph->cbPercent->isEnabled());
}

TEST_F(SoilChartTest, TheOpenWindowFollowsTheLandUserChosenOnThePage) {
    openFor(QStringLiteral("СПК Заря"));
    // Kind 5 counts rows by agro zone. Zarya's rows fall into two zones.
    pickKind(5);
    EXPECT_EQ(slices().size(), 2u);
    // The graph button is not clicked again: the page's new choice alone has to refresh the open
    // window.
    frmZorPochvy->ChooseLandUser(QStringLiteral("СПК Рассвет"));
    // Rassvet's single row is in agro zone 1 and counts as 1.
    EXPECT_EQ(slices(), (std::map<QString, double>{{"1", 1}}));
    EXPECT_TRUE(frmZPGraph->Chart->title().endsWith(QStringLiteral("СПК Рассвет")));
}

}  // namespace
