// The register pages inside the started program, over a project file, driven as a user: the
// ribbon actions, the address picker, the filter, a header click, edits, the valuation buttons,
// delete-all with both answers and the two roles.
#include "DialogScript.h"
#include "PageDriving.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "app/Startup.h"
#include "core/shell/MainWindow.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/formLogin.h"
#include "core/shell/formTreeKLADR.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include "platform/CountWords.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "registers/pages/formParcels.h"
#include "registers/pages/formSegments.h"
#include "core/shell/formProperty.h"
#include "core/ProjectVars.h"
#include "core/shell/pages/PlotRowMenu.h"
#include "model3/pages/formParcels3St.h"
#include "model3/pages/formAnalogs2.h"
#include "agro/forms/formRegPochvy.h"
#include "BadValues.h"
#include "RoundedFigures.h"
#include <QLocale>
#include <cstdlib>
#include "xml/forms/formLoadXML.h"
#include <QButtonGroup>
#include <QFile>
#include <QLabel>
#include <QTabWidget>
#include "registers/pages/formType1Graph.h"
#include "registers/pages/TypePages.h"
#include "registers/statpages/StatPages.h"
#include "registers/statistics/StatTable.h"
#include "registers/calc/Type1Chart.h"
#include "SheetReadBack.h"
#include <algorithm>
#include <cstring>
#include <limits>
#include <optional>
#include "registers/statpages/StatPages.h"
#include "registers/statpages/StatPage.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDesktopServices>
#include <QTreeWidget>
#include <QUrl>
#include <QDir>
#include <QTest>
#include <QTimer>
#include <QPushButton>
#include <QToolButton>
#include "core/shell/pages/PageExchangeHooks.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formTableView.h"
#include "excel/forms/RegisterExcelExport.h"
#include "excel/forms/formWhatToExcel.h"
#include <QClipboard>
#include <QContextMenuEvent>
#include <QListWidget>
#include <QMenu>
#include <QRadioButton>
#include "grid/FindDialog.h"
#include "grid/TavField.h"
#include "grid/UpdateDialog.h"
#include <gtest/gtest.h>

using namespace velm;

namespace {

const QString kDistrictA = QStringLiteral("6800100000000");  // Бондарский
const QString kVillageA = QStringLiteral("6800100000100");   // Бондари
const QString kDistrictB = QStringLiteral("6800200000000");  // Гавриловский

// Answers the next modal dialog while the script returned is kept: `choose` picks the scope,
// then OK (or Cancel when it says so).
std::unique_ptr<DialogScript> answerScope(std::function<bool()> choose) {
    auto script = std::make_unique<DialogScript>();
    script->then([choose](QWidget* w) {
        auto* dialog = qobject_cast<QDialog*>(w);
        if (!dialog) return;
        if (choose()) dialog->accept();
        else dialog->reject();
    });
    return script;
}

// Takes the web addresses the program opens instead of a browser.
class OpenedUrls : public QObject {
    Q_OBJECT
public:
    OpenedUrls() { QDesktopServices::setUrlHandler(QStringLiteral("https"), this, "open"); }
    ~OpenedUrls() override { QDesktopServices::unsetUrlHandler(QStringLiteral("https")); }
    QStringList urls;
public slots:
    void open(const QUrl& url) { urls << url.toString(); }
};

void screenshot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QTest::qWait(100);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

class RegisterPages : public ::testing::Test {
protected:
    // Records each message as a real message box would meet the editor: the box takes the focus
    // and gives it back. Hands back the hook it replaces.
    MessageBoxHook recordMessagesTakingFocus() {
        return SetMessageBoxHook([this](const QString& text, int) {
            shown.push_back(text);
            if (QWidget* had = QApplication::focusWidget()) {
                had->clearFocus();
                had->setFocus();
            }
            return int(ID_OK);
        });
    }
    void SetUp() override {
        ASSERT_TRUE(program.start([this](const QString& text, int kind) {
            shown.push_back(text);
            kinds.push_back(kind);
            if (answers.empty()) return int(ID_OK);
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        }));
        const QString path = projectDir.file("p.velm");
        schema::WriteTemplate(path);
        {
            db::Connection c(path);
            c.exec("UPDATE ProjectData2 SET VarValue = '6800000000000' WHERE VarName = 'KLADR';"
                   "UPDATE ProjectData2 SET VarValue = '0' WHERE VarName = 'TypeCost6';"
                   "UPDATE ProjectData2 SET VarValue = '1000' WHERE VarName = 'EnterCost6';"
                   "INSERT INTO AgroZones (No) VALUES (1);"
                   "INSERT INTO RegPochvy (ID, Code) VALUES (1, '1'), (2, '2'), (3, '3');"
                   // Land users: two in district A (one without soils), one in district B without soils.
                   "INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'Заря', '6800100000000'), (2, 'Рассвет', '6800100000000'),"
                   " (3, 'Восход', '6800200000000');"
                   "INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area, SCCost) VALUES (1, 1, 1, 30, 100000),"
                   " (1, 2, 1, 10, 60000);"
                   // Plots: 1-3 type 1, 4-6 type 2, 7-8 type 5, 9 type 6.
                   "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, Cost, SCCost) VALUES"
                   " (1, '68:01:0000001:0001', '68:01:0000001:0001', 1, 100, '6800100000000', NULL, NULL),"
                   " (2, '68:01:0000001:0002', '68:01:0000001:0002', 1, 200, '6800100000100', NULL, NULL),"
                   " (3, '68:02:0000001:0001', '68:02:0000001:0001', 1, 300, '6800200000000', NULL, NULL),"
                   " (4, '68:01:0000002:0001', '68:01:0000002:0001', 2, 10, '6800100000000', 5000, NULL),"
                   " (5, '68:01:0000002:0002', '68:01:0000002:0002', 2, 30, '6800100000000', 90000, NULL),"
                   " (6, '68:02:0000002:0001', '68:02:0000002:0001', 2, 20, '6800200000000', 40000, NULL),"
                   " (7, '68:01:0000003:0001', '68:01:0000003:0001', 5, 10, '6800100000000', NULL, NULL),"
                   " (8, '68:01:0000003:0001', '68:01:0000003:0001', 5, 10, '6800100000000', NULL, 77),"
                   " (9, '68:01:0000004:0001', '68:01:0000004:0001', 6, 50, '6800100000000', 700, NULL);"
                   "INSERT INTO Type1 (ParcelID, ZorID) VALUES (1, 1), (2, 2), (3, 3);"
                   "INSERT INTO Type2 (ParcelID) VALUES (4), (5), (6);"
                   "INSERT INTO Type5 (ParcelID, BorderPerimetrs, BorderSCCosts) VALUES (7, '40;60', '100,5;200'), (8, '', '');"
                   "INSERT INTO Type6 (ParcelID) VALUES (9);");
        }
        ASSERT_TRUE(program.open(projectDir.dir.path(), "p.velm"));
        WndMain->resize(1500, 900);
    }
    void TearDown() override { program.stop(); }
    void trigger(const char* action) {
        WndMain->ApplicationEventsIdle();
        QAction* a = WndMain->Action(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr);
        a->trigger();
        WndMain->ApplicationEventsIdle();
    }
    void pick(TRegisterPage* page, const QString& code) {
        page->frmKLADR->SetCode(code);
        page->frmKLADR->OnChange(page->frmKLADR, code, QString());
        WndMain->ApplicationEventsIdle();
    }
    QList<qint64> listed(TRegisterPage* page, const char* key) {
        QList<qint64> keys;
        db::DataSet& ds = *page->PageDataSet();
        for (ds.first(); !ds.eof(); ds.next()) keys << ds.field(key).value().toLongLong();
        return keys;
    }
    QVariant listedValue(TRegisterPage* page, const char* key, qint64 id, const char* column) {
        db::DataSet& ds = *page->PageDataSet();
        if (!ds.locate(key, id)) return {};
        return ds.field(column).value();
    }
    QVariant plot(qint64 id, const char* column) {
        return dm->ADOConnection.scalar(QString("SELECT %1 FROM Parcels WHERE ID = ?1").arg(column), {id});
    }
    // Clicks the caption of the column bound to `field`.
    void clickHeader(TRegisterPage* page, const char* field) {
        grid::TTavDBGrid* g = page->Grid();
        for (int c = 1; c < g->GetColCount(); ++c)
            if (g->Column(c)->Field.Field && g->Column(c)->Field.Field->fieldName() == QLatin1String(field)) {
                g->SetCol(c);  // scrolled into view
                const QRect cell = g->CellRect(c, g->Header.CaptionRow);
                ASSERT_FALSE(cell.isEmpty()) << field;
                QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
                return;
            }
        FAIL() << field;
    }

    StartedProgram program;
    TestDir projectDir;
    std::vector<int> answers;
    std::vector<QString> shown;
    std::vector<int> kinds;
};

}  // namespace

TEST_F(RegisterPages, AllPlotsOfADistrictFilteredAndSortedByTheDatabase) {
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    ASSERT_TRUE(page && page->isVisible());
    EXPECT_EQ(listed(page, "ID").size(), 9);
    pick(page, kDistrictA);
    EXPECT_EQ(listed(page, "ID"), (QList<qint64>{1, 2, 4, 5, 7, 8, 9}));
    EXPECT_EQ(listedValue(page, "ID", 1, "KLADRAddress").toString(), "Бондарский р-н");
    page->Grid()->SetCol(1);
    screenshot(WndMain, "all-plots-register");
    trigger("aParcelsTotal");  // the view with the value columns

    // An OR in the filter stays inside the district.
    page->ListFilter = "CalcNo = 2 OR Area >= 100";
    page->OpenList();
    EXPECT_EQ(listed(page, "ID"), (QList<qint64>{1, 2, 4, 5}));

    // A header click sorts by the computed total, a second one reverses, a third unsorts.
    clickHeader(page, "TotalCost");
    EXPECT_EQ(page->Grid()->SortFieldName, "TotalCost");
    QList<double> totals;
    for (qint64 id : listed(page, "ID")) totals << listedValue(page, "ID", id, "TotalCost").toDouble();
    EXPECT_TRUE(std::is_sorted(totals.begin(), totals.end()));
    EXPECT_EQ(listed(page, "ID").front(), 1);  // no value yet: the minimum 1000
    clickHeader(page, "TotalCost");
    EXPECT_EQ(listed(page, "ID").front(), 5);
    clickHeader(page, "TotalCost");
    EXPECT_TRUE(page->Grid()->SortFieldName.isEmpty());
    EXPECT_EQ(listed(page, "ID"), (QList<qint64>{1, 2, 4, 5}));
    page->ListFilter.clear();
    page->OpenList();
}

TEST_F(RegisterPages, AnEditedValueRunsThroughTheChainOnBothPages) {
    trigger("aParcels");
    EXPECT_DOUBLE_EQ(listedValue(frmParcels, "ID", 4, "TotalCost").toDouble(), 5000);
    trigger("aType2");
    TTypeRegister* page = frmType2;
    ASSERT_TRUE(page->isVisible());
    ASSERT_TRUE(page->tbEdit->isEnabled() && page->tbEdit->isVisible());
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    ASSERT_TRUE(page->tbEdit->isChecked());
    ASSERT_TRUE(page->Grid()->RequestedOptions & grid::goEditing);
    db::DataSet& ds = *page->PageDataSet();
    ASSERT_TRUE(ds.locate("ParcelID", 4));
    ds.edit();
    ds.field("Cost2").setValue(300.0);
    ASSERT_TRUE(ds.post());
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(plot(4, "Cost").toDouble(), 300);
    // The list re-read the row: the value, its specific value and the minimum of 1000.
    EXPECT_DOUBLE_EQ(listedValue(page, "ParcelID", 4, "Cost2").toDouble(), 300);
    EXPECT_DOUBLE_EQ(listedValue(page, "ParcelID", 4, "SCCost2").toDouble(), 30);
    EXPECT_DOUBLE_EQ(listedValue(page, "ParcelID", 4, "TotalCost").toDouble(), 1000);
    EXPECT_DOUBLE_EQ(listedValue(page, "ParcelID", 4, "TotalSCCost").toDouble(), 100);
    trigger("aParcelsTotal");
    EXPECT_DOUBLE_EQ(listedValue(frmParcels, "ID", 4, "Cost2").toDouble(), 300);
    EXPECT_DOUBLE_EQ(listedValue(frmParcels, "ID", 4, "TotalCost").toDouble(), 1000);
}

