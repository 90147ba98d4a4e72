// The modelling page over a project file: choosing a subgroup, reading its diagnostics and
// formulas, choosing a model and applying it, marking factors, the reference plot.
#include "PageFixture.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "model3/engine/Groupings.h"
#include "model3/engine/ModelApplication.h"
#include "model3/pages/GroupTree.h"
#include "model3/pages/ModelTables.h"
#include "model3/pages/formAnalogs2.h"
#include "model3/pages/formParcels3St.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QDateEdit>
#include <QLineEdit>
#include <QListWidget>
#include <QTabWidget>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::model3;

namespace {
// Each test opens the window on a fresh project, creates the modelling page and shows it through
// its action. The helpers select a subgroup, read the stored choice, and click grid cells as a
// user would.
class ModellingPageTest : public Model3PageTest {
protected:
    void SetUp() override {
        OpenWindow();
        page = CreateParcels3StPage(window.get());
        ShowPage("aParcelsSt3", page);
    }
    // Checks both that the subgroup's node was found and that the tree's current item maps back to
    // the same group id.
    void selectSubgroup(int i) {
        ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[i]));
        ASSERT_EQ(NodeGroupId(page->tv->currentItem()), data.subgroups[i]);
    }
    // Reads one column of the Parcels3St row for a subgroup (default: the first). The column name
    // is spliced into the SQL text rather than bound, so callers pass literal column names.
    QVariant stored(const char* column, int subgroup = 0) {
        return project.db().scalar(QStringLiteral("SELECT %1 FROM Parcels3St WHERE GroupID = ?1").arg(column), {data.subgroups[subgroup]});
    }
    // Clicks the centre of the cell's visible rectangle on the viewport. The check toggle then
    // goes through the table's own mouse handling instead of a direct setCheckState.
    void clickCell(QTableWidget* table, int row, int column) {
        const QRect r = table->visualItemRect(table->item(row, column));
        QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, r.center());
    }

    TfrmParcels3St* page = nullptr;
};
}  // namespace

TEST_F(ModellingPageTest, ChoosingASubgroupShowsItsFactorsModelsAndFormulas) {
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("3 ВР - Определение стоимости"));
    // The project holds one grouping, whose top-level node has one child for each of the two
    // subgroups.
    ASSERT_EQ(page->cbGroups->count(), 1);
    EXPECT_EQ(page->cbGroups->currentText(), QStringLiteral("Поселения"));
    EXPECT_EQ(page->tv->topLevelItem(0)->childCount(), 2);
    selectSubgroup(0);
    EXPECT_TRUE(page->PageControl->isEnabled());
    // The break factor's interval row and the qualitative factor; both marked for the models.
    ASSERT_GE(page->DBFKorel->rowCount(), 1);
    int kindRow = -1;
    for (int r = 0; r < page->DBFKorel->rowCount(); ++r)
        if (page->DBFKorel->item(r, kCodeColumn)->text() == QStringLiteral("F%1").arg(data.kind)) kindRow = r;
    ASSERT_GE(kindRow, 0);
    EXPECT_EQ(page->DBFKorel->item(kindRow, kNameColumn)->text(), QStringLiteral("Тип застройки"));
    EXPECT_EQ(page->DBFKorel->item(kindRow, kUseColumn)->checkState(), Qt::Checked);
    EXPECT_FALSE(page->DBFKorel->item(kindRow, kKorelColumn)->text().isEmpty());
    // The three models with their figures; the formulas name the model factors.
    EXPECT_EQ(page->DBModelInfo->item(0, 0)->text(), QStringLiteral("Линейная"));
    EXPECT_EQ(page->DBModelInfo->item(2, 0)->text(), QStringLiteral("Экспоненциальная"));
    ASSERT_NE(page->DBModelInfo->item(0, 3), nullptr);
    EXPECT_TRUE(page->pbLin->text().startsWith(QStringLiteral("УПКС = ")));
    EXPECT_TRUE(page->pbLin->text().contains(QStringLiteral("<b>F%1</b>").arg(data.kind)));
    EXPECT_TRUE(page->pbExp->text().contains(QStringLiteral("<b>e</b>")));
    EXPECT_TRUE(page->cbStatModeling->isEnabled());
    EXPECT_FALSE(page->cbStatModeling->isChecked());
    // The plot list holds one entry for each plot in the page's session.
    EXPECT_EQ(size_t(page->lbParcels->count()), page->Session()->plots().plots.size());

    // An inner node shows nothing.
    page->tv->setCurrentItem(page->tv->topLevelItem(0));
    EXPECT_FALSE(page->PageControl->isEnabled());
    EXPECT_EQ(page->DBFKorel->rowCount(), 0);
    EXPECT_TRUE(page->pbLin->text().isEmpty());
}

