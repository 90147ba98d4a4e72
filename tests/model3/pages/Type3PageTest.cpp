// The type-3 plots page over a project file: the list of the picked address with its value
// columns and factor columns, the filter kept apart from the address, the subgroup lists of the
// calculation mode and the valuation from the stored definitions of the subgroups.
#include "DialogScript.h"
#include "DropDownMenu.h"
#include "PageFixture.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavInplaceEdit.h"
#include "model3/engine/ModelRecords.h"
#include "model3/pages/GroupTree.h"
#include "model3/pages/formType3.h"
#include "model3/pages/formWhatGroupToExcel.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QComboBox>
#include <QLabel>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <cmath>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::model3;

namespace {

const QString kDistrictA = QStringLiteral("6800100000000");
const QString kDistrictB = QStringLiteral("6800200000000");

// The value columns of one plot as the page must show them (two decimals for both kinds).
struct Expected {
    int plot;  // 1..8, area 500 + 100 * plot
    double sc2, cost2, servCost, servSC, servSC2, servCost2, total, totalSC;
};

class Type3PageTest : public Model3PageTest {
protected:
    void SetUp() override {
        {
            db::Connection c(project.path());
            c.exec("UPDATE ProjectData2 SET VarValue = '2' WHERE VarName IN ('LenSCCost', 'LenCost')");
            c.exec("UPDATE ProjectData2 SET VarValue = '0' WHERE VarName = 'TypeCost6'");
            c.exec("UPDATE ProjectData2 SET VarValue = '50000' WHERE VarName = 'EnterCost6'");
            // Plots 1-4 in district A, 5-8 in district B; 7 and 8 lie in the second subgroup.
            c.exec("UPDATE Parcels SET KLADR = CASE WHEN ID <= 4 THEN ?1 ELSE ?2 END", {kDistrictA, kDistrictB});
            c.exec("UPDATE Type3 SET FF1 = 8 + ParcelID WHERE ParcelID >= 7");
            // Servitude in roubles; half-to-even rounding of 100.125 and of 200.625.
            c.exec("UPDATE Parcels SET SCCost = 100.125, Servitut = -5000, CurCost = 1000.125 WHERE ID = 1");
            c.exec("UPDATE Parcels SET SCCost = 200.625, ServitutPercent = 10 WHERE ID = 2");
            // The mean of the districts caps plot 3 and not plot 4; plot 4 is raised to the minimum.
            c.exec("UPDATE Parcels SET SCCost = 300, AvSCCost = 250 WHERE ID = 3");
            c.exec("UPDATE Parcels SET SCCost = 10, AvSCCost = 400 WHERE ID = 4");
        }
        OpenWindow();
        page = CreateType3Page(window.get());
    }
    void TearDown() override {
        SetMessageBoxHook({});
        Model3PageTest::TearDown();
    }
    std::map<qint64, int> rowsByPlot() {
        std::map<qint64, int> rows;
        db::DataSet& ds = *page->PageDataSet();
        for (ds.first(); !ds.eof(); ds.next()) rows[ds.field("ParcelID").asInteger()] = ds.recNo();
        return rows;
    }
    QList<qint64> listed() {
        QList<qint64> ids;
        for (const auto& [id, row] : rowsByPlot()) ids << id;
        return ids;
    }
    void pick(const QString& code) {
        page->frmKLADR->SetCode(code);
        page->frmKLADR->OnChange(page->frmKLADR, code, QString());
    }
    int columnOf(const QString& field) {
        grid::TTavDBGrid* g = page->Grid();
        for (int c = 0; c < g->GetColCount(); ++c)
            if (g->Column(c)->Field.FieldName == field) return c;
        return -1;
    }
    void storeModel(int subgroup, AspCode code, const QStringList& columns, const std::vector<double>& a,
                    const std::vector<std::vector<QLABEL>>& labels) {
        const int changed = project.db().exec(
            "UPDATE Parcels3St SET AspCode = ?1, ModelFactors = ?2, FactorsData = ?3, LabelsData = ?4 WHERE GroupID = ?5",
            {int(code), EncodeModelFactors(columns), EncodeFactorsData(a), EncodeLabelsData(labels), data.subgroups[size_t(subgroup)]});
        ASSERT_EQ(changed, 1);
    }
    QVariant stored(const char* column, qint64 plot) {
        return project.db().scalar(QStringLiteral("SELECT %1 FROM Parcels WHERE ID = ?1").arg(column), {plot});
    }
    // Runs the valuation from the root (or the given subgroup) and returns the messages shown.
    QStringList calculate(std::optional<int> subgroup = std::nullopt) {
        QStringList shown;
        SetMessageBoxHook([&](const QString& text, int) { shown << text; return int(ID_OK); });
        if (subgroup) EXPECT_TRUE(SelectGroupNode(page->tv, data.subgroups[size_t(*subgroup)]));
        else page->tv->setCurrentItem(page->tv->topLevelItem(0));
        window->ApplicationEventsIdle();
        EXPECT_TRUE(page->tbCalcCost->isEnabled());
        QTest::mouseClick(page->tbCalcCost, Qt::LeftButton);
        SetMessageBoxHook({});
        return shown;
    }