TEST_F(RegisterPages, Type1ValuedByLandUserDistrictAndRegion) {
    trigger("aType1Calc");
    TfrmType1* page = frmType1;
    ASSERT_TRUE(page->isVisible());
    pick(page, kDistrictA);
    ASSERT_EQ(page->cbZors->count(), 2);
    page->cbZors->setCurrentIndex(page->cbZors->findText("Заря"));
    emit page->cbZors->activated(page->cbZors->currentIndex());
    WndMain->ApplicationEventsIdle();
    EXPECT_EQ(listed(page, "ParcelID"), QList<qint64>{1});
    QTest::keyClick(page->cbZors, Qt::Key_Delete);  // clears the choice: the district again
    EXPECT_EQ(listed(page, "ParcelID"), (QList<qint64>{1, 2}));
    page->cbZors->setCurrentIndex(page->cbZors->findText("Заря"));
    emit page->cbZors->activated(page->cbZors->currentIndex());
    WndMain->ApplicationEventsIdle();

    ASSERT_TRUE(page->tbCalcSpecificCost->isEnabled() && page->tbCalcSpecificCost->isVisible());
    // Each run ends saying how many plots it valued of how many.
    QTest::mouseClick(page->tbCalcSpecificCost, Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<QString>{"Рассчитаны УПКС участков 1 ВР: 1 из 1."}));
    shown.clear();
    EXPECT_DOUBLE_EQ(plot(1, "SCCost").toDouble(), 9);
    EXPECT_DOUBLE_EQ(plot(1, "Cost").toDouble(), 900);
    EXPECT_DOUBLE_EQ(listedValue(page, "ParcelID", 1, "SCCost2").toDouble(), 9);
    EXPECT_TRUE(plot(2, "SCCost").isNull());

    // The district: the soil-less land user takes the district's mean.
    QTest::mouseClick(page->tbCalcSpecificDescCost, Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<QString>{"Рассчитаны УПКС участков 1 ВР: 2 из 2."}));
    shown.clear();
    EXPECT_DOUBLE_EQ(plot(2, "SCCost").toDouble(), 9);
    EXPECT_TRUE(plot(3, "SCCost").isNull());

    // The region: district B has no soils and takes the region's mean.
    QTest::mouseClick(page->tbCalcAll, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(plot(3, "SCCost").toDouble(), 9);
    EXPECT_DOUBLE_EQ(plot(3, "Cost").toDouble(), 2700);
    EXPECT_EQ(shown, (std::vector<QString>{"Рассчитаны УПКС участков 1 ВР: 3 из 3."}));
    shown.clear();

    // A land user whose plots are gone: the run says there was nothing to value; the district's
    // run counts the plot no land user holds as left out.
    const QVariant zarya = dm->ADOConnection.scalar("SELECT ZorID FROM Type1 WHERE ParcelID = 1");
    dm->ADOConnection.exec("UPDATE Type1 SET ZorID = -1 WHERE ParcelID = 1");
    QTest::mouseClick(page->tbCalcSpecificCost, Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<QString>{"Расчет не выполнен: у землепользований (1) нет участков 1 ВР."}));
    shown.clear();
    QTest::mouseClick(page->tbCalcSpecificDescCost, Qt::LeftButton);
    EXPECT_EQ(shown, (std::vector<QString>{"Рассчитаны УПКС участков 1 ВР: 1 из 2.\nНе рассчитаны участки без "
                                           "землепользования (не указано или нет в списке землепользований): 1"}));
    dm->ADOConnection.exec("UPDATE Type1 SET ZorID = ?1 WHERE ParcelID = 1", {zarya});
    shown.clear();

    // A soil row without its value stops the calculation before anything is written.
    dm->ADOConnection.exec("UPDATE ZorPochvy SET SCCost = NULL WHERE RegPochvaID = 2");
    dm->ADOConnection.exec("UPDATE Parcels SET SCCost = NULL WHERE ID = 1");
    QTest::mouseClick(page->tbCalcSpecificCost, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Не рассчитаны УПКС по всем почвам землепользования!!!");
    EXPECT_TRUE(plot(1, "SCCost").isNull());

    // The page's buttons follow its list on the window's idle tick (every 100 ms): a user clicks
    // the chart button once it is enabled again after the runs above.
    QTRY_VERIFY(page->tbGraph->isEnabled());
    QTest::mouseClick(page->tbGraph, Qt::LeftButton);
    ASSERT_TRUE(frmType1Graph && frmType1Graph->isVisible());
    page->Grid()->SetCol(1);
    screenshot(WndMain, "type1-register");
}

TEST_F(RegisterPages, Type5ValuedFromNeighboursByPlotId) {
    trigger("aType5Calc");
    TTypeRegister* page = frmType5;
    ASSERT_TRUE(page->isVisible() && page->tbCalcSCCost);
    QTest::mouseClick(page->tbCalcSCCost, Qt::LeftButton);
    // Plots 7 and 8 share a cadastral number; each gets its own value.
    EXPECT_NEAR(plot(7, "SCCost").toDouble(), 160.2, 1e-9);
    EXPECT_TRUE(plot(8, "SCCost").isNull());
    EXPECT_NEAR(listedValue(page, "ParcelID", 7, "SCCost2").toDouble(), 160.2, 1e-9);
    // The run ends by saying how many of the listed plots got a value.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_TRUE(shown[0].startsWith("Рассчитаны УПКС участков: ")) << shown[0].toStdString();
    EXPECT_TRUE(shown[0].contains("Без значения (нет данных о смежных участках): ")) << shown[0].toStdString();
    screenshot(WndMain, "type5-register");
}

TEST_F(RegisterPages, DeleteAllWithBothAnswers) {
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    pick(page, kDistrictB);
    ASSERT_EQ(listed(page, "ID"), (QList<qint64>{3, 6}));
    answers = {ID_NO};
    QTest::mouseClick(page->tbDeleteAll, Qt::LeftButton);
    EXPECT_EQ(shown.back(), "Вы действительно хотите удалить все отображаемые земельные участки?");
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Parcels").toInt(), 9);
    answers = {ID_YES};
    QTest::mouseClick(page->tbDeleteAll, Qt::LeftButton);
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Parcels").toInt(), 7);
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Type1 WHERE ParcelID = 3").toInt(), 0);
    EXPECT_TRUE(listed(page, "ID").isEmpty());
    EXPECT_TRUE(page->isEnabled());
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT Count FROM Logs ORDER BY ID DESC LIMIT 1").toInt(), 2);
    // The other registers re-read when next shown.
    trigger("aType2");
    EXPECT_EQ(listed(frmType2, "ParcelID"), (QList<qint64>{4, 5}));
}

TEST_F(RegisterPages, EachRoleSeesItsControls) {
    struct Case { bool admin; } cases[] = {{true}, {false}};
    for (const Case& c : cases) {
        IsAdmin = c.admin;
        trigger("aParcels");
        for (QToolButton* b : {frmParcels->tbEdit, frmParcels->tbDelete, frmParcels->tbDeleteAll, frmParcels->tbAdd})
            EXPECT_EQ(b->isEnabled(), c.admin) << b->objectName().toStdString() << " admin " << c.admin;
        EXPECT_TRUE(frmParcels->tbFind->isEnabled());
        EXPECT_TRUE(frmParcels->tbExportExcel->isEnabled());  // the export is everybody's
        trigger("aType5Calc");
        EXPECT_EQ(frmType5->tbCalcSCCost->isEnabled(), c.admin);
        trigger("aType1Calc");
        pick(frmType1, kDistrictA);
        frmType1->cbZors->setCurrentIndex(0);
        WndMain->ApplicationEventsIdle();
        EXPECT_EQ(frmType1->tbCalcSpecificCost->isEnabled(), c.admin);
    }
    // The handlers refuse on their own too.
    IsAdmin = false;
    trigger("aParcels");
    shown.clear();
    frmParcels->tbDeleteAllClick();
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Parcels").toInt(), 9);
    EXPECT_EQ(shown.size(), 1u);
}

// Every tool button the register and statistics pages name, in each view of the page, with its
// hint and whether the administrator and the user may use it while the lists have plots (the
// statistics before their first run). A filter button drops down "Фильтрация" and "Отключить
// фильтрацию".
TEST_F(RegisterPages, EveryPagesButtonsFollowTheRoles) {
    dm->ADOConnection.exec(
        "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, Cost) VALUES"
        " (10, '68:01:0000005:0001', '68:01:0000005:0001', 4, 40, '6800100000000', 4000),"
        " (11, '68:01:0000006:0001', '68:01:0000006:0001', 7, 70, '6800100000000', 7000);"
        "INSERT INTO Type4 (ParcelID) VALUES (10);"
        "INSERT INTO Type7 (ParcelID) VALUES (11);"
        "UPDATE ProjectData2 SET VarValue = '2' WHERE VarName = 'TypeCost6';");
    dm->RefreshPending.fill(true);
    struct Button {
        const char* name;
        const char* hint;
        bool forAdmin, forUser;
    };
    struct View {
        const char* action;
        std::vector<Button> buttons;
    };
    const Button find{"tbFind", "Поиск и замена", true, true}, filter{"tbFilter", "Фильтрация записей", true, true},
        modify{"tbModify", "Групповая модификация записей", true, false},
        columns{"tbGridView", "Управление отображением столбцов в таблице", true, true},
        loadData{"tbLoadExcel", "Загрузка данных из Excel", true, false},
        exportData{"tbExportExcel", "Выгрузка данных в Excel", true, true},
        editTable{"tbEdit", "Редактирование таблицы", true, false};
    const View views[] = {
        {"aType1", {{"tbEdit", "Редактировать таблицу", true, false}, find, filter, modify, columns,
                    {"tbLoadExcel", "Загрузить землепользования из Excel", true, false},
                    {"tbImportExcel", "Выгрузить данные в Excel", true, true}}},
        {"aType1Calc", {{"tbCalcSpecificCost", "Рассчитать удельный показатель стоимости по землепользованию", true, false},
                        {"tbCalcSpecificDescCost", "Рассчитать удельный показатель стоимости по району", true, false},
                        {"tbCalcAll", "Рассчитать удельный показатель стоимости по всему региону", true, false},
                        {"tbGraph", "Диаграммы", true, true}, find, filter, columns,
                        {"tbImportExcel", "Выгрузить данные в Excel", true, true}}},
        // The user may not filter the type-2 list: its filter follows the edit button.
        {"aType2", {editTable, find, {"tbFilter", "Фильтрация записей", true, false}, modify, columns,
                    {"tbLoadExcel", "Загрузить стоимости участков из Excel", true, false},
                    {"tbExportExcel", "Выгрузить данные в Excel", true, true}}},
        {"aType4", {editTable, find, filter, modify, columns, {"tbLoadExcel", "Загрузка стоимости участков из Excel", true, false},
                    exportData}},
        {"aType5", {editTable, find, filter, columns, loadData, exportData}},
        {"aType5Calc", {{"tbCalcSCCost", "Рассчитать удельный показатель стоимости", true, false}, find, filter, columns, exportData}},
        {"aType6", {editTable, find, filter, columns, loadData, exportData}},
        {"aType7", {find, filter, columns, loadData, exportData}},
        {"aStatInfo", {{"tbSSInfo", "Показатели в разрезе сегментов без учета коррекции УПКС", true, false},
                       {"tbSSInfoCheck", "Показатели в разрезе сегментов с учетом коррекции УПКС", true, true},
                       {"tbGraph", "Диаграммы", false, false},
                       {"tbExportExcel", "Выгрузить данные в Excel", false, false}}},
        {"aStatInfo2", {{"tbSSInfo", "Показатели в разрезе сегментов без учета коррекции УПКС", true, true},
                        {"tbGraph", "Диаграммы", false, false},
                        {"tbExportExcel", "Выгрузить данные в Excel", false, false}}},
        {"aStatInfo3", {{"tbSSInfo", "Обновить данные...", true, true},
                        {"tbGraph", "Диаграммы", false, false},
                        {"tbExportExcel", "Выгрузить данные в Excel", false, false}}},
    };
    for (const bool admin : {true, false}) {
        IsAdmin = admin;
        for (const View& view : views) {
            trigger(view.action);
            if (QLatin1String(view.action).startsWith(QLatin1String("aType1"))) {
                // The land-user buttons want a place and a land user.
                pick(frmType1, kDistrictA);
                frmType1->cbZors->setCurrentIndex(0);
                WndMain->ApplicationEventsIdle();
            }
            QWidget* page = WndMain->CurrentPage;
            ASSERT_NE(page, nullptr);
            for (const Button& b : view.buttons) {
                SCOPED_TRACE(std::string(view.action) + " " + b.name + (admin ? " as admin" : " as user"));
                auto* button = page->findChild<QToolButton*>(QLatin1String(b.name));
                ASSERT_NE(button, nullptr) << "the page has the button";
                EXPECT_TRUE(button->isVisible());
                EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint));
                EXPECT_EQ(button->isEnabled(), admin ? b.forAdmin : b.forUser);
                if (QLatin1String(b.name) != QLatin1String("tbFilter")) continue;
                QStringList items;
                if (button->menu())
                    for (QAction* a : button->menu()->actions()) items << a->text();
                EXPECT_EQ(items, (QStringList{"Фильтрация", "Отключить фильтрацию"}));
            }
        }
    }
    IsAdmin = true;
}

TEST_F(RegisterPages, Type6ValueIsEditableOnlyUnderThePerPlotRule) {
    struct Case { const char* rule; bool editable; } cases[] = {{"2", true}, {"0", false}};
    for (const Case& c : cases) {
        dm->ADOConnection.exec(QString("UPDATE ProjectData2 SET VarValue = '%1' WHERE VarName = 'TypeCost6'").arg(c.rule));
        trigger("aType6");
        EXPECT_EQ(frmType6->tbEdit->isVisible(), c.editable) << c.rule;
        EXPECT_EQ(frmType6->Grid()->Column(8)->Field.ReadOnly, !c.editable) << c.rule;
    }
}