// The factor grid's row number indexes the factor list, so the grid, the models, the formulas
// and the stored factor list all follow the factors' ids, whatever their names ("Тип застройки"
// sorts before "Удалённость от центра" but has the larger id).
TEST_F(ModellingPageTest, TheFactorsFollowTheirIdsInTheGridTheModelAndTheStoredList) {
    // This is a precondition: the distance factor is created first, so its id is smaller even
    // though its name sorts after the kind factor's.
    ASSERT_LT(data.distance, data.kind);
    selectSubgroup(0);
    ASSERT_EQ(page->DBFKorel->rowCount(), 2);
    EXPECT_EQ(page->DBFKorel->item(0, kCodeColumn)->text(), QStringLiteral("F%1").arg(data.distance));
    EXPECT_EQ(page->DBFKorel->item(1, kCodeColumn)->text(), QStringLiteral("F%1").arg(data.kind));
    EXPECT_EQ(page->DBFKorel->item(0, kNameColumn)->text(), QStringLiteral("Удалённость от центра"));
    // The distance row starts unmarked; the click marks it, so both factors are in the models.
    ASSERT_EQ(page->DBFKorel->item(0, kUseColumn)->checkState(), Qt::Unchecked);
    clickCell(page->DBFKorel, 0, kUseColumn);
    QTest::mouseClick(page->cbStatModeling, Qt::LeftButton);
    QTest::mouseClick(page->rbLinModel, Qt::LeftButton);
    // The stored list puts FF for the numeric factor and FI for the qualitative one, in id order.
    // For example, distance 1 and kind 2 give "FF1;FI2".
    EXPECT_EQ(stored("ModelFactors").toString(), QStringLiteral("FF%1;FI%2").arg(data.distance).arg(data.kind));
    const QString formula = page->pbLin->text();
    EXPECT_LT(formula.indexOf(QStringLiteral("<b>F%1</b>").arg(data.distance)), formula.indexOf(QStringLiteral("<b>F%1</b>").arg(data.kind)))
        << formula.toStdString();
    // The Student-criterion header at column 7 names the first model factor, here the distance.
    EXPECT_EQ(page->DBModelInfo->horizontalHeaderItem(7)->text(), QStringLiteral("Критерий Стьюдента\nдля коэффициентов при\nF%1").arg(data.distance));
}

// The page's two tab controls, group boxes and captions; the modelling tab always opens on its
// models; the reference plot's figures in their display formats.
TEST_F(ModellingPageTest, TabsGroupBoxesAndCaptionsOfThePage) {
    // Collects the tab captions of a tab widget in their display order.
    auto tabs = [](QTabWidget* t) {
        QStringList texts;
        for (int i = 0; i < t->count(); ++i) texts << t->tabText(i);
        return texts;
    };
    EXPECT_EQ(tabs(page->PageControl), QStringList({"Эталонный участок", "Статистическое моделирование"}));
    EXPECT_EQ(tabs(page->PageControl2), QStringList({"Регрессионные модели", "Объекты-аналоги"}));
    // The second tab of the inner control is the embedded analogs form itself.
    EXPECT_EQ(page->PageControl2->widget(1), static_cast<QWidget*>(page->frmAnalogs2));
    EXPECT_EQ(page->GroupBox1->title().trimmed(), QStringLiteral("Задание эталонного участка"));
    EXPECT_TRUE(page->GroupBox1->isAncestorOf(page->lbParcels) && page->GroupBox1->isAncestorOf(page->vle));
    EXPECT_EQ(page->Label2->text(), QStringLiteral("Факторы стоимости эталонного участка"));
    EXPECT_EQ(page->vle->horizontalHeaderItem(0)->text(), QStringLiteral("Наименование фактора"));
    EXPECT_EQ(page->vle->horizontalHeaderItem(1)->text(), QStringLiteral("Значение фактора"));
    EXPECT_EQ(page->gbMarketCost->title(), QStringLiteral("Эталонный участок"));
    QStringList labels;
    for (const QLabel* l : page->gbMarketCost->findChildren<QLabel*>()) labels << l->text();
    for (const char* caption : {"Рыночная стоимость (руб.)", "Площадь (м2)", "Номер отчета", "Дата отчета отчета",
                                "Фамилии, имена и отчества оценщиков", "Адреса оценщиков", "Полный путь к файлу отчета", "Имя файла отчета"})
        EXPECT_TRUE(labels.contains(QString::fromUtf8(caption))) << caption;
    for (QWidget* edit : std::initializer_list<QWidget*>{page->DBCost, page->DBArea, page->DBDocNo, page->DateTimePicker2, page->DBAppraisersFIO,
                                                         page->DBAppraisersAddr, page->DBFile, page->DBFileName, page->btGetFile})
        EXPECT_TRUE(page->gbMarketCost->isAncestorOf(edit)) << edit->objectName().toStdString();
    EXPECT_EQ(page->btGetFile->text(), QStringLiteral("..."));

    page->ShowAnalogList();
    EXPECT_TRUE(page->AnalogListShown());
    // Leaving the modelling tab and coming back returns the inner control to its models tab and
    // hides the analog list.
    page->PageControl->setCurrentIndex(0);
    page->PageControl->setCurrentIndex(1);
    EXPECT_EQ(page->PageControl2->currentIndex(), 0) << "back on the models";
    EXPECT_FALSE(page->AnalogListShown());

    // The figures are written straight to the database, and the subgroup is selected again so the
    // page reloads them. The cost shows four decimals and the area two, with the locale's decimal
    // point.
    project.db().exec("UPDATE Parcels3St SET MarketCost = 1234.5, Area = 600 WHERE GroupID = ?1", {data.subgroups[0]});
    selectSubgroup(0);
    const QString point = QLocale().decimalPoint();
    EXPECT_EQ(page->DBCost->text(), QStringLiteral("1234") + point + QStringLiteral("5000"));
    EXPECT_EQ(page->DBArea->text(), QStringLiteral("600") + point + QStringLiteral("00"));
}

