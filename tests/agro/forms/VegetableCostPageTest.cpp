// The crop-prices page over a project made from the template: its grid, its sub-zone filter and
// editing a price in place.
#include "DialogScript.h"
#include "CropPricesPageFixture.h"
#include "agro/forms/formVegetableCost.h"
#include "core/shell/MainWindow.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/formLogin.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velm;

namespace {
// Uses the crop-prices fixture as it is; the page, prices() and chooseZone come from it.
class VegetableCostPageTest : public CropPricesPageFixture {};
}  // namespace

TEST_F(VegetableCostPageTest, ShowsThePriceRowsOfTheChosenSubZoneUnderTheCaptions) {
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("1 ВР - Цены на продукцию"));
    EXPECT_EQ(CurrentDataSet, dm->adtVegetableCosts);
    grid::TTavDBGrid* g = page->DBVegetableCosts;
    const QStringList captions = {
        QStringLiteral("№ п/п"),
        QStringLiteral("Агрозона"),
        QStringLiteral("Сельскохозяйственная\r\nкультура"),
        QStringLiteral("Цена на продук-\r\nцию сельско-\r\nхозяйственной\r\nкультуры\r\n(руб./ц)"),
        QStringLiteral("Источник информации\r\n(цена на культуру)"),
        QStringLiteral("Цена на семена\r\nсельскохозяй-\r\nственной\r\nкультуры\r\n(руб./ц)"),
        QStringLiteral("Источник информации\r\n(цена на семена)")};
    // Widths are in units of the grid's zero width, for example column 2 is 35 × ZeroWidth.
    const int widths[] = {8, 10, 35, 16, 40, 16, 40};
    ASSERT_EQ(g->GetColCount(), captions.size());
    for (int c = 0; c < g->GetColCount(); ++c) {
        EXPECT_EQ(g->Column(c)->Field.GetCaption(), captions[c]) << c;
        // Header row 1 numbers the columns with two digits: column 0 shows "01".
        EXPECT_EQ(g->GetHeaderCell(c, 1)->Caption, QStringLiteral("%1").arg(c + 1, 2, 10, QLatin1Char('0'))) << c;
        EXPECT_EQ(g->ColWidth(c), g->ZeroWidth() * widths[c]) << c;
    }
    // The zone and crop columns are read-only, and the price column is editable.
    EXPECT_TRUE(g->Column(1)->Field.GetReadOnly());
    EXPECT_TRUE(g->Column(2)->Field.GetReadOnly());
    EXPECT_FALSE(g->Column(3)->Field.GetReadOnly());

    QStringList items;
    for (int i = 0; i < page->cbAgroZones->count(); ++i) items << page->cbAgroZones->itemText(i);
    EXPECT_EQ(items, (QStringList{QStringLiteral("Все"), QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Three sub-zones × 13 crops gives 39 rows.
    EXPECT_EQ(prices().recordCount(), 39) << "every sub-zone is shown at first";

    chooseZone(QStringLiteral("3"));
    ASSERT_EQ(prices().recordCount(), 13);
    int crop = 0;
    for (prices().first(); !prices().eof(); prices().next()) {
        ++crop;
        EXPECT_EQ(prices().field(QStringLiteral("AgroZoneNo")).asInteger(), 3);
        EXPECT_EQ(prices().field(QStringLiteral("VegetableID")).asInteger(), crop) << "crops in order";
        // In zone 3, crop n has the price 300 + n, so crop 1 shows 301.
        EXPECT_DOUBLE_EQ(prices().field(QStringLiteral("CenaV")).asFloat(), 300 + crop);
    }
    EXPECT_FALSE(prices().field(QStringLiteral("VegetableName")).asString().isEmpty()) << "the crop name is looked up";
    prices().first();
    EXPECT_EQ(g->Column(1)->Field.GetDisplayText(), QStringLiteral("3"));
    EXPECT_EQ(g->Column(3)->Field.GetDisplayText(), QStringLiteral("301"));
    EXPECT_EQ(g->Column(5)->Field.GetDisplayText(), QString()) << "an empty seed price shows nothing";

    chooseZone(QStringLiteral("Все"));
    EXPECT_EQ(prices().recordCount(), 39);
}

TEST_F(VegetableCostPageTest, EditingAPriceInTheGridPostsItThroughTheDataSet) {
    window->ApplicationEventsIdle();
    EXPECT_TRUE(page->tbEdit->isEnabled()) << "the administrator may edit";
    chooseZone(QStringLiteral("2"));
    grid::TTavDBGrid* g = page->DBVegetableCosts;
    prices().first();
    prices().next();   // crop 2 of sub-zone 2

    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    ASSERT_TRUE(page->tbEdit->isChecked());
    // Column 3 holds the crop price.
    g->MoveColRow(3, g->Row(), true, true);
    g->ShowEditor();
    ASSERT_TRUE(g->EditorMode());
    g->Editor->clear();
    QTest::keyClicks(g->Editor, "455.5");
    // Return ends the cell edit. The second tbEdit click leaves edit mode and posts the row.
    QTest::keyClick(g->Editor, Qt::Key_Return);
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    EXPECT_FALSE(page->tbEdit->isChecked());
    EXPECT_FALSE(prices().isEditing());

    EXPECT_DOUBLE_EQ(project.db()
                         .scalar(QStringLiteral("SELECT CenaV FROM VegetableCosts WHERE AgroZoneNo = 2 AND VegetableID = 2"))
                         .toDouble(),
                     455.5);
    // Only one row holds the new price.
    EXPECT_EQ(project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM VegetableCosts WHERE CenaV = 455.5")).toInt(), 1)
        << "only that row changed";
}

// A price is never negative: typed so, it is refused whole and the stored price stays.
TEST_F(VegetableCostPageTest, ANegativePriceIsRefused) {
    chooseZone(QStringLiteral("2"));
    grid::TTavDBGrid* g = page->DBVegetableCosts;
    prices().first();
    QStringList shown;
    // Records every message text and answers OK. The previous hook is restored at the end of the
    // test.
    const MessageBoxHook previous = SetMessageBoxHook([&](const QString& text, int) {
        shown << text;
        return int(ID_OK);
    });
    const double before = project.db()
                              .scalar(QStringLiteral("SELECT CenaV FROM VegetableCosts WHERE AgroZoneNo = 2 AND VegetableID = 1"))
                              .toDouble();
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    // Column 3 is the crop price and column 5 the seed price, and both refuse a sign.
    for (const int column : {3, 5}) {
        g->MoveColRow(column, g->Row(), true, true);
        g->ShowEditor();
        ASSERT_TRUE(g->EditorMode());
        g->Editor->clear();
        shown.clear();
        // The price's column takes no sign: the minus is refused as it is typed, in the words of
        // every other way in, and only the digits stand in the cell.
        QTest::keyClicks(g->Editor, "-5");
        // The minus is dropped, leaving only the digit.
        EXPECT_EQ(g->Editor->text(), QStringLiteral("5"));
        QTest::keyClick(g->Editor, Qt::Key_Escape);  // the cell given up: the price stays as it was
        // Refusing the minus shows a message, whose ending is checked below.
        ASSERT_FALSE(shown.isEmpty()) << column;
        EXPECT_TRUE(shown.first().endsWith(QStringLiteral("не может быть отрицательным"))) << shown.first().toStdString();
    }
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(project.db()
                         .scalar(QStringLiteral("SELECT CenaV FROM VegetableCosts WHERE AgroZoneNo = 2 AND VegetableID = 1"))
                         .toDouble(),
                     before);
    // No crop or seed price is negative in any row.
    EXPECT_EQ(project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM VegetableCosts WHERE CenaV < 0 OR CenaS < 0")).toInt(), 0);
    SetMessageBoxHook(previous);
}

TEST_F(VegetableCostPageTest, AUserMayNotEditThePrices) {
    IsAdmin = false;
    window->ApplicationEventsIdle();
    // Both changing buttons are disabled for the user role after the idle update.
    EXPECT_FALSE(page->tbEdit->isEnabled());
    EXPECT_FALSE(page->tbModify->isEnabled());
}

// ---- roles ------------------------------------------------------------------------------------

namespace {
const QString kAdminOnly = QStringLiteral("Действие доступно только администратору!!!");

// Reads the stored crop price of one zone and crop.
double storedPrice(ProjectFixture& project, int zone, int crop) {
    return project.db()
        .scalar(QStringLiteral("SELECT CenaV FROM VegetableCosts WHERE AgroZoneNo = ?1 AND VegetableID = ?2"), {zone, crop})
        .toDouble();
}
}  // namespace

TEST_F(VegetableCostPageTest, AUserIsRefusedByEveryChangingHandlerEvenWhenItsButtonIsEnabled) {
    int imports = 0;
    // Counts calls, so any import dialog opened would make the count non-zero.
    const OpenImportDialogHook previous = SetOpenImportDialogHook([&](const ExcelImportRequest&) { return ++imports > 0; });
    IsAdmin = false;
    window->ApplicationEventsIdle();
    struct Case {
        const char* name;
        QToolButton* button;
    };
    // The three handlers that change prices.
    const Case cases[] = {{"edit", page->tbEdit}, {"modify", page->tbModify}, {"load", page->tbLoadExcel}};
    for (const Case& c : cases) {
        project.shown.clear();
        // As a stale enabling or a direct call would leave it.
        c.button->setEnabled(true);
        QTest::mouseClick(c.button, Qt::LeftButton);
        // Each click gives exactly one refusal.
        ASSERT_EQ(project.shown.size(), 1u) << c.name;
        EXPECT_EQ(project.shown[0], kAdminOnly) << c.name;
    }
    EXPECT_FALSE(page->tbEdit->isChecked());
    // The refused edit leaves the grid without its editing option, so the editor cannot open.
    EXPECT_FALSE(page->DBVegetableCosts->Options() & grid::goEditing);
    page->DBVegetableCosts->ShowEditor();
    EXPECT_FALSE(page->DBVegetableCosts->EditorMode()) << "the grid takes no typing";
    // The load is refused before the import dialog is opened.
    EXPECT_EQ(imports, 0);
    SetOpenImportDialogHook(previous);
}

TEST_F(VegetableCostPageTest, AGridPutIntoEditModeBehindThePagesBackStoresNothingForAUser) {
    IsAdmin = false;
    grid::TTavDBGrid* g = page->DBVegetableCosts;
    chooseZone(QStringLiteral("1"));
    prices().first();
    // Not through tbEdit: the post itself checks the role.
    g->SetOptions(g->Options() | grid::goEditing | grid::goAlwaysShowEditor);
    g->MoveColRow(3, g->Row(), true, true);
    g->ShowEditor();
    ASSERT_TRUE(g->EditorMode());
    g->Editor->clear();
    QTest::keyClicks(g->Editor, "999");
    QTest::keyClick(g->Editor, Qt::Key_Down);  // moving on posts the row
    // The template price of zone 1, crop 1 stays 101, and the refusal message was shown.
    EXPECT_DOUBLE_EQ(storedPrice(project, 1, 1), 101);
    EXPECT_NE(std::find(project.shown.begin(), project.shown.end(), kAdminOnly), project.shown.end());
}

TEST_F(VegetableCostPageTest, ChangingTheUserEndsEditModeAndTheNextUserCannotEdit) {
    // Passwords for both accounts, so the login dialog can accept the user.
    WriteUserPassword(QStringLiteral("admin"), QStringLiteral("a-secret"));
    WriteUserPassword(QStringLiteral("user"), QStringLiteral("u-secret"));
    grid::TTavDBGrid* g = page->DBVegetableCosts;
    chooseZone(QStringLiteral("2"));
    prices().first();
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    ASSERT_TRUE(page->tbEdit->isChecked());
    g->MoveColRow(3, g->Row(), true, true);
    g->ShowEditor();
    g->Editor->clear();
    QTest::keyClicks(g->Editor, "250");  // typed, not yet posted

    DialogScript script;
    // Answers the login dialog that the user change opens, signing in as the user.
    script.then([](QWidget* w) {
        auto* login = qobject_cast<TfrmLogin*>(w);
        ASSERT_NE(login, nullptr);
        login->edUser->setText(QStringLiteral("user"));
        login->edPassword->setText(QStringLiteral("u-secret"));
        login->accept();
    });
    window->Action(QStringLiteral("aUserChange"))->trigger();
    // The script has run, so the dialog opened and was answered.
    ASSERT_TRUE(script.finished());
    ASSERT_FALSE(IsAdmin);

    EXPECT_FALSE(page->tbEdit->isChecked());
    EXPECT_FALSE(g->Options() & grid::goEditing);
    EXPECT_FALSE(prices().isEditing());
    // The administrator's typed price was posted before the switch.
    EXPECT_DOUBLE_EQ(storedPrice(project, 2, 1), 250) << "the administrator's edit was stored before the change";
    window->ApplicationEventsIdle();
    // After the idle update the user can no longer enter edit mode, and the grid refuses the
    // editor.
    EXPECT_FALSE(page->tbEdit->isEnabled());
    g->ShowEditor();
    EXPECT_FALSE(g->EditorMode());
}

TEST_F(VegetableCostPageTest, TheExcelButtonsCallTheExchangeWithThePagesTitleAndSheet) {
    window->ApplicationEventsIdle();
    // Without exchange hooks set, both Excel buttons stay disabled.
    EXPECT_FALSE(page->tbExportExcel->isEnabled()) << "no exchange, no button";
    EXPECT_FALSE(page->tbLoadExcel->isEnabled());

    std::vector<ExcelExportRequest> exports;
    std::vector<ExcelImportRequest> imports;
    const auto previousExport = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        exports.push_back(r);
        return true;
    });
    const auto previousImport = SetOpenImportDialogHook([&](const ExcelImportRequest& r) {
        imports.push_back(r);
        return true;
    });
    // The idle pass enables the buttons once the hooks are set.
    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbExportExcel->isEnabled());
    ASSERT_TRUE(page->tbLoadExcel->isEnabled());

    chooseZone(QStringLiteral("3"));
    QTest::mouseClick(page->tbExportExcel, Qt::LeftButton);
    ASSERT_EQ(exports.size(), 1u);
    // The title includes the chosen zone.
    EXPECT_EQ(exports[0].title, QStringLiteral("1 ВР - Цены на продукцию (агрозона 3)"));
    EXPECT_EQ(exports[0].grid, page->DBVegetableCosts);
    EXPECT_EQ(exports[0].sheet.freezeRow, 3);
    EXPECT_EQ(exports[0].sheet.freezeColumn, 3);
    // Row 2 repeats as the print title row, in Excel's $2:$2 form.
    EXPECT_EQ(exports[0].sheet.repeatRows, QStringLiteral("$2:$2"));
    // The data set's controls are enabled again after the export.
    EXPECT_FALSE(prices().controlsDisabled()) << "display updates resume after the export";

    QTest::mouseClick(page->tbLoadExcel, Qt::LeftButton);
    ASSERT_EQ(imports.size(), 1u);
    EXPECT_EQ(imports[0].importKind, 18);
    EXPECT_EQ(imports[0].dataSet, dm->adtVegetableCosts);
    // The import request is passed the page's data set and no old data.
    EXPECT_FALSE(imports[0].hasOldData);
    SetExportGridToExcelHook(previousExport);
    SetOpenImportDialogHook(previousImport);
}

TEST_F(VegetableCostPageTest, StoredPlotValuesAreDroppedOnlyAfterTheLoadStoredRows) {
    // One plot with a stored cost of 100 under calculation 1.
    project.sql(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Cost, SCCost) "
                               "VALUES ('61:44:0000001:0001', '61:44:1:1', 1, 100, 2)"));
    // With this flag set, loading first warns that stored plot values will be lost.
    Type1CostsCalculated = true;
    std::vector<ExcelImportRequest> imports;
    const auto previousImport = SetOpenImportDialogHook([&](const ExcelImportRequest& r) {
        imports.push_back(r);
        return true;
    });
    window->ApplicationEventsIdle();
    // Yes answers that warning, so the import goes ahead.
    project.answers = {ID_YES};
    const size_t before = project.shown.size();
    QTest::mouseClick(page->tbLoadExcel, Qt::LeftButton);
    ASSERT_EQ(imports.size(), 1u);
    ASSERT_EQ(project.shown.size(), before + 1);
    EXPECT_TRUE(project.shown.back().contains(QStringLiteral("УПКС участков по 1 ВР")));
    const auto cost = [&] {
        return dm->ADOConnection.scalar(QStringLiteral("SELECT Cost FROM Parcels WHERE CalcNo = 1"));
    };
    EXPECT_EQ(cost().toInt(), 100) << "nothing is erased before a row is stored";
    // The plot values are erased only when the import calls this callback after storing rows.
    ASSERT_TRUE(imports[0].afterRowsStored);
    imports[0].afterRowsStored();
    EXPECT_TRUE(cost().isNull());
    // The erase also clears the calculated flag.
    EXPECT_FALSE(Type1CostsCalculated);
    SetOpenImportDialogHook(previousImport);
}