// The enabling passes of an idle page (ten a second) read nothing of the project variables; a
// variable changed is seen at the next pass.
TEST_F(RegisterPages, AnIdlePageReadsTheProjectVariablesOnlyWhenTheyChange) {
    int reads = 0;
    sqlite3_trace_v2(dm->ADOConnection.handle(), SQLITE_TRACE_STMT, [](unsigned, void* n, void* st, void*) {
        if (QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt*>(st))).contains("ProjectData2")) ++*static_cast<int*>(n);
        return 0;
    }, &reads);
    for (const char* action : {"aParcels", "aType6"}) {
        trigger(action);
        reads = 0;
        QTest::qWait(600);
        EXPECT_EQ(reads, 0) << action;
    }
    EXPECT_FALSE(frmType6->tbEdit->isEnabled());  // the value is entered per plot only under rule 2
    SetProjectVar("TypeCost6", "2");
    QTest::qWait(300);
    EXPECT_TRUE(frmType6->tbEdit->isEnabled());
    sqlite3_trace_v2(dm->ADOConnection.handle(), 0, nullptr, nullptr);
}

TEST_F(RegisterPages, GroupModificationSetsTheAddressWithThePicker) {
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    pick(page, kDistrictB);
    ASSERT_EQ(listed(page, "ID"), (QList<qint64>{3, 6}));
    bool offered = false;
    QTimer::singleShot(0, [&] {
        grid::TfrmUpdate* dialog = grid::frmUpdate;
        const int item = dialog->cbFields->findText("Район по КЛАДР");
        offered = item >= 0;
        if (offered) {
            dialog->cbFields->setCurrentIndex(item);
            emit dialog->cbFields->activated(item);
            auto* picker = qobject_cast<TfrmKLADR*>(dialog->frmKLADR);
            if (picker && picker->isVisible() && dialog->cbValue->isHidden()) {
                picker->SetCode(kDistrictA);
                QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
                return;
            }
        }
        dialog->BitBtn2Click();
    });
    QTest::mouseClick(page->tbModify, Qt::LeftButton);
    ASSERT_TRUE(offered);
    EXPECT_EQ(plot(3, "KLADR").toString(), kDistrictA);
    EXPECT_EQ(plot(6, "KLADR").toString(), kDistrictA);
    EXPECT_EQ(plot(1, "KLADR").toString(), kDistrictA);
}

TEST_F(RegisterPages, FindSearchesTheAddressColumnByThePickedPlace) {
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    ASSERT_EQ(listed(page, "ID").size(), 9);
    page->PageDataSet()->first();
    QTest::mouseClick(page->tbFind, Qt::LeftButton);
    grid::TfrmFind* dialog = grid::frmFind;
    ASSERT_TRUE(dialog && dialog->isVisible());
    const int item = dialog->cbWhere->findText("Район по КЛАДР");
    ASSERT_GE(item, 0);
    dialog->cbWhere->setCurrentIndex(item);
    emit dialog->cbWhere->activated(item);
    auto* picker = qobject_cast<TfrmKLADR*>(dialog->frmKLADRFind);
    ASSERT_TRUE(picker && picker->isVisible());
    EXPECT_TRUE(dialog->cbFind->isHidden());
    picker->SetCode(kDistrictB);
    EXPECT_TRUE(dialog->btFindClick());
    EXPECT_EQ(page->PageDataSet()->field("ID").value().toLongLong(), 3);
    dialog->close();
}

TEST_F(RegisterPages, ExcelButtonsHandTheExchangeThePlace) {
    ExcelExportRequest exported;
    ExcelImportRequest imported;
    auto previousExport = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        exported = r;
        return true;
    });
    auto previousImport = SetOpenImportDialogHook([&](const ExcelImportRequest& r) {
        imported = r;
        return false;
    });
    trigger("aParcels");
    pick(frmParcels, kDistrictA);
    ASSERT_TRUE(frmParcels->tbExportExcel->isEnabled());
    const auto districtScope = answerScope([] { return true; });  // the current district
    QTest::mouseClick(frmParcels->tbExportExcel, Qt::LeftButton);
    EXPECT_EQ(exported.title, "Все ВР - Все земельные участки (Бондарский р-н)");
    EXPECT_EQ(exported.grid, frmParcels->Grid());
    EXPECT_EQ(exported.sheet.freezeRow, 4);
    EXPECT_EQ(exported.sheet.repeatRows, "$3:$3");
    dm->RefreshPending.fill(false);
    QTest::mouseClick(frmParcels->tbLoadExcel, Qt::LeftButton);
    EXPECT_FALSE(dm->RefreshPending[2]);  // the dialog was cancelled: nothing to re-read
    EXPECT_EQ(imported.importKind, 1);
    EXPECT_EQ(imported.kladrCode, kDistrictA);
    EXPECT_TRUE(imported.hasOldData);
    EXPECT_EQ(imported.dataSet, dm->adsParcels);

    trigger("aType1");
    pick(frmType1, kDistrictA);
    frmType1->cbZors->setCurrentIndex(frmType1->cbZors->findText("Заря"));
    emit frmType1->cbZors->activated(frmType1->cbZors->currentIndex());
    WndMain->ApplicationEventsIdle();
    const auto tableScope = answerScope([] { return true; });  // the current table
    QTest::mouseClick(frmType1->tbExportExcel, Qt::LeftButton);
    EXPECT_EQ(exported.title, "1 ВР - Земельные участки (Бондарский р-н - Заря)");
    EXPECT_EQ(exported.sheet.freezeRow, 3);
    // A load that brought rows marks the pages that list them.
    SetOpenImportDialogHook([&](const ExcelImportRequest& r) {
        imported = r;
        return true;
    });
    trigger("aType2");
    dm->RefreshPending.fill(false);
    QTest::mouseClick(frmType2->tbLoadExcel, Qt::LeftButton);
    EXPECT_EQ(imported.importKind, 12);
    EXPECT_TRUE(dm->RefreshPending[0]);
    EXPECT_FALSE(dm->RefreshPending[1]);
    // Type 7 offers its value columns only while values are entered per plot (rule 2 or 3).
    struct Rule { const char* rule; int mark; } rules[] = {{"0", 0}, {"2", 1}};
    for (const Rule& rule : rules) {
        dm->ADOConnection.exec(QString("UPDATE ProjectData2 SET VarValue = '%1' WHERE VarName = 'TypeCost6'").arg(rule.rule));
        trigger("aType7");
        QTest::mouseClick(frmType7->tbLoadExcel, Qt::LeftButton);
        EXPECT_EQ(imported.importKind, 17);
        EXPECT_EQ(dm->adsType7->field("Cost2").tag(), rule.mark) << rule.rule;
        EXPECT_TRUE(dm->RefreshPending[3]);
    }
    SetExportGridToExcelHook(previousExport);
    SetOpenImportDialogHook(previousImport);
}

TEST_F(RegisterPages, LandUsePickListOffersTheLandUsersOfExactlyThePlotsCode) {
    trigger("aType1");
    TfrmType1* page = frmType1;
    grid::TTavDBGrid* g = page->Grid();
    struct Case { qint64 plot; QStringList names; } cases[] = {{1, {"Заря", "Рассвет"}}, {2, {}}, {3, {"Восход"}}};
    for (const Case& c : cases) {
        ASSERT_TRUE(page->PageDataSet()->locate("ParcelID", c.plot));
        g->SetCol(4);  // ZorName
        g->LoadPickList();
        ASSERT_TRUE(g->Column(4)->PickList);
        EXPECT_EQ(g->Column(4)->PickList->texts(), c.names) << c.plot;
    }
}

// A type-1 plot is linked to a land user by picking the name in its cell: the plot's link is
// stored, the name shown is the land user's, and no land user is renamed.
TEST_F(RegisterPages, PickingALandUserLinksTheType1Plot) {
    trigger("aType1");
    TfrmType1* page = frmType1;
    grid::TTavDBGrid* g = page->Grid();
    ASSERT_TRUE(page->PageDataSet()->locate("ParcelID", 1));
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    ASSERT_TRUE(page->tbEdit->isChecked());
    g->setFocus();
    g->MoveColRow(4, g->Row(), true, true);  // "Наименование землепользования"
    g->ShowEditor();
    ASSERT_TRUE(g->EditorMode());
    QTest::keyClick(g->Editor, Qt::Key_Down, Qt::AltModifier);
    QListWidget* list = g->Editor->PickList();
    ASSERT_TRUE(list && list->isVisible());
    const QList<QListWidgetItem*> found = list->findItems("Рассвет", Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1);
    list->setCurrentItem(found.first());
    QTest::keyClick(list, Qt::Key_Return);
    WndMain->resize(1280, 800);
    screenshot(WndMain, "type1-land-user-picked");
    shown.clear();
    QTest::keyClick(g->Editor, Qt::Key_Down);  // on to the next plot: the row is posted
    EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT ZorID FROM Type1 WHERE ParcelID = 1").toInt(), 2);
    EXPECT_EQ(listedValue(page, "ParcelID", 1, "ZorName").toString(), "Рассвет");
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Zors WHERE Name = 'Заря' AND ID = 1").toInt(), 1);
}

namespace {
// The cell of `page`'s grid bound to `field`, made current with its editor open.
grid::TTavDBGrid* editCell(TRegisterPage* page, const char* field) {
    grid::TTavDBGrid* g = page->Grid();
    for (int c = 0; c < g->GetColCount(); ++c)
        if (g->Column(c)->Field.Field && g->Column(c)->Field.Field->fieldName() == QLatin1String(field)) {
            g->setFocus();
            g->MoveColRow(c, g->Row(), true, true);
            g->ShowEditor();
            return g->EditorMode() ? g : nullptr;
        }
    return nullptr;
}

// The change history's records of an operation, as "object:count".
QStringList historyOf(const char* operation) {
    QStringList out;
    db::Statement st = dm->ADOConnection.prepare(
        "SELECT o.ProgName, l.\"Count\" FROM Logs l JOIN Objects o ON o.ID = l.ObjectID JOIN Operations p ON "
        "p.ID = l.OperationID WHERE p.ProgName = ?1 ORDER BY l.rowid");
    st.bind(1, QString::fromLatin1(operation));
    while (st.step()) out << st.text(0) + ":" + QString::number(st.int64(1));
    return out;
}
}  // namespace

// A key the value cell refuses never leaves part of the number in the record, even when the
// message takes the focus from the editor as a real message box does; Escape brings the stored
// value back, and moving on then stores nothing and records no edit.
TEST_F(RegisterPages, ARefusedOrEscapedValueIsNeverStoredNorRecorded) {
    dm->ADOConnection.exec("UPDATE Parcels SET Cost = 3129217.19 WHERE ID = 4");
    trigger("aType2");
    TTypeRegister* page = frmType2;
    const MessageBoxHook previous = recordMessagesTakingFocus();
    struct Case { const char* what; const char* typed; bool told; } cases[] = {
        {"a minus after a digit", "3-", true},
        {"digits escaped", "3", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        ASSERT_TRUE(page->PageDataSet()->locate("ParcelID", 4));
        QTest::mouseClick(page->tbEdit, Qt::LeftButton);
        ASSERT_TRUE(page->tbEdit->isChecked());
        grid::TTavDBGrid* g = editCell(page, "Cost2");
        ASSERT_NE(g, nullptr);
        const QString before = g->Editor->text();
        QTest::keyClicks(g->Editor, c.typed);
        EXPECT_EQ(!shown.empty(), c.told);
        EXPECT_DOUBLE_EQ(page->PageDataSet()->field("Cost2").asFloat(), 3129217.19) << "nothing of it in the record";
        QTest::keyClick(g->Editor, Qt::Key_Escape);
        EXPECT_EQ(g->Editor->text(), before);
        WndMain->resize(1280, 800);
        screenshot(WndMain, QStringLiteral("type2-after-escape-%1").arg(c.typed));
        QTest::keyClick(g->Editor, Qt::Key_Down);
        QTest::mouseClick(page->tbEdit, Qt::LeftButton);
        EXPECT_DOUBLE_EQ(plot(4, "Cost").toDouble(), 3129217.19);
        EXPECT_EQ(historyOf("tbEdit"), QStringList());
    }
    SetMessageBoxHook(previous);
}

// A run of refused keys is told once; a key refused after the cell took others is told again, with its
// own reason: the user who corrected the figure and then types past its range must not get only a beep.
TEST_F(RegisterPages, EachRunOfRefusedKeysInACellIsToldWithItsReason) {
    trigger("aType2");
    TTypeRegister* page = frmType2;
    const MessageBoxHook previous = recordMessagesTakingFocus();
    ASSERT_TRUE(page->PageDataSet()->locate("ParcelID", 4));
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    grid::TTavDBGrid* g = editCell(page, "Cost2");
    ASSERT_NE(g, nullptr);
    struct Step {
        const char* typed;
        bool fromEmpty;    // the cell's text cleared first
        const char* told;  // the reason of the one message the keys give; null: none
        const char* left;  // the cell's text afterwards
    } steps[] = {
        {"1.23456", true, "должно иметь не более 4 цифр после десятичного разделителя", "1.2345"},
        {"7", false, nullptr, "1.2345"},  // the same run: told already
        {"10000000000000000", true, "должно быть меньше 10000000000000000", "1000000000000000"},
        {"1.5", true, nullptr, "1.5"},
        {"-", true, "не может быть отрицательным", "1.5"},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.typed);
        shown.clear();
        if (step.fromEmpty) g->Editor->selectAll();
        QTest::keyClicks(g->Editor, QString::fromLatin1(step.typed));
        if (step.told) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown.front().contains(QString::fromUtf8(step.told))) << shown.front().toStdString();
            EXPECT_TRUE(shown.front().contains(QStringLiteral("\"КС (руб.)\""))) << shown.front().toStdString();
        } else {
            EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
        }
        EXPECT_EQ(g->Editor->text(), QString::fromLatin1(step.left));
    }
    QTest::keyClick(g->Editor, Qt::Key_Escape);
    QTest::keyClick(g, Qt::Key_Escape);
    page->EndEditMode();
    SetMessageBoxHook(previous);
}