TEST_F(ModellingPageTest, ChoosingTheLinearModelStoresItAndTheApplicationValuesThePlots) {
    selectSubgroup(0);
    QTest::mouseClick(page->cbStatModeling, Qt::LeftButton);
    // AspCode 4 marks modelling switched on with no model chosen. The linear model stores 1, the
    // exponential 3, and the reference plot 0.
    EXPECT_EQ(stored("AspCode").toInt(), 4) << "modelling without a model yet";
    QTest::mouseClick(page->rbLinModel, Qt::LeftButton);
    EXPECT_EQ(stored("AspCode").toInt(), 1);
    const QString columns = stored("ModelFactors").toString();
    EXPECT_TRUE(columns.split(';').contains(QStringLiteral("FI%1").arg(data.kind))) << columns.toStdString();
    // FactorsData holds 8 bytes for each stored column plus 8 more. For example, two columns give
    // 24 bytes.
    EXPECT_EQ(stored("FactorsData").toByteArray().size(), 8 * (columns.split(';').size() + 1));
    EXPECT_TRUE(page->rbLinModel->isChecked());
    EXPECT_TRUE(NodeDefined(page->tv->currentItem()));
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Logs").toInt() > 0, true) << "the choice is in the change history";

    // The stored choices are applied to every leaf under the grouping, each filtered by its own
    // group's where clause.
    const ApplicationResult r = ApplyStoredModels(project.db(), SubtreeLeaves(project.db(), data.grouping),
                                                  [](qint64 id) { return GroupWhereClause(id); });
    EXPECT_TRUE(r.completed) << r.stopMessage.toStdString();
    EXPECT_GT(r.plotsWritten, 0);
    // The fixture's plots are inserted without SCCost, so each plot with a positive SCCost is one
    // the application wrote.
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Parcels WHERE SCCost > 0").toInt(), r.plotsWritten);
}

TEST_F(ModellingPageTest, UnmarkingEveryFactorLeavesNoModelAndTheStoredChoiceWithoutColumns) {
    selectSubgroup(0);
    QTest::mouseClick(page->cbStatModeling, Qt::LeftButton);
    QTest::mouseClick(page->rbLinModel, Qt::LeftButton);
    ASSERT_FALSE(stored("ModelFactors").isNull());
    // Only the marked rows are clicked, because a click on an unmarked row would mark it.
    for (int r = page->DBFKorel->rowCount() - 1; r >= 0; --r)
        if (page->DBFKorel->item(r, kUseColumn)->checkState() == Qt::Checked) clickCell(page->DBFKorel, r, kUseColumn);
    for (int r = 0; r < page->DBFKorel->rowCount(); ++r) EXPECT_EQ(page->DBFKorel->item(r, kUseColumn)->checkState(), Qt::Unchecked);
    EXPECT_TRUE(page->pbLin->text().isEmpty());
    // With no factor marked, AspCode keeps 1 but the factor list is cleared and the node is no
    // longer defined.
    EXPECT_EQ(stored("AspCode").toInt(), 1);
    EXPECT_TRUE(stored("ModelFactors").isNull());
    EXPECT_FALSE(page->rbLinModel->isChecked());
    EXPECT_FALSE(NodeDefined(page->tv->currentItem()));
}

