// The popup menu of plot rows: its items, and copying the cadastral number of the visible
// page's current row.
#include "ProjectFixture.h"
#include "core/shell/pages/PlotRowMenu.h"
#include "platform/db/DataSet.h"
#include <QAction>
#include <QClipboard>
#include <QGuiApplication>
#include <QMenu>
#include <gtest/gtest.h>

using namespace velm;

TEST(PlotRowMenu, ItemsAndCopyGuards) {
    ProjectFixture f;
    ASSERT_TRUE(f.open());
    db::DataSet& parcels = *dm->adsParcels;
    parcels.open();
    QWidget owner;
    QMenu* menu = PlotRowMenu(&owner);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(PlotRowMenu(&owner), menu) << "made once";
    QAction* map = menu->findChild<QAction*>("pmViewMap");
    ASSERT_NE(map, nullptr);
    EXPECT_EQ(map->text(), "Отобразить на карте");
    EXPECT_EQ(map->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction* copy = menu->findChild<QAction*>("pmCopy");
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->text(), "Копировать");

    QGuiApplication::clipboard()->setText("прежний текст");
    CurrentDataSet = &parcels;
    copy->trigger();  // an empty list: nothing happens
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "прежний текст");
    f.db().exec("INSERT INTO Parcels (CadastralNo2, CalcNo, Area) VALUES ('61:44:50702:12', 4, 100)");
    parcels.close();
    parcels.open();
    pmCopyClick();
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "61:44:50702:12");
    CurrentDataSet = nullptr;
    pmCopyClick();  // no page dataset: nothing happens
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "61:44:50702:12");
}