    TfrmType3* page = nullptr;
};

}  // namespace

TEST_F(Type3PageTest, ListModeShowsTheValueColumnsOfEveryBranch) {
    ShowPage("aFactorsData", page);
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("3 ВР - Участки в разрезе факторов стоимости"));
    EXPECT_EQ(page->CurrentMode(), TfrmType3::ListMode);
    EXPECT_TRUE(page->frmKLADR->isVisible());
    EXPECT_FALSE(page->tv->isVisible());
    EXPECT_FALSE(page->tbCalcCost->isVisible());
    EXPECT_EQ(listed(), (QList<qint64>{1, 2, 3, 4, 5, 6, 7, 8}));

    const Expected cases[] = {
        // servitude in roubles: the value plus the servitude
        {1, 100.12, 60072, 55072, 91.79, 91.79, 55072, 55072, 91.79},
        // servitude in percent: the adjusted specific value rounded first, then times the area
        {2, 200.62, 140434, 154476, 220.68, 220.68, 154476, 154476, 220.68},
        // mean of the districts below the specific value caps it
        {3, 300, 240000, 240000, 300, 250, 200000, 200000, 250},
        // mean above it does not; the minimum value raises the total
        {4, 10, 9000, 9000, 10, 10, 9000, 50000, 55.56},
    };
    const auto rows = rowsByPlot();
    db::DataSet& ds = *page->PageDataSet();
    for (const Expected& e : cases) {
        SCOPED_TRACE(e.plot);
        ds.setRecNo(rows.at(e.plot));
        const std::pair<const char*, double> columns[] = {
            {"SCCost2", e.sc2},         {"Cost2", e.cost2},         {"ServitutCost", e.servCost}, {"ServitutSCCost", e.servSC},
            {"ServitutSCCost2", e.servSC2}, {"ServitutCost2", e.servCost2}, {"TotalCost", e.total},       {"TotalSCCost", e.totalSC}};
        for (const auto& [name, value] : columns) EXPECT_NEAR(ds.field(name).asFloat(), value, 1e-9) << name;
    }
    ds.setRecNo(rows.at(1));
    EXPECT_NEAR(ds.field("CurCost").asFloat(), 1000.12, 1e-9);
    EXPECT_NEAR(ds.field("CurSCCost").asFloat(), 1.67, 1e-9);
    ds.setRecNo(rows.at(5));
    EXPECT_TRUE(ds.field("SCCost2").isNull());

    // The value columns are hidden in this mode, the factor columns follow the fixed ones with
    // the qualitative factor shown as its value's text.
    grid::TTavDBGrid* g = page->Grid();
    EXPECT_LE(g->ColWidth(columnOf("TotalCost")), 0);
    EXPECT_GT(g->ColWidth(columnOf("Name")), 0);
    const int ff = columnOf(QStringLiteral("FF%1").arg(data.distance));
    const int vid = columnOf(QStringLiteral("VID%1").arg(data.kind));
    ASSERT_GT(ff, columnOf("KLADRAddress"));
    ASSERT_GT(vid, columnOf("KLADRAddress"));
    EXPECT_GT(g->ColWidth(vid), 0);
    EXPECT_EQ(g->GetHeaderCell(vid, 0)->TextColor, QColor(255, 0, 0));
    EXPECT_EQ(columnOf(QStringLiteral("FI%1").arg(data.kind)), -1);
    ds.setRecNo(rows.at(1));  // plot 1 is of the second value
    EXPECT_EQ(ds.field(QStringLiteral("VID%1").arg(data.kind)).displayText(), QStringLiteral("Деревянная"));
    ds.setRecNo(rows.at(2));
    EXPECT_EQ(ds.field(QStringLiteral("VID%1").arg(data.kind)).displayText(), QStringLiteral("Кирпичная"));
}