// A cell that cannot be changed judges no key typed into it: left from an editable cell whose editor
// refused a key, the value in force ("КС действующая (руб.)", read-only on the page of every plot)
// told "must have at most 4 decimals" for keys the editor put away still got. Now nothing is told
// about a figure the cell would never take, the keys are dropped and the value stays.
TEST_F(RegisterPages, ACellThatCannotBeChangedJudgesNoKey) {
    const MessageBoxHook previous = recordMessagesTakingFocus();
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    ASSERT_TRUE(page->PageDataSet()->locate("ID", 4));
    const QVariant before = plot(4, "CurCost");
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    grid::TTavDBGrid* g = page->Grid();
    const int col = pagedriving::columnOf(*g, "CurCost");
    ASSERT_GE(col, 0);
    // The cell is reached from the adjustment beside it, whose editor refused a key and was emptied.
    const int adjustment = pagedriving::columnOf(*g, "Servitut");
    g->setFocus();
    g->MoveColRow(adjustment, g->Row(), true, true);
    g->ShowEditor();
    ASSERT_TRUE(g->EditorMode());
    QTest::keyClicks(g->Editor, "1.23456");
    ASSERT_EQ(shown.size(), 1u);
    g->Editor->selectAll();
    QTest::keyClick(g->Editor, Qt::Key_Backspace);
    QTest::keyClick(g->Editor, Qt::Key_Backtab, Qt::ShiftModifier);
    ASSERT_EQ(g->Col(), col);
    // The window system still hands the keys to the editor put away (as seen under X).
    for (const char* typed : {"1.23456", "10000000000000000", "-1"}) {
        SCOPED_TRACE(typed);
        shown.clear();
        QTest::keyClicks(g->Editor, QString::fromLatin1(typed));
        EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
    }
    QTest::keyClick(g, Qt::Key_Escape);
    page->EndEditMode();
    EXPECT_EQ(plot(4, "CurCost"), before);
    SetMessageBoxHook(previous);
}

// Edits still open on a page when another page is chosen are recorded under the page they were
// made on.
TEST_F(RegisterPages, EditsAreRecordedUnderThePageTheyWereMadeOn) {
    trigger("aType2");
    TTypeRegister* page = frmType2;
    ASSERT_TRUE(page->PageDataSet()->locate("ParcelID", 4));
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    grid::TTavDBGrid* g = editCell(page, "Cost2");
    ASSERT_NE(g, nullptr);
    QTest::keyClicks(g->Editor, "300");
    QTest::keyClick(g->Editor, Qt::Key_Down);
    trigger("aType4");  // still in edit mode on the type-2 page
    EXPECT_DOUBLE_EQ(plot(4, "Cost").toDouble(), 300);
    EXPECT_EQ(historyOf("tbEdit"), QStringList{"aType2:1"});
}

TEST_F(RegisterPages, EmptySurveyCostTableIsToldOnceAndTheListsStillOpen) {
    dm->ADOConnection.exec("UPDATE ProjectData2 SET VarValue = '3' WHERE VarName = 'TypeCost6'");
    trigger("aParcels");
    EXPECT_EQ(listed(frmParcels, "ID").size(), 9);
    trigger("aType2");
    EXPECT_EQ(listed(frmType2, "ParcelID").size(), 3);
    pick(frmType2, kDistrictA);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], "Заполните таблицу \"Стоимость межевания\"!!!");
    EXPECT_EQ(kinds[0], 16);
    // Without a band the total is the corrected value itself.
    EXPECT_DOUBLE_EQ(listedValue(frmType2, "ParcelID", 4, "TotalCost").toDouble(), 5000);
}


namespace {

// The export series as the user runs it: the scope dialog answered, the first file chosen in the
// save dialog, every file written by the real export; the titles handed to the export recorded.
struct ExportSeriesRun {
    TestDir out;
    QStringList titles, folders;
    ExportGridToExcelHook previousExport;
    FileDialogHook previousFiles;
    int fileDialogs = 0;

    ExportSeriesRun() {
        previousExport = SetExportGridToExcelHook([this](const ExcelExportRequest& r) {
            titles << r.title;
            folders << r.folder;
            return excel::ExportPageGrid(r);
        });
        previousFiles = SetFileDialogHook([this](FileDialogKind, const QString& proposed) {
            ++fileDialogs;
            return out.file(QFileInfo(proposed).completeBaseName() + ".xlsx");
        });
    }
    ~ExportSeriesRun() {
        SetExportGridToExcelHook(previousExport);
        SetFileDialogHook(previousFiles);
    }
    QStringList files() const { return QDir(out.dir.path()).entryList({"*.xlsx"}, QDir::Files, QDir::Name); }
};

}  // namespace

TEST_F(RegisterPages, ExportSeriesWritesOneFilePerDistrictWithPlots) {
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    struct Case {
        const char* name;
        int scope;  // -1: Cancel
        QStringList addressesExported;
    } cases[] = {
        {"cancelled", -1, {}},
        {"the current district", 0, {"Бондарский р-н"}},
        // District A, then district B; the districts and cities after them have no plots and write nothing.
        {"from the current district on", 1, {"Бондарский р-н", "Гавриловский р-н"}},
    };
    for (const Case& c : cases) {
        pick(page, kDistrictA);
        ExportSeriesRun run;
        bool asked = false;
        const auto scope = answerScope([&] {
            asked = excel::frmWhatDistrictToExcel && excel::frmWhatDistrictToExcel->isVisible();
            if (c.scope < 0) return false;
            excel::frmWhatDistrictToExcel->rgWhat->SetItemIndex(c.scope);
            return true;
        });
        QTest::mouseClick(page->tbExportExcel, Qt::LeftButton);
        EXPECT_TRUE(asked) << c.name;
        ASSERT_EQ(run.titles.size(), c.addressesExported.size()) << c.name << ": " << run.titles.join(" | ").toStdString();
        for (int i = 0; i < run.titles.size(); ++i) {
            EXPECT_TRUE(run.titles[i].startsWith("Все ВР - Все земельные участки (")) << run.titles[i].toStdString();
            EXPECT_TRUE(run.titles[i].contains(c.addressesExported[i])) << run.titles[i].toStdString();
            // Only the first file is chosen; the others go into its folder.
            EXPECT_EQ(run.folders[i].isEmpty(), i == 0) << c.name;
        }
        EXPECT_EQ(run.fileDialogs, c.addressesExported.isEmpty() ? 0 : 1) << c.name;
        EXPECT_EQ(run.files().size(), c.addressesExported.size()) << c.name << ": " << run.files().join(" | ").toStdString();
        EXPECT_TRUE(page->isEnabled());
    }
    // The region itself: the current list only, without asking.
    pick(page, QStringLiteral("6800000000000"));
    ExportSeriesRun run;
    QTest::mouseClick(page->tbExportExcel, Qt::LeftButton);
    EXPECT_EQ(run.titles.size(), 1);
    EXPECT_EQ(run.files().size(), 1);
}

TEST_F(RegisterPages, Type1ExportSeriesByLandUserAndDistrict) {
    trigger("aType1");
    TfrmType1* page = frmType1;
    struct Case {
        const char* name;
        bool chooseLandUser;
        const char* scope;
        QStringList titleEndings;
    } cases[] = {
        {"the current table", true, "rbCurTable", {"(Бондарский р-н - Заря)"}},
        {"the district's land users from the chosen one on", true, "rbDistrictAll",
         {"(Бондарский р-н - Заря)", "(Бондарский р-н - Рассвет)"}},
        // By land user in each district from the current one on; district B has Восход.
        {"the region by land user", true, "rbRegionAll",
         {"(Бондарский р-н - Заря)", "(Бондарский р-н - Рассвет)", "(Гавриловский р-н - Восход)"}},
        {"the region by district", false, "rbRegionAll", {"(Бондарский р-н)", "(Гавриловский р-н)"}},
    };
    for (const Case& c : cases) {
        pick(page, kDistrictA);
        if (c.chooseLandUser) {
            page->cbZors->setCurrentIndex(page->cbZors->findText("Заря"));
            emit page->cbZors->activated(page->cbZors->currentIndex());
        }
        ExportSeriesRun run;
        bool districtOffered = false;
        const auto scope = answerScope([&] {
            districtOffered = excel::frmWhatZPToExcel->rbDistrictAll->isEnabled();
            excel::frmWhatZPToExcel->findChild<QRadioButton*>(c.scope)->setChecked(true);
            return true;
        });
        QTest::mouseClick(page->tbExportExcel, Qt::LeftButton);
        EXPECT_EQ(districtOffered, c.chooseLandUser) << c.name;
        ASSERT_EQ(run.titles.size(), c.titleEndings.size()) << c.name << ": " << run.titles.join(" | ").toStdString();
        for (int i = 0; i < run.titles.size(); ++i)
            EXPECT_TRUE(run.titles[i].startsWith("1 ВР - Земельные участки (") && run.titles[i].endsWith(c.titleEndings[i]))
                << c.name << ": " << run.titles[i].toStdString();
        EXPECT_EQ(run.files().size(), c.titleEndings.size()) << c.name;
    }
}

TEST_F(RegisterPages, ColumnChooserHidesColumnsAndOffersThemAgain) {
    trigger("aParcels");  // this view does not offer the value columns
    grid::TTavDBGrid* g = frmParcels->Grid();
    ASSERT_TRUE(frmParcels->tbGridView && frmParcels->tbGridView->isEnabled());
    EXPECT_EQ(frmParcels->tbGridView->toolTip(), "Управление отображением столбцов в таблице");
    const int block = 2;  // "Кадастровый квартал"
    const int blockWidth = g->ColWidth(block);
    ASSERT_GT(blockWidth, 0);
    struct Step {
        const char* name;
        bool tick, ok;
        int width;
    } steps[] = {
        {"unticked, cancelled", false, false, blockWidth},
        {"unticked", false, true, -1},
        {"ticked again", true, true, blockWidth},
    };
    for (const Step& step : steps) {
        QStringList offered;
        bool tickedBefore = false;
        QTimer::singleShot(0, [&] {
            QListWidget* list = frmTableView->clbColumns;
            for (int i = 0; i < list->count(); ++i) {
                offered << list->item(i)->text();
                if (list->item(i)->data(Qt::UserRole).toInt() != block) continue;
                tickedBefore = list->item(i)->checkState() == Qt::Checked;
                list->item(i)->setCheckState(step.tick ? Qt::Checked : Qt::Unchecked);
            }
            QTest::mouseClick(step.ok ? frmTableView->bbOk : frmTableView->bbCancel, Qt::LeftButton);
        });
        QTest::mouseClick(frmParcels->tbGridView, Qt::LeftButton);
        EXPECT_EQ(g->ColWidth(block), step.width) << step.name;
        EXPECT_TRUE(g->Column(block)->Field.Visible) << step.name;
        EXPECT_FALSE(offered.contains("№ п/п")) << step.name;
        EXPECT_TRUE(offered.contains("Кадастровый квартал")) << step.name;  // the caption on one line
        EXPECT_TRUE(offered.contains("Площадь ЗУ (м2)")) << step.name;
        EXPECT_FALSE(offered.contains("КС (руб.)")) << step.name;             // not offered by this view
        EXPECT_EQ(tickedBefore, std::string(step.name) != "ticked again") << step.name;
    }
}

TEST_F(RegisterPages, GridPopupMenuCopiesTheCadastralNumber) {
    trigger("aType2");
    TTypeRegister* page = frmType2;
    ASSERT_TRUE(page->PageDataSet()->locate("ParcelID", 5));
    grid::TTavDBGrid* g = page->Grid();
    QMenu* menu = nullptr;
    QTimer::singleShot(0, [&] {
        menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        if (!menu) return;
        for (QAction* a : menu->actions())
            if (a->objectName() == "pmCopy") a->trigger();
        menu->close();
    });
    const QPoint at = g->CellRect(1, g->GetFixedRows()).center();
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, g->viewport()->mapToGlobal(at));
    QApplication::sendEvent(g->viewport(), &event);
    QTest::qWait(50);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName(), "PopupMenu");
    QStringList items;
    for (QAction* a : menu->actions()) items << a->text();
    EXPECT_EQ(items, (QStringList{"Отобразить на карте", "Копировать"}));
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "68:01:0000002:0002");
}

