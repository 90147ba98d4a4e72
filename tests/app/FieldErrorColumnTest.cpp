// A check of a page's row that names a field puts the page's grid on that field's column, on every
// page whose rows the data module checks: each such page registers its grid through its page row.
#include "PageDriving.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/pages/PageBase.h"
#include "core/shell/pages/PageTable.h"
#include "grid/TavDBGrid.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <functional>

using namespace velm;
using namespace pagedriving;

namespace {
class FieldErrorColumn : public SeededPages {};

TPageBase* visiblePage() {
    for (TPageBase* p : RegisteredPages())
        if (p->isVisible()) return p;
    return nullptr;
}
}  // namespace

// Every entry of the data module through which its checks reach a grid, with each check that
// names a field there: the row is given the fault, stored, and the check's message is shown with
// the grid's current column on the field it names.
TEST_F(FieldErrorColumn, EveryCheckThatNamesAFieldSelectsItsColumn) {
    struct Case {
        FieldErrorTarget* DataModulePages::*entry;
        const char* action;
        std::function<void(db::DataSet&)> fault;
        QString message;
        const char* column;  // the field of the column the grid goes to
    };
    const auto set = [](const char* field, QVariant value) {
        return [field, value](db::DataSet& ds) { ds.field(QLatin1String(field)).setValue(value); };
    };
    const Case cases[] = {
        {&DataModulePages::parcelsGrid, "aParcels", set("CadastralNo2", QStringLiteral("не номер")),
         QStringLiteral("Ошибка в кадастровом номере участка."), "CadastralNo2"},
        {&DataModulePages::parcelsGrid, "aParcels", set("CalcNo", 9), QStringLiteral("Введите вид расчета - число от 1 до 7."),
         "CalcNo"},
        {&DataModulePages::parcelsGrid, "aParcels", set("Area", QVariant()), QStringLiteral("Введите площадь участка."), "Area"},
        {&DataModulePages::parcelsGrid, "aParcels", set("KLADR", QVariant()), QStringLiteral("Укажите КЛАДР."), "KLADRAddress"},
        {&DataModulePages::regPochvyGrid, "aRegPochvy", set("PochvaID", QVariant()), QStringLiteral("Укажите тип почвы!!!"),
         "PochvaName"},
        {&DataModulePages::regPochvyGrid, "aRegPochvy", set("LitologyID", QVariant()),
         QStringLiteral("Укажите литологическое строение!!!"), "LitologyName"},
        {&DataModulePages::regPochvyGrid, "aRegPochvy", set("PriznakPrigodnID", QVariant()),
         QStringLiteral("Укажите пригодность почвы!!!"), "PriznakPrigodnName"},
        {&DataModulePages::zorPochvyGrid, "aZorPochvy", set("Area", QVariant()),
         QStringLiteral("Укажите площадь почвенной разновидности!!!"), "Area"},
        {&DataModulePages::zorPochvyGrid, "aZorPochvy", set("ZatratyID", QVariant()),
         QStringLiteral("Укажите затраты на возделывание!!!"), "ZatratyName"},
    };
    startSeeded();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        showAction(c.action);
        TPageBase* page = visiblePage();
        ASSERT_NE(page, nullptr);
        grid::TTavDBGrid* g = page->Grid();
        ASSERT_NE(g, nullptr);
        EXPECT_NE(dm->Pages.*c.entry, nullptr) << "the page registered its grid";
        db::DataSet* ds = page->PageDataSet();
        ASSERT_TRUE(ds && ds->recordCount() > 0);
        ds->first();
        QTest::mouseClick(page->tbEdit, Qt::LeftButton);
        ASSERT_TRUE(page->tbEdit->isChecked());
        // The grid stands on another column than the one the check names.
        int col = -1;
        for (int i = g->FixedCols; i < g->GetColCount() && col < 0; ++i)
            if (g->ColWidth(i) > 0 && g->Column(i)->Field.Field &&
                g->Column(i)->Field.Field->fieldName() != QLatin1String(c.column))
                col = i;
        ASSERT_GE(col, 0);
        g->MoveColRow(col, g->Row(), true, true);
        ASSERT_EQ(g->Col(), col);

        ASSERT_TRUE(ds->edit());
        c.fault(*ds);
        shown.clear();
        EXPECT_FALSE(ds->post()) << "the check refuses the row";
        EXPECT_NE(std::find(shown.begin(), shown.end(), c.message), shown.end());
        const grid::TTavDataColumn* current = g->Column(g->Col());
        ASSERT_TRUE(current && current->Field.Field);
        EXPECT_EQ(current->Field.Field->fieldName(), QLatin1String(c.column));
        ds->cancel();
        page->EndEditMode();
    }
}