TEST_F(Type3PageTest, TheFilterStaysWithinThePickedDistrict) {
    ShowPage("aFactorsData", page);
    pick(kDistrictA);
    EXPECT_EQ(listed(), (QList<qint64>{1, 2, 3, 4}));
    // An OR in the filter must not reach the plots of the other district (their values are empty).
    page->ApplyListFilter("SCCost2 IS NULL OR SCCost2 > 150", {});
    EXPECT_EQ(listed(), (QList<qint64>{2, 3}));
    pick(kDistrictB);
    EXPECT_EQ(listed(), (QList<qint64>{5, 6, 7, 8}));
    page->ApplyListFilter(QString(), {});
    pick(QString());
    EXPECT_EQ(listed().size(), 8);
}

// The filter button drops down "Фильтрация" and "Отключить фильтрацию": the first filters the
// district's plots through the filter dialog, the second lists them all again. The button is
// down exactly while a filter is set, and its own click then switches the filter off.
TEST_F(Type3PageTest, TheFilterDropDownFiltersAndSwitchesTheFilterOff) {
    ShowPage("aFactorsData", page);
    pick(kDistrictA);
    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbFilter->isEnabled());
    EXPECT_FALSE(page->tbFilter->isChecked());
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round == 0 ? "off from the menu" : "off by the button");
        DialogScript script;
        script.then([&](QWidget* dialog) { FilterBy(dialog, columnOf("Area"), QStringLiteral("больше"), "750"); });
        EXPECT_EQ(ChooseFromDropDown(page->tbFilter, QStringLiteral("Фильтрация")),
                  (QStringList{QStringLiteral("Фильтрация"), QStringLiteral("Отключить фильтрацию")}));
        EXPECT_TRUE(script.finished()) << "the filter dialog was shown";
        EXPECT_EQ(listed(), (QList<qint64>{3, 4}));  // areas 800 and 900
        window->ApplicationEventsIdle();
        EXPECT_TRUE(page->tbFilter->isChecked());
        if (round == 0) ChooseFromDropDown(page->tbFilter, QStringLiteral("Отключить фильтрацию"));
        else page->tbFilter->click();
        EXPECT_EQ(listed(), (QList<qint64>{1, 2, 3, 4}));
        EXPECT_TRUE(page->ListFilter.isEmpty());
        window->ApplicationEventsIdle();
        EXPECT_FALSE(page->tbFilter->isChecked());
    }
    // A dialog closed with "Отмена" sets no filter and leaves the button up.
    DialogScript cancel;
    cancel.then([](QWidget* dialog) { qobject_cast<QDialog*>(dialog)->reject(); });
    page->tbFilter->click();
    EXPECT_TRUE(cancel.finished());
    EXPECT_EQ(listed(), (QList<qint64>{1, 2, 3, 4}));
    EXPECT_FALSE(page->tbFilter->isChecked());
}