TEST_F(RegisterPages, SegmentSynchronisationFromTheHiddenButton) {
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    EXPECT_TRUE(page->ToolButton1->isHidden());
    dm->ADOConnection.exec("INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (7, 'Жилье', '2', 12)");
    // Without the plots' own use code: told, nothing changed.
    page->ToolButton1->click();
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().contains("CodeCalcVRI2"));
    EXPECT_TRUE(plot(4, "SegmentID").isNull());
    EXPECT_TRUE(page->isEnabled());

    dm->ADOConnection.exec("ALTER TABLE Parcels ADD COLUMN CodeCalcVRI2 TEXT");
    dm->ADOConnection.exec("UPDATE Parcels SET CodeCalcVRI2 = '2' WHERE ID IN (4, 5)");
    shown.clear();
    page->ToolButton1->click();
    EXPECT_TRUE(shown.empty());
    EXPECT_EQ(plot(4, "SegmentID").toLongLong(), 7);
    EXPECT_EQ(listedValue(page, "ID", 5, "SegmentNo").toInt(), 12);
    EXPECT_TRUE(listedValue(page, "ID", 6, "SegmentNo").isNull());
    // The other registers re-read at their next show.
    trigger("aType2");
    EXPECT_EQ(listedValue(frmType2, "ParcelID", 4, "SegmentNo").toInt(), 12);
}

namespace {

// A list for rating of one plot in district A of the project's region.
QByteArray OnePlotList(const QString& number) {
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListForRating Version=\"04\"><ListInfo><Region>68</Region>"
                          "</ListInfo><Objects><Parcels><Parcel CadastralNumber=\"%1\"><Area><Area>600</Area><Unit>055</Unit></Area>"
                          "<Location><Address><KLADR>6800100000000</KLADR></Address></Location>"
                          "<Category>003002000000</Category><CadastralCost Value=\"10\" Unit=\"383\"/></Parcel></Parcels></Objects>"
                          "</ListForRating>")
        .arg(number)
        .toUtf8();
}

}  // namespace

TEST_F(RegisterPages, ListForRatingLoadsThroughThePlotsPageButton) {
    TestDir in;
    const QString list = in.file("list.xml");
    {
        QFile f(list);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(OnePlotList("68:01:0000009:0001"));
    }
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    pick(page, kDistrictA);
    ASSERT_TRUE(page->tbLoadXML->isVisible());
    ASSERT_TRUE(page->tbLoadXML->isEnabled());
    const int listedBefore = page->PageDataSet()->recordCount();

    const FileDialogHook previous = SetFileDialogHook([&](FileDialogKind, const QString&) { return list; });
    DialogScript script;
    script.then([&](QWidget* w) {
        ASSERT_EQ(w->objectName(), "frmLoadXML");
        auto* d = static_cast<TfrmLoadXML*>(w);
        EXPECT_TRUE(d->HasOldData);
        EXPECT_EQ(d->KladrPattern, "68001000%");
        QTest::mouseClick(d->btGetPath, Qt::LeftButton);
        QTest::mouseClick(d->btFormLoad, Qt::LeftButton);
        screenshot(d, "plots-page-list-loaded");
        QTest::mouseClick(d->bbClose, Qt::LeftButton);
    });
    QTest::mouseClick(page->tbLoadXML, Qt::LeftButton);
    SetFileDialogHook(previous);
    EXPECT_TRUE(script.finished()) << script.seen.join(',').toStdString();

    EXPECT_EQ(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Parcels WHERE CadastralNo = '68:01:0000009:0001'").toInt(), 1);
    EXPECT_EQ(page->PageDataSet()->recordCount(), listedBefore + 1) << "the page re-read its list";
    EXPECT_TRUE(page->PageDataSet()->locate("CadastralNo2", QStringLiteral("68:01:0000009:0001")));
    EXPECT_TRUE(dm->RefreshPending[2]) << "the other registers re-read at their next show";
    screenshot(WndMain, "plots-page-after-list-load");
}

TEST_F(RegisterPages, ListLoadIsTheAdministratorsOnly) {
    IsAdmin = false;
    trigger("aParcels");
    EXPECT_FALSE(frmParcels->tbLoadXML->isEnabled());
    // The handler refuses on its own too: the dialog is never asked for.
    int opened = 0;
    const OpenListLoadHook previous = SetOpenListLoadHook([&](const ListLoadRequest&) { return ++opened, true; });
    frmParcels->tbLoadXMLClick();
    SetOpenListLoadHook(previous);
    EXPECT_EQ(opened, 0);
}

TEST_F(RegisterPages, StatusLineCountsTheListedRecords) {
    trigger("aParcels");
    EXPECT_EQ(WndMain->Pane1->text(), "9 записей");
    pick(frmParcels, kDistrictB);
    EXPECT_EQ(WndMain->Pane1->text(), "2 записи");
    trigger("aType2");
    pick(frmType2, kDistrictA);
    EXPECT_EQ(WndMain->Pane1->text(), "2 записи");
    trigger("aType6");
    EXPECT_EQ(WndMain->Pane1->text(), "1 запись");
    // A page without a dataset of its own leaves the pane empty.
    trigger("aStatInfo");
    EXPECT_EQ(WndMain->Pane1->text(), "");
    // The modelling page counts its subgroup's analogs while their tab is shown.
    trigger("aParcelsSt3");
    frmParcels3St->ShowAnalogList();
    WndMain->ApplicationEventsIdle();
    EXPECT_EQ(WndMain->Pane1->text(), RecordCountWords(qint64(frmParcels3St->frmAnalogs2->List().rows.size())));
    // Outside that tab it counts the stored value definitions of the subgroups.
    frmParcels3St->PageControl->setCurrentIndex(0);
    WndMain->ApplicationEventsIdle();
    EXPECT_EQ(WndMain->Pane1->text(), RecordCountWords(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Parcels3St").toLongLong()));
}

TEST_F(RegisterPages, PlotRowPopupFollowsTheCurrentList) {
    trigger("aParcels");
    QMenu* menu = PlotRowMenu(WndMain);
    ASSERT_EQ(menu->actions().size(), 2);
    struct Case { const char* what; std::function<void()> act; bool enabled; } cases[] = {
        {"a district with plots", [&] { pick(frmParcels, kDistrictA); }, true},
        {"a district without plots", [&] { pick(frmParcels, QStringLiteral("6800300000000")); }, false},
        {"a type register with plots", [&] { trigger("aType2"); pick(frmType2, kDistrictA); }, true},
        {"a page without plot rows", [&] { trigger("aStatInfo"); }, false},
    };
    for (const Case& c : cases) {
        c.act();
        WndMain->ApplicationEventsIdle();
        for (QAction* a : menu->actions()) EXPECT_EQ(a->isEnabled(), c.enabled) << c.what << " " << a->objectName().toStdString();
    }
}

TEST_F(RegisterPages, SurveyCostTableOpensFromTheSettingsDialog) {
    bool costsEnabled = false;
    bool costsShown = false;
    // The survey-cost dialog as it opens from "Задать...".
    const auto fillCosts = [&](QWidget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_EQ(w->objectName(), "frmMejCosts");
        auto* d = static_cast<TfrmMejCosts*>(w);
        QCoreApplication::processEvents();  // its grid, made on showing, is laid out
        EXPECT_EQ(d->windowTitle(), "Стоимость межевания");
        grid::TTavDBGrid* g = d->Grid();
        ASSERT_NE(g, nullptr);
        EXPECT_EQ(g->objectName(), "DBCosts");
        ASSERT_TRUE(d->tbAdd->isEnabled());
        ASSERT_TRUE(g->Column(4)->PickList);
        EXPECT_EQ(g->Column(4)->PickList->texts(), (QStringList{"Да", "Нет"}));
        screenshot(d, "survey-costs-from-settings");
        costsShown = true;
        // A band typed as a user does into the empty table: a click into the first cell, Tab to
        // the next, a click into the cost, Tab to the per-hectare flag picked from its list, then
        // edit mode left to store the row.
        QTest::mouseClick(d->tbAdd, Qt::LeftButton);
        const int row = g->Row();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(1, row).center());
        for (const char* text : {"1", "3", "500"}) {
            SCOPED_TRACE(text);
            QTest::keyClicks(QApplication::focusWidget(), QString::fromUtf8(text));
            ASSERT_TRUE(g->EditorMode()) << "the column takes input";
            EXPECT_EQ(g->Editor->text(), QString::fromUtf8(text));
            if (g->Col() == 2) QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(3, row).center());
            else QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        }
        ASSERT_EQ(g->Col(), 4);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down, Qt::AltModifier);
        QListWidget* list = g->Editor->PickList();
        ASSERT_TRUE(list->isVisible()) << "the list drops down";
        ASSERT_EQ(list->count(), 2);
        QTest::keyClick(list, Qt::Key_Home);
        QTest::keyClick(list, Qt::Key_Return);
        EXPECT_EQ(g->Editor->text(), "Да");
        screenshot(d, "survey-costs-band-typed");
        QTest::mouseClick(d->tbEdit, Qt::LeftButton);
        d->reject();
    };
    DialogScript script;
    script.then([&](QWidget* w) {
        ASSERT_EQ(w->objectName(), "frmProperty");
        auto* d = static_cast<TfrmProperty*>(w);
        EXPECT_FALSE(d->btSetCosts->isEnabled());
        QTest::mouseClick(d->rgTypeCost6Items->button(3), Qt::LeftButton);
        costsEnabled = d->btSetCosts->isEnabled();
        // The survey-cost dialog opens inside this one; it is played from a timer of its own,
        // since the script's timer is busy with this dialog.
        QTimer::singleShot(0, [&] { fillCosts(QApplication::activeModalWidget()); });
        QTest::mouseClick(d->btSetCosts, Qt::LeftButton);
        QTest::mouseClick(d->bbCancel, Qt::LeftButton);
    });
    trigger("aProperties");
    EXPECT_TRUE(script.finished()) << script.seen.join(',').toStdString();
    EXPECT_TRUE(costsEnabled);
    EXPECT_TRUE(costsShown);
    db::Statement st = dm->ADOConnection.prepare("SELECT Ot, Do, Cost, PerGa FROM MejCosts");
    ASSERT_TRUE(st.step()) << "the band is stored";
    EXPECT_DOUBLE_EQ(st.real(0), 1);
    EXPECT_DOUBLE_EQ(st.real(1), 3);
    EXPECT_DOUBLE_EQ(st.real(2), 500);
    EXPECT_EQ(st.int64(3), 1);
    EXPECT_FALSE(st.step()) << "one band only";
}

// Ctrl+Delete in a register's grid: the administrator deletes a plot where the page deletes
// plots (the all-plots page, as its delete button does); a type register has no delete and
// keeps both the plot and its type row; "user" deletes nothing anywhere and is told why.
TEST_F(RegisterPages, CtrlDeleteFollowsThePagesDeleteAndTheRole) {
    struct Case { const char* action; TRegisterPage** page; bool admin; qint64 plot; const char* typeTable; bool deleted; };
    TRegisterPage* parcels = frmParcels;
    TRegisterPage* type2 = frmType2;
    TRegisterPage* type5 = frmType5;
    const Case cases[] = {
        {"aParcels", &parcels, false, 0, nullptr, false},
        {"aType2", &type2, false, 4, "Type2", false},
        {"aType5", &type5, false, 7, "Type5", false},
        {"aType2", &type2, true, 4, "Type2", false},
        {"aType5", &type5, true, 7, "Type5", false},
        {"aParcels", &parcels, true, 0, nullptr, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.action) + (c.admin ? " admin" : " user"));
        IsAdmin = c.admin;
        trigger(c.action);
        TRegisterPage* page = *c.page;
        pick(page, kDistrictA);
        db::DataSet* ds = page->PageDataSet();
        ASSERT_FALSE(ds->isEmpty());
        const qint64 plotId = c.plot ? c.plot : ds->field("ID").value().toLongLong();
        if (c.plot) ASSERT_TRUE(ds->locate("ParcelID", c.plot));
        const int plots = dm->ADOConnection.scalar("SELECT COUNT(*) FROM Parcels").toInt();
        shown.clear();
        QTest::keyClick(page->Grid(), Qt::Key_Delete, Qt::ControlModifier);
        const int left = dm->ADOConnection.scalar("SELECT COUNT(*) FROM Parcels").toInt();
        EXPECT_EQ(left, c.deleted ? plots - 1 : plots);
        EXPECT_EQ(plot(plotId, "ID").isNull(), c.deleted);
        if (!c.deleted) {
            if (c.typeTable)
                EXPECT_EQ(dm->ADOConnection.scalar(QString("SELECT COUNT(*) FROM %1 WHERE ParcelID = ?1").arg(c.typeTable), {plotId}).toInt(), 1)
                    << "the type row stays with its plot";
            EXPECT_EQ(shown.size(), c.admin ? 0u : 1u) << "the user is told the delete is the administrator's";
        }
    }
}

