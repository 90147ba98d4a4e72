// The soil rows of the calculation windows: which rows a land user, a district, the region or a
// choice of nothing loads, and the rows handed to the calculation in the list's own order.
#include "RunProject.h"
#include "agro/run/CalcSoils.h"
#include "core/DataMode.h"
#include "platform/db/DataSet.h"
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Three land users, two sharing one address code and one with another, hold four soil rows. The
// rows are added out of code order so that the expected lists show the sorting. П-1 gets agro zone
// 2 from its extra arguments.
class CalcSoilsTest : public ::testing::Test {
protected:
    void SetUp() override {
        near1 = agrotest::InsertZor(p.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));
        near2 = agrotest::InsertZor(p.db(), QStringLiteral("СПК Рассвет"), QStringLiteral("7700000100000"));
        far = agrotest::InsertZor(p.db(), QStringLiteral("СПК Дальний"), QStringLiteral("7710000000000"));
        p.addRow(near1, QStringLiteral("П-2"));
        p.addRow(near1, QStringLiteral("П-1"), 1, 2);
        p.addRow(near2, QStringLiteral("П-3"));
        p.addRow(far, QStringLiteral("П-4"));
    }
    // Walks adsCalcPochvy from its first record to eof and collects the Code field.
    QStringList listedCodes() {
        QStringList codes;
        db::DataSet& ds = *dm->adsCalcPochvy;
        for (bool more = ds.first(); more && !ds.eof(); more = ds.next())
            codes << ds.field(QStringLiteral("Code")).value().toString();
        return codes;
    }

    RunProject p;
    qint64 near1 = 0, near2 = 0, far = 0;
};

// A positive land user id selects that user's rows even though no code is given. With 0, the
// address code selects. Both a code that selects no land user and a short code give an empty list,
// as does an id of -1.
TEST_F(CalcSoilsTest, TheChoiceSelectsTheRowsInTheOrderOfTheSoilCode) {
    struct Case {
        const char* what;
        qint64 zor;
        QString code;
        QStringList codes;
    };
    const Case cases[] = {
        {"a land user", near1, {}, {"П-1", "П-2"}},
        {"a district", 0, QStringLiteral("7700000100000"), {"П-1", "П-2", "П-3"}},
        {"another district", 0, QStringLiteral("7710000000000"), {"П-4"}},
        {"the region", 0, QStringLiteral("7700000000000"), {"П-1", "П-2", "П-3", "П-4"}},
        {"a district without land users", 0, QStringLiteral("7720000000000"), {}},
        {"no land user and no whole code", 0, QStringLiteral("77000"), {}},
        {"no land user at all", -1, QStringLiteral("7700000100000"), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        agro::LoadSoilsOfAddress(c.zor, c.code);
        // The dataset stays open even when it holds no rows.
        ASSERT_TRUE(dm->adsCalcPochvy->isActive());
        EXPECT_EQ(listedCodes(), c.codes);
    }
}

// After the list is re-sorted by descending code and moved to record 2, the rows follow that
// order. Fetching them leaves the current record where it was.
TEST_F(CalcSoilsTest, TheCalculationGetsTheRowsInTheListsCurrentOrder) {
    agro::LoadSoilsOfAddress(0, QStringLiteral("7700000000000"));
    db::DataSet& ds = *dm->adsCalcPochvy;
    ds.setIndexFieldNames(QStringLiteral("Code DESC"));
    ds.setRecNo(2);
    const std::vector<agro::SoilRow> rows = agro::SoilRowsInRecordOrder(p.db(), ds);
    QStringList codes;
    for (const agro::SoilRow& r : rows) codes << r.code;
    EXPECT_EQ(codes, (QStringList{"П-4", "П-3", "П-2", "П-1"}));
    EXPECT_EQ(rows[3].agroZoneNo, 2);
    EXPECT_EQ(rows[0].zorId, far);
    EXPECT_EQ(ds.recNo(), 2) << "the list keeps its record";
}

}  // namespace