TEST_F(Type3PageTest, CalculationModeListsTheSubgroupsAndValuesThem) {
    ShowPage("aType3Calc", page);
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("3 ВР - УПКС и КС ЗУ"));
    EXPECT_EQ(page->CurrentMode(), TfrmType3::CalcMode);
    EXPECT_TRUE(page->tv->isVisible());
    EXPECT_FALSE(page->frmKLADR->isVisible());
    EXPECT_EQ(page->cbGroups->currentText(), QStringLiteral("Поселения"));
    EXPECT_LE(page->Grid()->ColWidth(columnOf("Name")), 0);
    EXPECT_GT(page->Grid()->ColWidth(columnOf("TotalCost")), 0);
    EXPECT_EQ(listed().size(), 8);  // the root: every plot
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[1]));
    EXPECT_EQ(listed(), (QList<qint64>{7, 8}));
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[0]));
    EXPECT_EQ(listed(), (QList<qint64>{1, 2, 3, 4, 5, 6}));

    // A reference plot for the first subgroup, a linear model on the distance for the second.
    project.db().exec("UPDATE Parcels3St SET AspCode = 0, Area = 1000, MarketCost = 1500000 WHERE GroupID = ?1", {data.subgroups[0]});
    storeModel(1, AspCode::Linear, {QStringLiteral("FF%1").arg(data.distance)}, {10, 2}, {{}});
    // The run ends saying how many plots it valued of how many.
    EXPECT_EQ(calculate(), QStringList{QStringLiteral("Рассчитаны УПКС участков 3 ВР: 8 из 8.")});
    for (qint64 plot = 1; plot <= 6; ++plot) {
        SCOPED_TRACE(plot);
        EXPECT_DOUBLE_EQ(stored("SCCost", plot).toDouble(), 1500);
        EXPECT_DOUBLE_EQ(stored("Cost", plot).toDouble(), 1500 * (500.0 + 100 * plot));
    }
    EXPECT_DOUBLE_EQ(stored("SCCost", 7).toDouble(), 10 + 2 * 15.0);  // FF1 = 8 + 7
    EXPECT_DOUBLE_EQ(stored("SCCost", 8).toDouble(), 10 + 2 * 16.0);
    EXPECT_DOUBLE_EQ(stored("Cost", 8).toDouble(), 42 * 1300.0);
    // The list shows the new values at once.
    const auto rows = rowsByPlot();
    page->PageDataSet()->setRecNo(rows.at(7));
    EXPECT_NEAR(page->PageDataSet()->field("SCCost2").asFloat(), 40, 1e-9);
}