// The type-5 page shows each plot's cadastral number under both of its actions, so that the
// neighbours and values can be matched to the plots.
TEST_F(RegisterPages, Type5ShowsTheCadastralNumber) {
    for (const char* action : {"aType5Calc", "aType5", "aType5Calc"}) {
        SCOPED_TRACE(action);
        trigger(action);
        pick(frmType5, kDistrictA);
        grid::TTavDBGrid* g = frmType5->Grid();
        ASSERT_NE(g, nullptr);
        int shownAt = -1;
        for (int c = 0; c < g->GetColCount(); ++c)
            if (g->Column(c)->Field.Field && g->Column(c)->Field.Field->fieldName() == QLatin1String("CadastralNo2"))
                shownAt = g->ColWidth(c) > 0 ? c : -1;
        ASSERT_GE(shownAt, 0) << "the column is there and visible";
        g->SetCol(shownAt);
        EXPECT_FALSE(g->CellRect(shownAt, g->GetFixedRows()).isEmpty());
        EXPECT_EQ(g->Column(shownAt)->Field.GetDisplayText(), QStringLiteral("68:01:0000003:0001"));
        screenshot(WndMain, QStringLiteral("type5-") + QLatin1String(action));
    }
}

// The plots page's map button opens the map page at the plot, with 0 for a number part that
// is missing.
TEST_F(RegisterPages, TheMapButtonOpensTheMapAtThePlot) {
    dm->ADOConnection.exec("UPDATE Parcels SET CadastralNo2 = '68:01:0000004' WHERE ID = 9");
    trigger("aParcels");
    TfrmParcels* page = frmParcels;
    ASSERT_TRUE(page && page->isVisible());
    page->OpenList();
    OpenedUrls opened;
    const std::pair<qint64, const char*> cases[] = {
        {1, "/#z=16&text=68%3A1%3A1%3A1&type=1&app=search&opened=1"},
        {9, "/#z=16&text=68%3A1%3A4%3A0&type=1&app=search&opened=1"},
    };
    for (const auto& [id, fragment] : cases) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(page->PageDataSet()->locate("ID", id));
        WndMain->ApplicationEventsIdle();
        ASSERT_TRUE(page->tbViewMap->isEnabled());
        opened.urls.clear();
        QTest::mouseClick(page->tbViewMap, Qt::LeftButton);
        ASSERT_EQ(opened.urls.size(), 1);
        EXPECT_TRUE(opened.urls.front().endsWith(QLatin1String(fragment))) << opened.urls.front().toStdString();
    }
    // A new row not typed into has no number to show: refused with the reason, where the map once
    // opened at "0:0:0:0".
    QTest::mouseClick(page->tbAdd, Qt::LeftButton);
    ASSERT_EQ(page->PageDataSet()->state(), db::DataSetState::Insert);
    WndMain->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbViewMap->isEnabled());
    opened.urls.clear();
    shown.clear();
    QTest::mouseClick(page->tbViewMap, Qt::LeftButton);
    EXPECT_EQ(opened.urls, QStringList()) << "a map opened";
    EXPECT_EQ(shown, (std::vector<QString>{"Не указан кадастровый номер участка: показать участок на карте нельзя."}));
    EXPECT_EQ(page->PageDataSet()->state(), db::DataSetState::Insert) << "the new row stays";
    page->PageDataSet()->cancel();
}