TEST_F(ModellingPageTest, TheReferencePlotChoiceClearsTheModel) {
    selectSubgroup(0);
    QTest::mouseClick(page->cbStatModeling, Qt::LeftButton);
    QTest::mouseClick(page->rbExpModel, Qt::LeftButton);
    EXPECT_EQ(stored("AspCode").toInt(), 3);
    EXPECT_FALSE(stored("ModelFactors").isNull());
    page->PageControl->setCurrentIndex(0);  // the reference-plot tab
    page->cbEtalon->click();
    EXPECT_EQ(stored("AspCode").toInt(), 0);
    EXPECT_TRUE(stored("ModelFactors").isNull());
    EXPECT_FALSE(page->cbStatModeling->isChecked());
    EXPECT_FALSE(page->rbExpModel->isChecked());
    // The reference-plot choice writes exactly one change-history entry for the cbEtalon
    // operation.
    EXPECT_EQ(project.db()
                  .scalar("SELECT COUNT(*) FROM Logs JOIN Operations ON Logs.OperationID = Operations.ID WHERE Operations.ProgName = 'cbEtalon'")
                  .toInt(),
              1);

    // The second subgroup has no analogs: no models, so modelling cannot be chosen.
    selectSubgroup(1);
    EXPECT_FALSE(page->cbStatModeling->isEnabled());
    EXPECT_TRUE(page->cbEtalon->isEnabled());
    EXPECT_TRUE(page->pbLin->text().isEmpty());
}

TEST_F(ModellingPageTest, AReferencePlotWithItsMarketValueValuesTheSubgroup) {
    selectSubgroup(0);
    page->PageControl->setCurrentIndex(0);
    // The market value is typed once the reference plot is the choice (its controls are
    // disabled before).
    EXPECT_FALSE(page->DBCost->isEnabled());
    page->cbEtalon->click();
    EXPECT_EQ(stored("AspCode").toInt(), 0);
    EXPECT_TRUE(page->DBCost->isEnabled());
    ASSERT_GT(page->lbParcels->count(), 0);
    QListWidgetItem* plot = page->lbParcels->item(0);
    page->lbParcels->setCurrentItem(plot);
    // The double-click signal is emitted directly. It makes this plot the subgroup's reference
    // plot, storing its cadastral number and area.
    emit page->lbParcels->itemDoubleClicked(plot);
    EXPECT_EQ(stored("CadastralNo").toString(), plot->text());
    const double area = project.db().scalar("SELECT Area FROM Parcels WHERE CadastralNo = ?1", {plot->text()}).toDouble();
    EXPECT_EQ(stored("Area").toDouble(), area);
    // The area is shown with two decimals in the locale's format.
    EXPECT_EQ(page->DBArea->text(), QLocale().toString(area, 'f', 2));

    page->DBCost->setFocus();
    page->DBCost->clear();
    // The cost is typed as whole-number locale text and confirmed with Return, so it goes through
    // the field's own parsing.
    QTest::keyClicks(page->DBCost, QLocale().toString(1500.0 * area, 'f', 0));
    QTest::keyClick(page->DBCost, Qt::Key_Return);
    EXPECT_DOUBLE_EQ(stored("MarketCost").toDouble(), 1500.0 * area);
    EXPECT_EQ(stored("AspCode").toInt(), 0);
    EXPECT_TRUE(NodeDefined(page->tv->currentItem()));

    const ApplicationResult r = ApplyStoredModels(project.db(), SubtreeLeaves(project.db(), data.grouping),
                                                  [](qint64 id) { return GroupWhereClause(id); });
    EXPECT_TRUE(r.completed);
    // The applied value is the market cost divided by the area. For example, an area of 600 with
    // 900000 typed stores 1500.
    EXPECT_DOUBLE_EQ(project.db().scalar("SELECT SCCost FROM Parcels WHERE CadastralNo = ?1", {plot->text()}).toDouble(), 1500.0);

    // Text that is no number is refused and shown.
    page->DBCost->clear();
    QTest::keyClicks(page->DBCost, "many");
    QTest::keyClick(page->DBCost, Qt::Key_Return);
    // Text that is not a number raises an error message, recorded last in the fixture's kinds. The
    // stored market cost keeps its previous value.
    EXPECT_EQ(project.kinds.back(), MB_ERROR);
    EXPECT_DOUBLE_EQ(stored("MarketCost").toDouble(), 1500.0 * area);
}