TEST_F(Type3PageTest, AStoppedValuationNamesTheSubgroupAndItsCount) {
    ShowPage("aType3Calc", page);
    const QString kindColumn = QStringLiteral("FI%1").arg(data.kind);
    struct Case {
        const char* what;
        std::vector<double> a;
        std::vector<QLABEL> labels;  // of the qualitative factor
        QString message;
        const char* leftOut;
    };
    // Plots 1..6: the kind's code is 1 + plot % 2 (codes 2 1 2 1 2 1).
    const Case cases[] = {
        {"a code without label is an error", {100, 1}, {QLABEL{"", 1, 0, 5}}, " - количество ошибок при вычислении УПКС: 3!!!",
         "ошибка при вычислении УПКС"},
        {"negative values are emptied", {-10, 1}, {QLABEL{"", 1, 0, 5}, QLABEL{"", 2, 0, 20}},
         " - количество отрицательных значений при вычислении УПКС: 3!!!", "отрицательное значение УПКС, значение очищено"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        project.db().exec("UPDATE Parcels SET SCCost = 77, Cost = 77 WHERE ID <= 6");
        storeModel(0, AspCode::Linear, {kindColumn}, c.a, {c.labels});
        // The second subgroup would be valued after the first; the stop keeps it untouched.
        storeModel(1, AspCode::Linear, {QStringLiteral("FF%1").arg(data.distance)}, {10, 2}, {{}});
        project.db().exec("UPDATE Parcels SET SCCost = NULL WHERE ID >= 7");
        const QStringList shown = calculate();
        ASSERT_EQ(shown.size(), 2);
        EXPECT_EQ(shown[0], QStringLiteral("Группа 1") + c.message);
        // Then what was valued of all, and the plots left out with why.
        EXPECT_EQ(shown[1], QStringLiteral("Рассчитаны УПКС участков 3 ВР: 3 из 8.\nНе рассчитаны:\nГруппа 1: ") +
                                QString::fromUtf8(c.leftOut) + QStringLiteral(" (участков: 3)\nГруппа 2: расчет остановлен до "
                                                                              "подгруппы (участков: 2)"));
        EXPECT_TRUE(stored("SCCost", 7).isNull());
        // Plots of code 1 (even plots) are valued as the labels say: 100 + 5 or -10 + 5.
        const double even = c.a[0] + 5;
        if (even >= 0) EXPECT_DOUBLE_EQ(stored("SCCost", 2).toDouble(), even);
        else EXPECT_TRUE(stored("SCCost", 2).isNull());
    }
    // Odd plots: an error leaves them as they were; a negative value empties them. Plot 1 was
    // valued -10 + 20 = 10 by the second case.
    EXPECT_DOUBLE_EQ(stored("SCCost", 1).toDouble(), 10);
}

TEST_F(Type3PageTest, OnlyTheAdministratorValues) {
    ShowPage("aType3Calc", page);
    IsAdmin = false;
    window->ApplicationEventsIdle();
    EXPECT_FALSE(page->tbCalcCost->isEnabled());
    project.db().exec("UPDATE Parcels3St SET AspCode = 0, Area = 1000, MarketCost = 1500000 WHERE GroupID = ?1", {data.subgroups[0]});
    QStringList shown;
    SetMessageBoxHook([&](const QString& text, int) { shown << text; return int(ID_OK); });
    page->CalcModelCosts();  // the handler itself refuses
    EXPECT_EQ(shown.size(), 1);
    EXPECT_TRUE(stored("SCCost", 5).isNull());
}

TEST_F(Type3PageTest, ChoosingAQualitativeValueStoresItsCode) {
    ShowPage("aFactorsData", page);
    const auto rows = rowsByPlot();
    db::DataSet& ds = *page->PageDataSet();
    ds.setRecNo(rows.at(1));  // of the second value, "Деревянная"
    ASSERT_TRUE(page->tbEdit->isEnabled());
    ASSERT_TRUE(page->tbEdit->isVisible());
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    ASSERT_TRUE(page->tbEdit->isChecked());
    grid::TTavDBGrid* g = page->Grid();
    const int vid = columnOf(QStringLiteral("VID%1").arg(data.kind));
    g->MoveColRow(vid, g->Row(), true, true);
    g->ShowEditor();
    ASSERT_TRUE(g->EditorMode());
    g->Editor->DropDown();
    const int brick = g->Column(vid)->PickList->indexOf(QStringLiteral("Кирпичная"));
    ASSERT_GE(brick, 0);
    g->Editor->PickList()->setCurrentRow(brick);
    g->Editor->CloseUp(true);
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);  // leaving edit mode posts
    EXPECT_FALSE(page->tbEdit->isChecked());
    db::Statement st = project.db().prepare("SELECT FI2, VID2 = (SELECT ID FROM FQValues WHERE FValue = 'Кирпичная') FROM Type3 WHERE ParcelID = 1");
    ASSERT_TRUE(st.step());
    EXPECT_EQ(st.int64(0), 1);
    EXPECT_EQ(st.int64(1), 1);
}

