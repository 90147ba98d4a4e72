// The column presets of the pages over a real grid bound to a dataset.
#include "QtPrinters.h"
#include "core/shell/PageColumns.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include <gtest/gtest.h>

using namespace velm;
using velm::grid::TTavDBGrid;

namespace {
// An in-memory Type2 table, opened as dataset adsType2, is wrapped in a DbGridDataSet whose fields
// bind grid columns 1 to n.
struct PageColumnsTest : ::testing::Test {
    db::Connection conn{QStringLiteral(":memory:"), db::Connection::Mode::Memory};
    std::unique_ptr<db::DataSet> ds;
    std::unique_ptr<grid::DbGridDataSet> view;
    std::unique_ptr<TTavDBGrid> grid = std::make_unique<TTavDBGrid>();
    void SetUp() override {
        conn.exec(QStringLiteral("CREATE TABLE Type2 (ID INTEGER PRIMARY KEY, Name TEXT, SCCost2 DOUBLE, Cost2 DOUBLE, "
                                 "AvSCCost DOUBLE, DocNo TEXT)"));
        ds = std::make_unique<db::DataSet>(&conn, QStringLiteral("adsType2"));
        ds->setTableName(QStringLiteral("Type2"));
        ds->open();
        view = std::make_unique<grid::DbGridDataSet>(*ds);
        const int n = int(view->fields().size());
        // One column more than there are fields, since column 0 is bound to no field.
        grid->SetColCount(n + 1);
        grid->Column(0)->Field.SetKind(6);  // row numbers
        for (int i = 0; i < n; ++i) grid->Column(i + 1)->Field.SetField(view->fields()[size_t(i)]);
        grid->SetDataSource(view.get());
    }
    // Skips column 0 and names each visible column in column order.
    QStringList visible() const {
        QStringList names;
        for (int c = 1; c < grid->GetColCount(); ++c)
            if (grid->Column(c)->Field.Visible) names << ColumnComponentName(grid->Column(c));
        return names;
    }
};
}  // namespace

TEST_F(PageColumnsTest, PresetsHideAndShowByComponentName) {
    // Column 3 is bound to the third table field, SCCost2, and its name joins the dataset name
    // with the field name.
    EXPECT_EQ(ColumnComponentName(grid->Column(3)), QStringLiteral("adsType2SCCost2"));
    HideListedColumns(grid.get(), CostColumnsC9(QStringLiteral("adsType2")));
    EXPECT_EQ(visible(), (QStringList{"adsType2ID", "adsType2Name", "adsType2Cost2", "adsType2DocNo"}));
    // Hiding from column 3 on leaves columns 1 and 2, ID and Name.
    HideColumnsFrom(grid.get(), 3);
    EXPECT_EQ(visible(), (QStringList{"adsType2ID", "adsType2Name"}));
    // The unknown name in the list is passed over without effect.
    ShowListedColumns(grid.get(), {QStringLiteral("adsType2DocNo"), QStringLiteral("adsType2Unknown")});
    EXPECT_EQ(visible(), (QStringList{"adsType2ID", "adsType2Name", "adsType2DocNo"}));
    // Showing from column 2 on, with ID still visible, makes all six field columns visible again.
    ShowColumnsFrom(grid.get(), 2);
    EXPECT_EQ(visible().size(), 6);
    // Names are compared exactly.
    HideListedColumns(grid.get(), {QStringLiteral("adstype2name"), QStringLiteral("SCCost2")});
    EXPECT_EQ(visible().size(), 6);
    // A page whose grid is not built yet: nothing happens.
    HideListedColumns(nullptr, {});
    ShowColumnsFrom(nullptr, 0);
}

// Each list function prefixes its field names with the dataset name passed in.
TEST(PageColumnLists, CostAndDocumentLists) {
    EXPECT_EQ(CostColumnsC10(QStringLiteral("adsType1")).size(), 10);
    EXPECT_EQ(CostColumnsC10(QStringLiteral("adsType1")).first(), QStringLiteral("adsType1SCCost2"));
    EXPECT_EQ(CostColumnsC10(QStringLiteral("adsType1")).last(), QStringLiteral("adsType1AvSCCost"));
    EXPECT_FALSE(CostColumnsC9(QStringLiteral("adsType2")).contains(QStringLiteral("adsType2Cost2")));
    EXPECT_EQ(DocumentColumnsD6(QStringLiteral("adsType2")).join(','),
              QStringLiteral("adsType2DocNo,adsType2DocDate,adsType2AppraisersFIO,adsType2AppraisersAddr,adsType2File,"
                             "adsType2FileName"));
}