// The district calculation of the type-1 page is offered while an address node is selected,
// whether or not the place has land users.
TEST_F(RegisterPages, TheDistrictCalculationFollowsTheSelectedAddressNode) {
    trigger("aType1Calc");
    TfrmType1* page = frmType1;
    ASSERT_TRUE(page && page->isVisible());
    struct Case {
        const char* what;
        QString code;
        bool nodeSelected;
        bool enabled;
    } cases[] = {
        {"district with land users", kDistrictA, true, true},
        {"village without land users", kVillageA, true, true},
        {"no node selected", kDistrictA, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pick(page, c.code);
        if (!c.nodeSelected) frmTreeKLADR->TreeKLADR->setCurrentItem(nullptr);
        else if (!frmTreeKLADR->TreeKLADR->currentItem()) frmTreeKLADR->SelectCode(c.code);
        WndMain->ApplicationEventsIdle();
        EXPECT_EQ(page->tbCalcSpecificDescCost->isEnabled(), c.enabled) << page->cbZors->count();
    }
}

// A figure its column cannot take is refused whichever way the window lets it in: typed into the
// cell, pasted as a block, or given to group modification; nothing of it is stored. A figure inside
// its range is stored, each way. The same figures a load refuses (tests/excel/import/ValueRulesTest.cpp).
// The type-7 page lets no figure in at all (its indexation comes with its load only), and the
// type-5 lists of neighbours take their figures item by item.
namespace {
// A field's caption on one line, as the messages name it.
QString fieldCaption(TPageBase& page, const char* field) {
    QString label = page.PageDataSet()->field(QString::fromLatin1(field)).displayLabel();
    return label.replace(QLatin1String("-||"), QString()).replace(QLatin1String("||"), QLatin1String(" "));
}
}  // namespace

TEST_F(RegisterPages, AFigureOutsideItsRangeIsRefusedTypedPastedOrModified) {
    // Plots 5 and 6 of type 4, whose value is typed in its list without a sign rule of its own;
    // plots 10 and 11 of type 7.
    dm->ADOConnection.exec("DELETE FROM Type2 WHERE ParcelID IN (5, 6); INSERT INTO Type4 (ParcelID) VALUES (5), (6);"
                           "UPDATE Parcels SET CalcNo = 4 WHERE ID IN (5, 6);"
                           "UPDATE RegPochvy SET HeightG = 30, PercentGl = 20;"
                           "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, CurCost) VALUES"
                           " (10, '68:01:0000006:0001', '68:01:0000006:0001', 7, 40, '6800100000000', 8000),"
                           " (11, '68:01:0000006:0002', '68:01:0000006:0002', 7, 40, '6800100000000', 9000);"
                           "INSERT INTO Type7 (ParcelID, [Index], IndexPercent) VALUES (10, 100, 5), (11, 200, 6)");
    struct Way {
        const char* table;
        const char* column;
        const char* action;
        std::function<TPageBase*()> page;
        const char* field;
        const char* caption;  // in the group modification's list; null: not offered there
        const char* key;
        qint64 first;        // the row the edit starts on; the block goes on to the next one
        const char* stored;  // what the project holds of the first row
        bool takesFigures = true;  // false: the page lets no figure in (nothing typed or pasted is stored)
        int editDecimals = -1;     // the decimals its edit format lets in (-1: any)
    };
    const auto parcels = [] { return static_cast<TPageBase*>(frmParcels); };
    const Way ways[] = {
        {"Parcels", "Cost", "aType4", [] { return static_cast<TPageBase*>(frmType4); }, "Cost2", "КС (руб.)", "ParcelID", 5,
         "SELECT Cost FROM Parcels WHERE ID = 5"},
        {"Parcels", "Area", "aParcels", parcels, "Area", nullptr, "ID", 4, "SELECT Area FROM Parcels WHERE ID = 4", true, 2},
        {"Parcels", "Servitut", "aParcels", parcels, "Servitut", "Поправка (руб.)", "ID", 4,
         "SELECT Servitut FROM Parcels WHERE ID = 4"},
        {"Parcels", "ServitutPercent", "aParcels", parcels, "ServitutPercent", "Поправка (%)", "ID", 4,
         "SELECT ServitutPercent FROM Parcels WHERE ID = 4"},
        {"RegPochvy", "HeightG", "aRegPochvy", [] { return static_cast<TPageBase*>(frmRegPochvy); }, "HeightG",
         "Мощность гумусового горизонта (см)", "ID", 1, "SELECT HeightG FROM RegPochvy WHERE ID = 1"},
        {"RegPochvy", "PercentGl", "aRegPochvy", [] { return static_cast<TPageBase*>(frmRegPochvy); }, "PercentGl",
         "Содержание глины (%)", "ID", 1, "SELECT PercentGl FROM RegPochvy WHERE ID = 1"},
        {"Type7", "Index", "aType7", [] { return static_cast<TPageBase*>(frmType7); }, "Index", nullptr, "ParcelID", 10,
         "SELECT [Index] FROM Type7 WHERE ParcelID = 10", false},
        {"Type7", "IndexPercent", "aType7", [] { return static_cast<TPageBase*>(frmType7); }, "IndexPercent", nullptr,
         "ParcelID", 10, "SELECT IndexPercent FROM Type7 WHERE ParcelID = 10", false},
        {"Type5", "BorderPerimetrs", "aType5", [] { return static_cast<TPageBase*>(frmType5); }, "BorderPerimetrs", nullptr,
         "ParcelID", 7, "SELECT BorderPerimetrs FROM Type5 WHERE ParcelID = 7"},
        {"Type5", "BorderSCCosts", "aType5", [] { return static_cast<TPageBase*>(frmType5); }, "BorderSCCosts", nullptr,
         "ParcelID", 7, "SELECT BorderSCCosts FROM Type5 WHERE ParcelID = 7"},
    };
    // Gives `typed` to the way's field typed, pasted and (where offered) to group modification.
    // Refused: each way says so and stores nothing; given a `reason`, each way's message gives it
    // for the field ("значение поля "КС (руб.)" должно иметь не более 4 цифр после десятичного
    // разделителя"). Otherwise each way stores `value` (a figure, or the text of a list) and says
    // nothing but group modification's count. On a page that lets no figure in, nothing is stored
    // either way.
    const auto attempt = [&](const Way& way, const QString& typed, bool refused, const QVariant& value,
                             const char* reason = nullptr) {
        trigger(way.action);
        TPageBase* page = way.page();
        ASSERT_TRUE(page && page->isVisible());
        grid::TTavDBGrid* g = page->Grid();
        const int col = pagedriving::columnOf(*g, way.field);
        ASSERT_GE(col, 0);
        // Every row's figure, put back after each way (group modification changes every row listed).
        QVariantList snapshot;
        const QString rowKey = QString::fromLatin1(way.table).startsWith(QLatin1String("Type")) ? QStringLiteral("ParcelID")
                                                                                                 : QStringLiteral("ID");
        {
            db::Statement st =
                dm->ADOConnection.prepare(QStringLiteral("SELECT %1, [%2] FROM %3").arg(rowKey, way.column, way.table));
            while (st.step()) snapshot << st.int64(0) << st.value(1);
        }
        const auto check = [&](const QVariant& before, const char* how) {
            if (refused || !way.takesFigures) {
                if (way.takesFigures) EXPECT_FALSE(shown.empty()) << how;
                if (way.takesFigures && reason) {
                    const QString told = QStringLiteral("значение поля \"%1\" %2").arg(fieldCaption(*page, way.field), QString::fromUtf8(reason));
                    EXPECT_TRUE(std::any_of(shown.begin(), shown.end(), [&](const QString& m) { return m.contains(told); }))
                        << how << ": " << told.toStdString() << " not in: " << (shown.empty() ? "" : shown.back().toStdString());
                }
                EXPECT_EQ(dm->ADOConnection.scalar(way.stored), before) << how;
            } else if (value.typeId() == QMetaType::QString) {
                EXPECT_EQ(dm->ADOConnection.scalar(way.stored).toString(), value.toString()) << how;
            } else {
                EXPECT_EQ(dm->ADOConnection.scalar(way.stored).toDouble(), value.toDouble()) << how;
            }
            for (qsizetype i = 0; i + 1 < snapshot.size(); i += 2)
                dm->ADOConnection.exec(QStringLiteral("UPDATE %1 SET [%2] = ?1 WHERE %3 = ?2").arg(way.table, way.column, rowKey),
                                       {snapshot[i + 1], snapshot[i]});
            page->PageDataSet()->requery();
        };
        if (!way.takesFigures) {
            // No edit button: the keys and the paste reach the grid, which opens no cell.
            EXPECT_EQ(page->tbEdit, nullptr);
            EXPECT_EQ(page->tbModify, nullptr);
            shown.clear();
            const QVariant before = dm->ADOConnection.scalar(way.stored);
            ASSERT_TRUE(page->PageDataSet()->locate(way.key, way.first));
            g->setFocus();
            g->MoveColRow(col, g->Row(), true, true);
            QTest::keyClicks(g, typed);
            QTest::keyClick(g, Qt::Key_Down);
            check(before, "typed");
            ASSERT_TRUE(page->PageDataSet()->locate(way.key, way.first));
            g->MoveColRow(col, g->Row(), true, true);
            QGuiApplication::clipboard()->setText(typed + QStringLiteral("\n") + typed + QStringLiteral("\n"));
            QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
            check(before, "pasted");
            EXPECT_TRUE(shown.empty()) << shown.front().toStdString();
            return;
        }

        // Typed, and the cell left.
        shown.clear();
        QVariant before = dm->ADOConnection.scalar(way.stored);
        ASSERT_TRUE(page->PageDataSet()->locate(way.key, way.first));
        ASSERT_NO_FATAL_FAILURE(pagedriving::openCellEditor(*page, col));
        QTest::keyClicks(g->Editor, typed);
        // A key the cell refuses is told at once (the user then gives up); the rest when the
        // cell is left.
        if (shown.empty()) QTest::keyClick(g->Editor, Qt::Key_Down);
        if (refused && g->EditorMode()) QTest::keyClick(g->Editor, Qt::Key_Escape);
        if (refused) QTest::keyClick(g, Qt::Key_Escape);
        page->EndEditMode();
        if (!refused) EXPECT_TRUE(shown.empty()) << "typed: " << (shown.empty() ? "" : shown.back().toStdString());
        check(before, "typed");

        // Pasted as a block of two rows from the first.
        shown.clear();
        before = dm->ADOConnection.scalar(way.stored);
        ASSERT_TRUE(page->PageDataSet()->locate(way.key, way.first));
        QTest::mouseClick(page->tbEdit, Qt::LeftButton);
        g->setFocus();
        g->MoveColRow(col, g->Row(), true, true);
        QGuiApplication::clipboard()->setText(typed + QStringLiteral("\n") + typed + QStringLiteral("\n"));
        QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
        page->EndEditMode();
        if (!refused) EXPECT_TRUE(shown.empty()) << "pasted: " << (shown.empty() ? "" : shown.back().toStdString());
        check(before, "pasted");

        // Given to group modification.
        if (!way.caption) return;
        shown.clear();
        before = dm->ADOConnection.scalar(way.stored);
        bool offered = false;
        QTimer::singleShot(0, [&] {
            grid::TfrmUpdate* dialog = grid::frmUpdate;
            const int item = dialog->cbFields->findText(QString::fromUtf8(way.caption));
            offered = item >= 0;
            if (offered) {
                dialog->cbFields->setCurrentIndex(item);
                emit dialog->cbFields->activated(item);
                dialog->cbValue->setEditText(typed);
                QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
            }
            if (dialog->isVisible()) dialog->BitBtn2Click();
        });
        QTest::mouseClick(page->tbModify, Qt::LeftButton);
        EXPECT_TRUE(offered) << "modified";
        if (!refused)
            EXPECT_TRUE(!shown.empty() && shown.back().startsWith(QStringLiteral("Изменено записей"))) << "modified";
        check(before, "modified");
    };

    int tried = 0;
    for (const badvalues::BadValue& bad : badvalues::kBadValues) {
        for (const Way& way : ways) {
            if (qstrcmp(way.table, bad.table) != 0 || qstrcmp(way.column, bad.column) != 0) continue;
            ++tried;
            const QString typed = QLocale::c().toString(bad.value, 'g', 15);
            SCOPED_TRACE(QStringLiteral("%1 = %2").arg(way.field, typed).toStdString());
            attempt(way, typed, true, QVariant(bad.value));
        }
    }
    // Every figure of the table, written as a user types a figure: its digits in full.
    for (const badvalues::RangedColumn& ranged : badvalues::kRangedColumns) {
        for (const Way& way : ways) {
            if (qstrcmp(way.table, ranged.table) != 0 || qstrcmp(way.column, ranged.column) != 0) continue;
            for (const badvalues::Figure& figure : badvalues::kFigures) {
                ++tried;
                const char* rule = figure.rule[ranged.kind];
                const QString typed = rule == badvalues::kNoFigure || rule == badvalues::kMoreDigits
                                          ? QString::fromUtf8(figure.text)
                                          : QLocale::c().toString(figure.value, 'f', QLocale::FloatingPointShortest);
                SCOPED_TRACE(QStringLiteral("%1 = %2").arg(way.field, QString::fromUtf8(figure.text)).toStdString());
                // A figure typed is held to the decimals of its column's edit format as well.
                const qsizetype point = typed.indexOf(QLatin1Char('.'));
                const bool moreDecimals = way.editDecimals >= 0 && point >= 0 && typed.size() - point - 1 > way.editDecimals;
                // A figure with more decimals than its column keeps, or past its ceiling, is told
                // by every way in the same words as by the loads.
                const bool toldAlike = rule && (std::strstr(rule, "после десятичного") || std::strstr(rule, "меньше 1") ||
                                                std::strstr(rule, "не больше"));
                attempt(way, typed, rule != nullptr || moreDecimals, QVariant(figure.value), toldAlike ? rule : nullptr);
            }
        }
    }
    // The lists of a type-5 plot's neighbours: their shares of its perimeter (0-100 %) and their
    // specific values, each item held to its range; a list stored is stored as written.
    const struct {
        const char* text;
        bool shareRefused, valueRefused;
    } lists[] = {
        {"40;60", false, false}, {"100", false, false},      {"0", false, false},         {"500", true, false},
        {"40;-1", true, true},   {"1e-9", true, true},       {"1e16", true, true},        {"1e308", true, true},
        {"10;1e309", true, true}, {"-250", true, true},      {"100,5;200", true, false},
    };
    for (const auto& list : lists) {
        for (const Way& way : ways) {
            if (qstrcmp(way.table, "Type5") != 0) continue;
            ++tried;
            const QString typed = QString::fromUtf8(list.text);
            SCOPED_TRACE(QStringLiteral("%1 = %2").arg(way.field, typed).toStdString());
            const bool refused = qstrcmp(way.column, "BorderPerimetrs") == 0 ? list.shareRefused : list.valueRefused;
            attempt(way, typed, refused, QVariant(typed));
        }
    }
    EXPECT_GT(tried, 0);
}

#include "RegisterPagesTest.moc"

namespace {

// The grid column bound to `field`, or -1.
int columnOf(grid::TTavDBGrid* g, const char* field) {
    for (int c = 0; c < g->GetColCount(); ++c)
        if (g->Column(c)->Field.Field && g->Column(c)->Field.Field->fieldName() == QLatin1String(field)) return c;
    return -1;
}

// Runs the page's group modification: `field` set to `value` in every listed record. Returns the
// dialog's end message (empty when the field was not offered).
QString groupModify(TRegisterPage* page, const char* field, const QString& value, std::vector<QString>& shown) {
    const int column = columnOf(page->Grid(), field);
    bool offered = false;
    const size_t before = shown.size();
    QTimer::singleShot(0, [&] {
        grid::TfrmUpdate* dialog = grid::frmUpdate;
        const int item = dialog->cbFields->findData(column);
        offered = column >= 0 && item >= 0;
        if (offered) {
            dialog->cbFields->setCurrentIndex(item);
            emit dialog->cbFields->activated(item);
            dialog->cbValue->setEditText(value);
            QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
            return;
        }
        dialog->BitBtn2Click();
    });
    QTest::mouseClick(page->tbModify, Qt::LeftButton);
    if (!offered) return {};
    return shown.size() > before ? shown.back() : QStringLiteral("(no message)");
}

}  // namespace

// Every column the register pages open to editing takes a value typed into its cell and, where
// the page has group modification, a value given to it, and the row that owns the column holds
// it afterwards: the plot's own row for its value and adjustments, the type's row for the rest.
TEST_F(RegisterPages, EveryEditableColumnOfTheRegistersIsStored) {
    dm->ADOConnection.exec(
        "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, Cost) VALUES"
        " (10, '68:01:0000005:0001', '68:01:0000005:0001', 4, 40, '6800100000000', 8000);"
        "INSERT INTO Type4 (ParcelID) VALUES (10);"
        "UPDATE ProjectData2 SET VarValue = '2' WHERE VarName = 'TypeCost6';");
    WndMain->resize(1280, 800);
    struct Case {
        const char* action;
        const char* field;
        const char* table;   // the row that owns the column: Parcels by ID, a type table by ParcelID
        const char* column;
        qint64 plot;
        const char* typed;   // nullptr: the column takes no typing (its button fills it)
        QVariant stored;
        const char* grouped;
        QVariant groupStored;
    };
    const Case cases[] = {
        {"aType2", "Cost2", "Parcels", "Cost", 4, "1234,5", 1234.5, "2500", 2500.0},
        // A value of 16 integer digits, as every load takes it (its edit format allowed ten).
        {"aType2", "Cost2", "Parcels", "Cost", 4, "9999999999999998", 9999999999999998.0, "9000000000000000", 9e15},
        {"aType2", "Servitut", "Parcels", "Servitut", 4, "-500", -500.0, "700", 700.0},
        {"aType2", "ServitutPercent", "Parcels", "ServitutPercent", 4, "12,5", 12.5, "-10", -10.0},
        {"aType2", "DocNo", "Type2", "DocNo", 4, "17-A", "17-A", "18", "18"},
        {"aType2", "DocDate", "Type2", "DocDate", 4, "01.02.2024", "2024-02-01", "15.03.2024", "2024-03-15"},
        {"aType2", "AppraisersFIO", "Type2", "AppraisersFIO", 4, "Petrov P. P.", "Petrov P. P.", "Иванов", "Иванов"},
        {"aType2", "AppraisersAddr", "Type2", "AppraisersAddr", 4, "Tambov", "Tambov", "Мичуринск", "Мичуринск"},
        {"aType2", "File", "Type2", "File", 4, nullptr, {}, "/tmp/", "/tmp/"},
        {"aType2", "FileName", "Type2", "FileName", 4, "report.pdf", "report.pdf", "акт.pdf", "акт.pdf"},
        {"aType4", "Note", "Type4", "Note", 10, "no remarks", "no remarks", "сверено", "сверено"},
        {"aType4", "Cost2", "Parcels", "Cost", 10, "9000", 9000.0, "9500", 9500.0},
        {"aType4", "Servitut", "Parcels", "Servitut", 10, "-300", -300.0, "300", 300.0},
        {"aType4", "ServitutPercent", "Parcels", "ServitutPercent", 10, "5", 5.0, "7,5", 7.5},
        {"aType4", "DocNo", "Type4", "DocNo", 10, "4/2", "4/2", "4/3", "4/3"},
        {"aType4", "DocDate", "Type4", "DocDate", 10, "05.06.2023", "2023-06-05", "06.06.2023", "2023-06-06"},
        {"aType4", "AppraisersFIO", "Type4", "AppraisersFIO", 10, "Sidorov", "Sidorov", "Смирнов", "Смирнов"},
        {"aType4", "AppraisersAddr", "Type4", "AppraisersAddr", 10, "Morshansk", "Morshansk", "Рассказово", "Рассказово"},
        {"aType4", "File", "Type4", "File", 10, nullptr, {}, "/srv/", "/srv/"},
        {"aType4", "FileName", "Type4", "FileName", 10, "a.pdf", "a.pdf", "b.pdf", "b.pdf"},
        {"aType5", "BorderCadastralsNo", "Type5", "BorderCadastralsNo", 7, "68:01:1:1", "68:01:1:1", "68:01:1:2", "68:01:1:2"},
        {"aType5", "BorderSCCosts", "Type5", "BorderSCCosts", 7, "100;200", "100;200", "300", "300"},
        {"aType5", "BorderPerimetrs", "Type5", "BorderPerimetrs", 7, "40;60", "40;60", "100", "100"},
        {"aType5", "Servitut", "Parcels", "Servitut", 7, "-20", -20.0, "20", 20.0},
        {"aType5", "ServitutPercent", "Parcels", "ServitutPercent", 7, "3", 3.0, "4", 4.0},
        {"aType5", "CalcNote", "Type5", "CalcNote", 7, "by neighbours", "by neighbours", "вручную", "вручную"},
        {"aType6", "Cost2", "Parcels", "Cost", 9, "800", 800.0, "900", 900.0},
        {"aParcels", "Servitut", "Parcels", "Servitut", 4, "-50", -50.0, "60", 60.0},
        {"aParcels", "ServitutPercent", "Parcels", "ServitutPercent", 4, "2", 2.0, "-2", -2.0},
        {"aParcels", "ServitutNote", "Parcels", "ServitutNote", 4, "easement", "easement", "нет", "нет"},
    };
    auto stored = [](const Case& c) {
        const char* key = QString(c.table) == "Parcels" ? "ID" : "ParcelID";
        return dm->ADOConnection.scalar(QString("SELECT %1 FROM %2 WHERE %3 = ?1").arg(c.column, c.table, key), {c.plot});
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 %2").arg(c.action, c.field).toStdString());
        trigger(c.action);
        auto* page = qobject_cast<TRegisterPage*>(WndMain->CurrentPage);
        ASSERT_NE(page, nullptr);
        const char* key = QString(c.action) == "aParcels" ? "ID" : "ParcelID";
        if (c.typed) {
            shown.clear();
            ASSERT_TRUE(page->PageDataSet()->locate(key, c.plot));
            QTest::mouseClick(page->tbEdit, Qt::LeftButton);
            ASSERT_TRUE(page->tbEdit->isChecked());
            grid::TTavDBGrid* g = editCell(page, c.field);
            ASSERT_NE(g, nullptr);
            g->Editor->selectAll();
            QTest::keyClicks(g->Editor, QString::fromUtf8(c.typed));
            screenshot(WndMain, QString("edit-%1-%2-typed").arg(c.action, c.field));
            QTest::mouseClick(page->tbEdit, Qt::LeftButton);  // leaving edit mode stores the row
            EXPECT_EQ(shown, std::vector<QString>());
            EXPECT_EQ(stored(c), c.stored);
        }
        if (!page->tbModify) continue;  // a page without group modification (types 5 and 6)
        shown.clear();
        const QString end = groupModify(page, c.field, QString::fromUtf8(c.grouped), shown);
        screenshot(WndMain, QString("edit-%1-%2-grouped").arg(c.action, c.field));
        EXPECT_TRUE(end.startsWith("Изменено записей: ") && !end.contains("прервана")) << end.toStdString();
        EXPECT_EQ(stored(c), c.groupStored);
    }
}


// A figure past every number in a project another program wrote (SQLite stores an infinity; it
// keeps no NaN, which it stores as NULL) is shown as no value wherever the program shows or writes
// a figure as text, never as "inf" or "nan"; a figure as large as 1e300 shows in its general form,
// short enough for a cell. Each place is asked for the texts it gives of one plot, and for the
// text of the stored figure.
TEST_F(RegisterPages, AFigurePastEveryNumberIsShownNowhereAsInfOrNan) {
    const double inf = std::numeric_limits<double>::infinity();
    struct Figure {
        const char* name;
        double value;
        bool shown;  // shown as a figure; otherwise as no value
    };
    const Figure figures[] = {{"inf", inf, false}, {"-inf", -inf, false}, {"NaN", std::nan(""), false}, {"1e300", 1e300, true}};
    // One type-2 plot and one type-1 plot per figure: the value in force, the value and the specific value hold it.
    for (qint64 i = 0; i < qint64(std::size(figures)); ++i) {
        const QString n = QStringLiteral("68:01:0000009:%1").arg(i + 1);
        dm->ADOConnection.exec("INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, Cost, CurCost) "
                               "VALUES (?1, ?2, ?2, 2, 100, '6800100000000', ?3, ?3)",
                               {20 + i, n, figures[i].value});
        dm->ADOConnection.exec("INSERT INTO Type2 (ParcelID) VALUES (?1)", {20 + i});
        const QString m = QStringLiteral("68:01:0000008:%1").arg(i + 1);
        dm->ADOConnection.exec("INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SCCost) "
                               "VALUES (?1, ?2, ?2, 1, 100, '6800100000000', ?3)",
                               {30 + i, m, figures[i].value});
        dm->ADOConnection.exec("INSERT INTO Type1 (ParcelID, ZorID) VALUES (?1, 1)", {30 + i});
    }
    ASSERT_TRUE(std::isinf(dm->ADOConnection.scalar("SELECT CurCost FROM Parcels WHERE ID = 20").toDouble()));
    WndMain->resize(1280, 800);

    // What a place gives of the plot of figure i: every text of its row, and the stored figure's.
    struct Shown {
        QStringList all;
        std::optional<QString> figure;
    };
    const auto gridTexts = [this](const char* action, const char* key, qint64 id, const char* field) {
        trigger(action);
        auto* page = qobject_cast<TRegisterPage*>(WndMain->CurrentPage);
        Shown s;
        if (!page || !page->PageDataSet()->locate(key, id)) return s;
        grid::TTavDBGrid* g = page->Grid();
        for (int c = 0; c < g->GetColCount(); ++c) {
            const QString text = g->ShownText(c, g->Row());
            s.all << text;
            if (g->Column(c)->Field.Field) s.all << g->Column(c)->Field.GetText();
            if (g->Column(c)->Field.Field && g->Column(c)->Field.Field->fieldName() == QLatin1String(field)) s.figure = text;
        }
        EXPECT_TRUE(s.figure) << field;
        return s;
    };
    // The page of every plot exported for the whole region, read back.
    std::optional<ReadSheet> sheet;
    const auto exportedRow = [&](qint64 i) {
        if (!sheet) {
            trigger("aParcels");
            pick(frmParcels, QStringLiteral("6800000000000"));
            ExportSeriesRun run;
            QTest::mouseClick(frmParcels->tbExportExcel, Qt::LeftButton);
            if (run.files().size() != 1) return Shown{};
            sheet = ReadXlsxSheet(run.out.file(run.files().front()));
        }
        Shown s;
        int row = -1, column = -1;
        for (const auto& [at, cell] : sheet->cells) {
            if (cell.text == QStringLiteral("68:01:0000009:%1").arg(i + 1)) row = at.first;
            // The value in force: "КС действующая (руб.)", its caption's lines broken.
            if (cell.text.startsWith(QStringLiteral("КС")) && cell.text.contains(QStringLiteral("действующая"))) column = at.second;
        }
        for (const auto& [at, cell] : sheet->cells)
            if (at.first == row) s.all << cell.text;
        EXPECT_GE(column, 0);
        if (row >= 0 && column >= 0) s.figure = sheet->text(row, column);
        if (row < 0) s.all << QStringLiteral("(the plot is not in the workbook)");
        return s;
    };
    const auto type1Chart = [&](qint64 i) -> Shown {
        trigger("aType1");
        pick(frmType1, kDistrictA);
        QTest::qWaitFor([] { return frmType1->tbGraph->isEnabled(); }, 5000);
        QTest::mouseClick(frmType1->tbGraph, Qt::LeftButton);
        Shown s;
        if (!frmType1Graph) return s;
        // Every bar's label (one past the last is empty).
        for (int bar = 0; bar < 20; ++bar) {
            const QString label = frmType1Graph->BarLabel(bar);
            s.all << label;
            if (label == QLocale().toString(1e300, 'g', 15)) s.figure = label;
        }
        frmType1Graph->close();
        if (!figures[i].shown) s.figure = QString();  // no bar names a figure past every number
        return s;
    };
    const auto statistics = [&](qint64) {
        trigger("aStatInfo");
        answers = {ID_YES};
        QTest::mouseClick(frmStatInfo->tbSSInfo, Qt::LeftButton);
        Shown s;
        grid::TTavDBGrid* g = frmStatInfo->DBSSInfo;
        if (!g) return s;
        for (int r = 0; r < registers::SegmentStatistics().StatCount(); ++r)
            for (int c = 0; c < g->GetColCount(); ++c) {
                g->RecordIndex = r;
                s.all << g->Column(c)->Field.GetDisplayText() << g->Column(c)->Field.GetText();
            }
        return s;
    };
    const struct Place {
        const char* name;
        std::function<Shown(qint64)> texts;
    } places[] = {
        {"the value in force on the type-2 page", [&](qint64 i) { return gridTexts("aType2", "ParcelID", 20 + i, "CurCost"); }},
        {"the value on the page of every plot", [&](qint64 i) { return gridTexts("aParcels", "ID", 20 + i, "Cost2"); }},
        {"the specific value on the type-1 page", [&](qint64 i) { return gridTexts("aType1", "ParcelID", 30 + i, "SCCost2"); }},
        {"the page exported to a workbook", exportedRow},
        {"the type-1 chart's bars", type1Chart},
        {"the statistics by segment", statistics},
    };
    for (const Place& place : places) {
        for (qint64 i = 0; i < qint64(std::size(figures)); ++i) {
            const Figure& f = figures[i];
            SCOPED_TRACE(QStringLiteral("%1, %2").arg(place.name, f.name).toStdString());
            shown.clear();
            const Shown s = place.texts(i);
            EXPECT_FALSE(s.all.isEmpty());
            for (const QString& text : s.all)
                EXPECT_FALSE(text.contains("inf", Qt::CaseInsensitive) || text.contains("nan", Qt::CaseInsensitive))
                    << text.toStdString();
            if (!s.figure) continue;  // the place shows figures of the plots together only
            if (!f.shown) {
                EXPECT_EQ(*s.figure, QString());
                continue;
            }
            // Short enough for a cell: the end of 300 digits in a right-aligned cell reads as another figure.
            EXPECT_LE(s.figure->size(), 16) << s.figure->toStdString();
            QString digits = *s.figure;
            digits.remove(QChar(0x00A0)).remove(QChar(0x202F)).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
            bool ok = false;
            EXPECT_DOUBLE_EQ(digits.toDouble(&ok), 1e300) << s.figure->toStdString();
            EXPECT_TRUE(ok) << s.figure->toStdString();
        }
    }
}

// A stored figure is shown on the page as every way out writes it: the value and the value in force of a
// type-2 plot rounded at the values' decimals (its text, halves to the even neighbour, whatever its
// size), shown in the column's four decimals. The page's grid exported to a workbook holds the same
// figures: each cell the number the page's value is (the workbook writes that double; its number format,
// with the decimals the page shows, is the only rounding there).
TEST_F(RegisterPages, AFigureIsShownOnThePageAsItsTextRounded) {
    SetProjectVar("EnterCost6", "0");
    const auto plain = [](QString text) {
        return text.remove(QChar(0x00A0)).remove(QChar(0x202F)).remove(QLatin1Char(' ')).replace(QLatin1Char(','), QLatin1Char('.'));
    };
    qint64 id = 100;
    for (const int decimals : {2, 4}) {
        SCOPED_TRACE(decimals);
        SetProjectVar("LenCost", QString::number(decimals));
        SetProjectVar("LenSCCost", QString::number(decimals));
        dm->ADOConnection.exec("DELETE FROM Parcels WHERE ID >= 100");
        struct Shown {
            qint64 id;
            QString number;
            const roundedfigures::RoundedFigure* figure;
        };
        std::vector<Shown> plots;
        for (const auto& f : roundedfigures::kRoundedFigures) {
            if (f.decimals != decimals) continue;
            const QString n = QStringLiteral("68:01:0000087:%1").arg(++id);
            dm->ADOConnection.exec(
                "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, Cost, CurCost) "
                "VALUES (?1, ?2, ?2, 2, 1, '6800100000000', ?3, ?3)",
                {id, n, f.value});
            dm->ADOConnection.exec("INSERT OR IGNORE INTO Type2 (ParcelID) VALUES (?1)", {id});
            plots.push_back({id, n, &f});
        }
        // The values of every plot, as "Все ВР - УПКС и КС ЗУ" lists them.
        trigger("aParcelsTotal");
        pick(frmParcels, QStringLiteral("6800000000000"));
        grid::TTavDBGrid* g = frmParcels->Grid();
        const auto columnOf = [g](const char* field) {
            for (int c = 0; c < g->GetColCount(); ++c)
                if (g->Column(c)->Field.Field && g->Column(c)->Field.Field->fieldName() == QLatin1String(field))
                    return c;
            return -1;
        };
        const int totalColumn = columnOf("TotalCost"), inForceColumn = columnOf("CurCost");
        ASSERT_GE(totalColumn, 0);
        ASSERT_GE(inForceColumn, 0);
        std::map<qint64, QString> shownTotal, shownInForce;
        for (const Shown& p : plots) {
            SCOPED_TRACE(p.figure->stored);
            ASSERT_TRUE(frmParcels->PageDataSet()->locate("ID", p.id));
            const QString written = QString::fromLatin1(p.figure->written) + QString(4 - decimals, QLatin1Char('0'));
            shownTotal[p.id] = plain(g->ShownText(totalColumn, g->Row()));
            shownInForce[p.id] = plain(g->ShownText(inForceColumn, g->Row()));
            EXPECT_EQ(shownTotal[p.id], written);
            EXPECT_EQ(shownInForce[p.id], written);
        }

        ExportSeriesRun run;
        QTest::mouseClick(frmParcels->tbExportExcel, Qt::LeftButton);
        ASSERT_EQ(run.files().size(), 1);
        const ReadSheet sheet = ReadXlsxSheet(run.out.file(run.files().front()));
        int totalCell = -1, inForceCell = -1;
        std::map<QString, int> rowOf;
        for (const auto& [at, cell] : sheet.cells) {
            if (cell.text.startsWith(QStringLiteral("Итоговая КС"))) totalCell = at.second;
            if (cell.text.startsWith(QStringLiteral("КС")) && cell.text.contains(QStringLiteral("действующая")))
                inForceCell = at.second;
            if (cell.text.startsWith(QStringLiteral("68:01:0000087:"))) rowOf[cell.text] = at.first;
        }
        ASSERT_GE(totalCell, 0);
        ASSERT_GE(inForceCell, 0);
        // The decimals a text shows after its point, and those the first section of a number format shows.
        const auto decimalsShown = [](const QString& text) {
            const qsizetype point = text.indexOf(QLatin1Char('.'));
            return point < 0 ? 0 : int(text.size() - point - 1);
        };
        const auto decimalsOfFormat = [](const QString& format) {
            const QString positive = format.section(QLatin1Char(';'), 0, 0);
            const qsizetype point = positive.indexOf(QLatin1Char('.'));
            return point < 0 ? 0 : int(positive.mid(point + 1).count(QLatin1Char('0')));
        };
        for (const Shown& p : plots) {
            SCOPED_TRACE(p.figure->stored);
            ASSERT_TRUE(rowOf.count(p.number)) << "the plot is in the workbook";
            const struct {
                const char* name;
                int column;
                QString shown;
            } cells[] = {{"the value", totalCell, shownTotal[p.id]},
                         {"the value in force", inForceCell, shownInForce[p.id]}};
            for (const auto& c : cells) {
                SCOPED_TRACE(c.name);
                const ReadCell* cell = sheet.at(rowOf[p.number], c.column);
                ASSERT_TRUE(cell);
                EXPECT_TRUE(cell->number) << cell->text.toStdString();
                EXPECT_EQ(cell->text.toDouble(), QString::fromLatin1(p.figure->written).toDouble())
                    << cell->text.toStdString();
                EXPECT_EQ(decimalsOfFormat(sheet.numberFormatOfStyle.value(cell->style)), decimalsShown(c.shown))
                    << sheet.numberFormatOfStyle.value(cell->style).toStdString() << " / " << c.shown.toStdString();
            }
        }
    }
}