TEST_F(Type3PageTest, CalculationModeExportsTheSubgroupsFromTheChosenOne) {
    ShowPage("aType3Calc", page);
    struct Export {
        QString title, folder;
        int rows;
    };
    std::vector<Export> exports;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        exports.push_back({r.title, r.folder, page->PageDataSet()->recordCount()});
        if (r.writtenFile) *r.writtenFile = QStringLiteral("/reports/valuation/%1.xlsx").arg(exports.size());
        return true;
    });
    window->ApplicationEventsIdle();
    // The root: its list, without a question.
    QTest::mouseClick(page->tbExportExcel2, Qt::LeftButton);
    ASSERT_EQ(exports.size(), 1u);
    EXPECT_EQ(exports[0].title, QStringLiteral("3 ВР - УПКС и КС ЗУ (Поселения)"));
    EXPECT_EQ(exports[0].rows, 8);

    // A leaf: asked; "Все, начиная с текущей группы" writes it and every later subgroup.
    struct Case {
        const char* what;
        int choice;  // -1: Cancel
        QStringList titles;
    };
    const Case cases[] = {
        {"cancelled", -1, {}},
        {"the current subgroup", 0, {"3 ВР - УПКС и КС ЗУ (Группа 1)"}},
        {"from the current one on", 1, {"3 ВР - УПКС и КС ЗУ (Группа 1)", "3 ВР - УПКС и КС ЗУ (Группа 2)"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        exports.clear();
        ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[0]));
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(page->frmWhatGroupToExcel->isVisible());
            if (c.choice < 0) return page->frmWhatGroupToExcel->reject();
            QTest::mouseClick(c.choice == 1 ? page->frmWhatGroupToExcel->rbFromCurrent : page->frmWhatGroupToExcel->rbCurrent, Qt::LeftButton);
            page->frmWhatGroupToExcel->accept();
        });
        QTest::mouseClick(page->tbExportExcel2, Qt::LeftButton);
        QStringList titles;
        for (const Export& e : exports) titles << e.title;
        EXPECT_EQ(titles, c.titles);
        if (exports.size() == 2) {
            EXPECT_EQ(exports[0].rows, 6);
            EXPECT_EQ(exports[1].rows, 2);
            EXPECT_TRUE(exports[0].folder.isEmpty());               // the first asks for its file
            EXPECT_EQ(exports[1].folder, QStringLiteral("/reports/valuation/"));  // the next go beside it
        }
    }
    SetExportGridToExcelHook(previous);
}

// The factor load offers the cadastral number and the factor columns only: the plot's adjustments
// ("Поправка") are not written through it.
TEST_F(Type3PageTest, TheFactorLoadOffersTheNumberAndTheFactorColumnsOnly) {
    ExcelImportRequest asked;
    auto previous = SetOpenImportDialogHook([&](const ExcelImportRequest& r) {
        asked = r;
        return false;
    });
    ShowPage("aFactorsData", page);
    IsAdmin = true;
    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbLoadExcel->isEnabled());
    QTest::mouseClick(page->tbLoadExcel, Qt::LeftButton);
    SetOpenImportDialogHook(previous);
    ASSERT_EQ(asked.importKind, 5);
    ASSERT_NE(asked.dataSet, nullptr);
    QStringList offered, factors;
    for (int i = 0; i < asked.dataSet->fieldCount(); ++i) {
        const db::Field* f = asked.dataSet->fieldAt(i);
        if (f->tag() != 0) offered << f->fieldName();
        if (f->fieldName().startsWith("FF") || f->fieldName().startsWith("VID")) factors << f->fieldName();
    }
    ASSERT_FALSE(factors.isEmpty());
    EXPECT_EQ(offered, QStringList{"CadastralNo"} + factors);
}
