// The grid export as a user runs it: the crop-prices page's grid over a project file (with a
// merged header, a footer and a hidden column added) and a statistics grid over arrays, saved
// as .xlsx, .xls and .ods through the save dialog, read back and compared with the grids.
#include "CropPricesPageFixture.h"
#include "SheetReadBack.h"
#include "agro/forms/formVegetableCost.h"
#include "core/shell/MainWindow.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formLogin.h"
#include "core/shell/formProgress.h"
#include "excel/forms/ExportExcel.h"
#include "excel/forms/GridSheetLayout.h"
#include "excel/forms/RegisterExcelExport.h"
#include "excel/forms/formWhatToExcel.h"
#include "grid/TavDBGrid.h"
#include "platform/db/DataSet.h"
#include "platform/AppMessageBox.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include <functional>
#include <QAction>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLayout>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>
#include <QProgressBar>
#include <QTimer>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::excel;

namespace {

// Extends the crop-prices page fixture for export tests. SetUp swaps the save dialog for a hook
// that records each proposed name and answers with chosenFile, so each test sets chosenFile before
// it exports. TearDown puts the earlier hook back, and the message lists filled while the project
// opened are cleared so each test sees only what the export itself shows.
class ExportExcelTest : public CropPricesPageFixture {
protected:
    double PriceFraction() const override { return 0.25; }
    QString PriceSource() const override { return QStringLiteral("прайс «Юг»"); }
    void SetUp() override {
        CropPricesPageFixture::SetUp();
        // Returns before installing the hook when the base setup already failed, so TearDown never
        // restores a hook that was not saved.
        if (HasFatalFailure()) return;
        // Stands in for the dialog: nothing is shown, the name the export proposes is recorded,
        // and chosenFile is returned as if the user had picked it.
        previousDialogHook = SetFileDialogHook([this](FileDialogKind, const QString& proposed) {
            proposedNames << proposed;
            return chosenFile;
        });
        project.shown.clear();   // what opening the project said is not the export's
        project.kinds.clear();
    }
    void TearDown() override {
        // Restores the hook saved in SetUp before the base fixture is torn down, so later tests
        // get the dialog hook that was in place before this one.
        SetFileDialogHook(previousDialogHook);
        CropPricesPageFixture::TearDown();
    }
    // The page's grid dressed as a register: three price columns under one merged caption,
    // the crop-number column hidden, a footer row with a merged label and a total.
    grid::TTavDBGrid* registerGrid() {
        grid::TTavDBGrid* g = page->DBVegetableCosts;
        // A zero width is what hides column 1; the export leaves hidden columns out, which is why
        // the expected rows have six columns, not seven.
        g->SetColWidth(1, 0);
        g->GetHeaderCell(3, 0)->Caption = QStringLiteral("Цены, руб./ц");
        // The anchor at column 3 takes in the two columns to its right; with column 1 left out,
        // these land in sheet columns C to E, the C1:E1 merge checked at the end of the first
        // test.
        g->Header.MergeCells(3, 0, QPoint(2, 0));
        g->Footer.SetRowCount(1);
        g->Footer.cell(0, 0)->Text = QStringLiteral("Итого по культурам");
        g->Footer.cell(0, 0)->Alignment = 1;
        // Spans grid columns 0 to 2. With column 1 hidden, only two sheet columns remain, so the
        // merge becomes A42:B42: the two header rows and 39 records put the footer on row 42.
        g->Footer.MergeCells(0, 0, QPoint(2, 0));
        // Footer text that reads as a number; the export writes it as a number in its column's
        // format, checked at sheet row 41, column 2.
        g->Footer.cell(3, 0)->Text = QStringLiteral("7834");
        return g;
    }

    // Counts change-history records whose operation is the page's export button; each written file
    // adds one, and a failed conversion adds none.
    int exportsLogged() {
        return project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Logs JOIN Operations ON Logs.OperationID = Operations.ID "
                                                  "WHERE Operations.ProgName = 'tbExportExcel'")).toInt();
    }

    // The hook in place before SetUp, put back by TearDown.
    FileDialogHook previousDialogHook;
    // The answer the dialog hook gives; an empty value acts as a cancelled dialog.
    QString chosenFile;
    // Every name the export proposed, in order; it stays empty when an export skips the dialog.
    QStringList proposedNames;
};

// The anchor texts of a header or footer, row by row (covered cells empty).
QList<QStringList> blockRows(const std::vector<SheetArea>& areas, int rowCount, int columns) {
    QList<QStringList> rows;
    for (int r = 0; r < rowCount; ++r) {
        QStringList row;
        // Every cell starts empty, so cells covered by a merge stay empty and only each area's
        // top-left anchor gets its text.
        for (int c = 0; c < columns; ++c) row << QString();
        for (const SheetArea& a : areas)
            if (a.firstRow == r) row[a.firstCol] = a.text;
        rows << row;
    }
    return rows;
}

// What the grid shows, row by row, in the exported columns: header, data (the columns' texts),
// footer.
QList<QStringList> gridRows(grid::TTavDBGrid* g) {
    QList<QStringList> rows;
    // The grid's column indexes that are exported, hidden columns left out; both the block rows
    // and the data rows are laid over these.
    const auto cols = ExportedGridColumns(*g);
    const SheetModel m = SheetModelOfGrid(*g);
    rows << blockRows(m.header, m.headerRows, int(cols.size()));
    grid::GridDataSet* ds = g->GetDataSource();
    // Records are numbered from 1 up to recordCount.
    for (int rec = 1; rec <= ds->recordCount(); ++rec) {
        // setReadRecord returns the record read before. It is restored after each row, so building
        // the expectation leaves the dataset where it was.
        const int prev = ds->setReadRecord(rec);
        QStringList row;
        // The field's display text, for example "150" for a whole price; the read-back comparison
        // later adds ".0" where a format writes the number as such.
        for (int c : cols) row << g->Column(c)->Field.GetText();
        ds->setReadRecord(prev);
        rows << row;
    }
    rows << blockRows(m.footer, m.footerRows, int(cols.size()));
    return rows;
}

}  // namespace

TEST_F(ExportExcelTest, ARegisterGoesToXlsxXlsAndOdsAsTheGridShowsIt) {
    // Makes one zone-1 price whole, the case the comparison loop below treats specially.
    project.db().exec(QStringLiteral("UPDATE VegetableCosts SET CenaV = 150 WHERE AgroZoneNo = 1 AND VegetableID = 1"));
    // Reopening reloads the dataset so the grid shows the updated price.
    prices().close();
    prices().open();
    grid::TTavDBGrid* g = registerGrid();
    const QList<QStringList> expected = gridRows(g);
    // Row 2 is the first record after the two header rows; grid column 3 is exported column 2
    // because column 1 is hidden.
    ASSERT_EQ(expected[2][2], QStringLiteral("150"));
    // Two header rows, 39 records and one footer row: 42 rows in all.
    ASSERT_EQ(expected.size(), 2 + 39 + 1);
    ASSERT_EQ(expected[0].size(), 6) << "the hidden column is left out";
    EXPECT_EQ(expected[2][0], QStringLiteral("1")) << "the numbering column counts the records";
    EXPECT_FALSE(expected[2][1].isEmpty()) << "the crop name is looked up";
    // The page's dataset stays where the user left it: the worker reads the file on its own.
    prices().setRecNo(5);
    // The same grid goes to each of the three types in turn; the file type follows the extension
    // of the name the dialog returns.
    for (const char* ext : {".xlsx", ".xls", ".ods"}) {
        SCOPED_TRACE(ext);
        chosenFile = project.dir.file(QStringLiteral("Цены на продукцию%1").arg(QLatin1String(ext)));
        // The page's layout step: landscape, one page wide, header rows repeated, panes frozen.
        int laidOut = 0;
        // Called once per export with the sheet's exported column and row counts, before the
        // workbook is finished; laidOut proves it ran exactly once.
        const ExcelSheetCallback layout = [&](int columns, int rows, XlsxSheet& sheet) {
            ++laidOut;
            EXPECT_EQ(columns, 6);
            EXPECT_EQ(rows, 2 + 39 + 1);
            sheet.setLandscape();
            sheet.fitToPages(1, 0);
            sheet.repeatRows(0, 1);
            sheet.freezePanes(2, 0);
        };
        // An empty folder argument makes the export ask through the dialog hook, proposing the
        // title as the file name.
        ASSERT_TRUE(ExportToExcel(QStringLiteral("1 ВР - Цены на продукцию (агрозона Все)"), g, QString(), 0, layout));
        EXPECT_EQ(laidOut, 1);
        EXPECT_EQ(prices().recNo(), 5);
        // In the project's folder, not wherever the program was started.
        EXPECT_EQ(proposedNames.last(), QDir(CurrentDBDir).filePath(QStringLiteral("1 ВР - Цены на продукцию (агрозона Все)")));
        // The export leaves the chosen type and full path in globals, which later calls and the
        // page read.
        EXPECT_EQ(ExportFileExt, QLatin1String(ext));
        EXPECT_EQ(ExportFilePath, chosenFile);
        ASSERT_TRUE(QFileInfo::exists(chosenFile));

        // One price is whole: the grid shows "150", the sheet shows it in the column's format
        // ("0.##" becomes "0.0#"), which only a number takes.
        const QList<QStringList> read =
            QLatin1String(ext) == QLatin1String(".xlsx") ? XlsxRows(ReadXlsxSheet(chosenFile)) : ReadSheetAsCsv(chosenFile, true);
        ASSERT_EQ(read.size(), expected.size());
        for (int r = 0; r < expected.size(); ++r)
            for (int c = 0; c < expected[r].size(); ++c) {
                // The footer total is a number in its column's format too.
                const bool whole = (r == 2 || r == expected.size() - 1) && c == 2 && QLatin1String(ext) != QLatin1String(".xlsx");
                EXPECT_EQ(read[r].value(c), whole ? expected[r][c] + QStringLiteral(".0") : expected[r][c])
                    << "row " << r << " column " << c;
            }
    }
    // Three formats, one file each, so three history records.
    EXPECT_EQ(exportsLogged(), 3) << "each written file is one record of the change history";
    // Each counts the 39 records written, not the two header rows and the footer row.
    EXPECT_EQ(project.db().scalar(QStringLiteral("SELECT MIN(Logs.\"Count\") || '-' || MAX(Logs.\"Count\") FROM Logs JOIN Operations "
                                                 "ON Logs.OperationID = Operations.ID WHERE Operations.ProgName = 'tbExportExcel'"))
                  .toString(),
              QStringLiteral("39-39"));
    // For a look by eye: VELM_EXPORT_SHOTS=<folder> keeps the workbook and a picture of the grid.
    if (const QString shots = qEnvironmentVariable("VELM_EXPORT_SHOTS"); !shots.isEmpty()) {
        // Copies the .xlsx from the loop, kept under its own name, for looking at by hand.
        QFile::copy(project.dir.file(QStringLiteral("Цены на продукцию.xlsx")), shots + QStringLiteral("/register.xlsx"));
        g->resize(1400, 500);
        g->grab().save(shots + QStringLiteral("/register-grid.png"));
    }
    // The .xlsx file itself: merged ranges and numbers stored as numbers.
    const ReadSheet s = ReadXlsxSheet(project.dir.file(QStringLiteral("Цены на продукцию.xlsx")));
    // The merged header caption over the three price columns.
    EXPECT_TRUE(s.merges.contains(QStringLiteral("C1:E1"))) << s.merges.join(' ').toStdString();
    EXPECT_TRUE(s.merges.contains(QStringLiteral("A42:B42"))) << "the footer label spans the visible columns";
    // Row 2, column 2 is the whole price set at the start of the test.
    ASSERT_TRUE(s.at(2, 2));
    EXPECT_TRUE(s.at(2, 2)->number);
    // The grid's "0.##" display format, as stored in the sheet with its negative and zero
    // sections.
    EXPECT_EQ(s.numberFormatOfStyle.value(s.at(2, 2)->style), QStringLiteral("0.0#;-0.0#;#"));
    EXPECT_EQ(s.numberFormatOfStyle.value(s.at(1, 0)->style), QStringLiteral("@")) << "column numbers stay text";
    // Row 41, zero-based, is the footer row: 2 header rows plus 39 records.
    ASSERT_TRUE(s.at(41, 2));
    EXPECT_TRUE(s.at(41, 2)->number) << "the footer total is a number";
    EXPECT_EQ(s.numberFormatOfStyle.value(s.at(41, 2)->style), QStringLiteral("0.0#;-0.0#;#"));
}

TEST_F(ExportExcelTest, TextsTooLongForACellAreCutAndTheEndMessageSaysSoOnce) {
    // Two sources of a sub-zone longer than a cell holds.
    project.db().exec(QStringLiteral("UPDATE VegetableCosts SET SourceV = ?1 WHERE AgroZoneNo = 1 AND VegetableID <= 2"),
                      {QString(40000, QLatin1Char('x'))});
    prices().close();
    prices().open();
    for (const char* ext : {".xlsx", ".ods"}) {
        SCOPED_TRACE(ext);
        // Cleared on each pass so each format must give exactly one message of its own.
        project.shown.clear();
        project.kinds.clear();
        chosenFile = project.dir.file(QStringLiteral("Цены длинные%1").arg(QLatin1String(ext)));
        // No layout callback: the export works without one.
        ASSERT_TRUE(ExportToExcel(QStringLiteral("Цены длинные"), page->DBVegetableCosts, QString()));
        ASSERT_EQ(project.shown.size(), 1u);
        EXPECT_EQ(project.shown[0], QStringLiteral("Текст длиннее 32767 знаков обрезан до этой длины (ячеек: 2): больше "
                                                   "ячейка книги не вмещает."));
        EXPECT_EQ(project.kinds[0], 64);
        const QList<QStringList> read = QLatin1String(ext) == QLatin1String(".xlsx")
                                            ? XlsxRows(ReadXlsxSheet(chosenFile)) : ReadSheetAsCsv(chosenFile, false);
        bool found = false;
        for (const QStringList& row : read)
            for (const QString& cell : row)
                if (cell.startsWith(QLatin1Char('x'))) {
                    found = true;
                    // The cut keeps exactly the limit, neither dropping the cell nor cutting more.
                    EXPECT_EQ(cell.size(), 32767) << "the text is kept up to the limit";
                }
        EXPECT_TRUE(found) << "the long texts are in the file, cut, not left out";
    }
}

TEST_F(ExportExcelTest, ThePagesExcelButtonWritesTheWorkbookWithThePagesLayout) {
    // An empty hook is set for the click, and the one saved here is put back after it.
    const ExportGridToExcelHook previous = SetExportGridToExcelHook({});
    // Puts the export behind the page's button.
    RegisterExcelExport(window.get());
    // Runs the idle update before the button's enabled state is checked.
    window->ApplicationEventsIdle();
    ASSERT_NE(page->tbExportExcel, nullptr);
    ASSERT_TRUE(page->tbExportExcel->isEnabled());
    page->cbAgroZones->setCurrentIndex(page->cbAgroZones->findText(QStringLiteral("2")));
    // setCurrentIndex does not emit activated; it is emitted by hand, as a user's pick would, so
    // the page filters to zone 2.
    emit page->cbAgroZones->activated(page->cbAgroZones->currentIndex());
    chosenFile = project.dir.file(QStringLiteral("Цены агрозоны 2.xlsx"));
    page->tbExportExcel->click();
    SetExportGridToExcelHook(previous);

    ASSERT_EQ(proposedNames.size(), 1);
    // The page builds the proposed name from its title and the chosen zone, placed in the
    // project's folder.
    EXPECT_EQ(proposedNames[0], QDir(CurrentDBDir).filePath(QStringLiteral("1 ВР - Цены на продукцию (агрозона 2)")));
    ASSERT_TRUE(QFileInfo::exists(chosenFile));
    // The export ends naming the file written and its folder.
    ASSERT_EQ(project.shown.size(), 1u);
    // The end message names the folder in native separators and then the file name.
    EXPECT_EQ(project.shown[0], QStringLiteral("Выгрузка завершена. Записано файлов: 1.\nПапка: %1\nЦены агрозоны 2.xlsx")
                                    .arg(QDir::toNativeSeparators(project.dir.dir.path())));
    EXPECT_EQ(project.kinds[0], 64);
    const ReadSheet s = ReadXlsxSheet(chosenFile);
    // lastRow is zero-based: 2 header rows plus 13 records in zone 2, minus 1, gives 14.
    EXPECT_EQ(s.lastRow(), 2 + 13 - 1) << "the sub-zone's rows only";
    EXPECT_EQ(s.text(2, 3), QStringLiteral("201.25"));
    // C3 keeps the rows above row 3 and the columns left of column C in view.
    EXPECT_EQ(s.frozenAt, QStringLiteral("C3")) << "the page freezes the header rows and the first columns";
    EXPECT_EQ(s.orientation, QStringLiteral("landscape"));
    EXPECT_EQ(s.fitWidth, 1);
    EXPECT_EQ(s.fitHeight, 1);
}

TEST_F(ExportExcelTest, AStatisticsTableGoesToEveryFormatWithDashesInEmptyCells) {
    // A statistics grid: values in the page's arrays, no dataset.
    static const double values[] = {12.5, 0, 1234.75, 3};
    // Each name sits in a fixed row of 16 UTF-16 units; stride 16 is the step from one name to the
    // next.
    static const char16_t names[][16] = {u"Район А", u"Район Б", u"Район В", u"Район Г"};
    grid::TTavDBGrid g;
    g.setObjectName(QStringLiteral("DBSSInfo"));
    g.SetColCount(2);
    g.SetFixedRows(1);
    g.Footer.SetRowCount(1);
    // One fixed header row, four value rows and one footer row.
    g.SetRowCount(1 + 4 + 1);
    g.Footer.Build();
    g.Column(0)->Field.SetCaption(QStringLiteral("Район"));
    g.Column(0)->Field.SetStride(16);
    g.Column(0)->Field.SetStringArray(&names[0][0]);
    // The caption's line break becomes a space in the sheet: "Удельный показатель".
    g.Column(1)->Field.SetCaption(QStringLiteral("Удельный\r\nпоказатель"));
    // Becomes "#,##0.0#" in the sheet, as the .xlsx check below shows.
    g.Column(1)->Field.SetDisplayFormat(QStringLiteral("#,##0.##"));
    g.Column(1)->Field.SetStride(1);
    // Stride 1: the doubles lie next to each other.
    g.Column(1)->Field.SetDoubleArray(values);
    g.SetColWidth(0, 100);
    g.SetColWidth(1, 80);
    g.Footer.cell(0, 0)->Text = QStringLiteral("Всего");
    g.Footer.cell(1, 0)->Text = QStringLiteral("1250.25");
    for (const char* ext : {".xlsx", ".xls", ".ods"}) {
        SCOPED_TRACE(ext);
        chosenFile = project.dir.file(QStringLiteral("Статистика%1").arg(QLatin1String(ext)));
        ASSERT_TRUE(ExportToExcel(QStringLiteral("Статистика"), &g, QString()));
        if (QLatin1String(ext) == QLatin1String(".xlsx")) {
            // Numbers as numbers in the column's format, the dash as text.
            const ReadSheet s = ReadXlsxSheet(chosenFile);
            EXPECT_EQ(XlsxRows(s), (QList<QStringList>{
                {QStringLiteral("Район"), QStringLiteral("Удельный показатель")}, {QStringLiteral("Район А"), QStringLiteral("12.5")},
                {QStringLiteral("Район Б"), QStringLiteral("-")}, {QStringLiteral("Район В"), QStringLiteral("1234.75")},
                {QStringLiteral("Район Г"), QStringLiteral("3")}, {QStringLiteral("Всего"), QStringLiteral("1250.25")}}));
            ASSERT_TRUE(s.at(3, 1));
            EXPECT_TRUE(s.at(3, 1)->number);
            EXPECT_EQ(s.numberFormatOfStyle.value(s.at(3, 1)->style), QStringLiteral("#,##0.0#"));
            ASSERT_TRUE(s.at(5, 1));
            EXPECT_TRUE(s.at(5, 1)->number) << "the footer total is a number";
            EXPECT_EQ(s.numberFormatOfStyle.value(s.at(5, 1)->style), QStringLiteral("#,##0.0#"));
            // The .xlsx checks are done; the rest of the loop reads .xls and .ods as displayed
            // text.
            continue;
        }
        const QList<QStringList> shown = ReadSheetAsCsv(chosenFile, true);
        ASSERT_EQ(shown.size(), 6);
        EXPECT_EQ(shown[0], (QStringList{QStringLiteral("Район"), QStringLiteral("Удельный показатель")}));
        EXPECT_EQ(shown[1], (QStringList{QStringLiteral("Район А"), QStringLiteral("12.5")}));
        // The zero value is written as a dash, not as 0.
        EXPECT_EQ(shown[2], (QStringList{QStringLiteral("Район Б"), QStringLiteral("-")}));
        // 1234.75 comes back with the thousands separator of "#,##0.0#".
        EXPECT_EQ(shown[3], (QStringList{QStringLiteral("Район В"), QStringLiteral("1,234.75")}));
        // A whole 3 is shown with the one decimal the format requires.
        EXPECT_EQ(shown[4], (QStringList{QStringLiteral("Район Г"), QStringLiteral("3.0")}));
        // The footer total is a number in the column's format, as the rows above it.
        EXPECT_EQ(shown[5], (QStringList{QStringLiteral("Всего"), QStringLiteral("1,250.25")}));
    }
}

TEST_F(ExportExcelTest, ALongListSavedAsXlsIsCutIntoNumberedFilesOthersAreNot) {
    // With the 39 records already there, this gives kXlsRowLimit + 2 records, two more than one
    // .xls part holds, so the second part gets exactly two.
    project.sql(QStringLiteral(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
        "INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV, SourceV) SELECT 9, 100 + i, i, 'строка ' || i FROM n")
                    .arg(kXlsRowLimit + 2 - 39));
    // Reopened so the grid counts the new rows.
    dm->adtVegetableCosts->close();
    dm->adtVegetableCosts->open();
    grid::TTavDBGrid* g = page->DBVegetableCosts;
    ASSERT_EQ(g->GetDataSource()->recordCount(), kXlsRowLimit + 2);

    chosenFile = project.dir.file(QStringLiteral("Все цены.xlsx"));
    ASSERT_TRUE(ExportToExcel(QStringLiteral("Все цены"), g, QString()));
    // .xlsx is never cut: its last zero-based row is 2 header rows plus every record, minus 1.
    EXPECT_EQ(ReadXlsxSheet(chosenFile).lastRow(), 2 + kXlsRowLimit + 2 - 1) << ".xlsx holds every record";
    // A later call of a series goes to the same folder with the type chosen last, unasked.
    proposedNames.clear();
    // Passing the last file's folder skips the dialog and reuses the type chosen last, .xlsx here.
    ASSERT_TRUE(ExportToExcel(QStringLiteral("Ещё"), g, ExportFolderOfLastFile()));
    EXPECT_TRUE(proposedNames.isEmpty());
    EXPECT_TRUE(QFileInfo::exists(project.dir.file(QStringLiteral("Ещё.xlsx"))));

    // Typed in capitals: the type is still .xls, written in lower case.
    chosenFile = project.dir.file(QStringLiteral("Все цены.XLS"));
    ASSERT_TRUE(ExportToExcel(QStringLiteral("Все цены"), g, QString()));
    EXPECT_EQ(ExportFileExt, QStringLiteral(".xls"));
    // Once a list is cut, neither the name typed nor the unnumbered name exists; the parts are
    // numbered from 1.
    EXPECT_FALSE(QFileInfo::exists(chosenFile));
    EXPECT_FALSE(QFileInfo::exists(project.dir.file(QStringLiteral("Все цены.xls"))));
    ASSERT_TRUE(QFileInfo::exists(project.dir.file(QStringLiteral("Все цены 1.xls"))));
    const QList<QStringList> second = ReadSheetAsCsv(project.dir.file(QStringLiteral("Все цены 2.xls")), false);
    ASSERT_EQ(second.size(), 2 + 2) << "the second part holds the two records left";
    // Row 2 of the second part is its first record; column 4 holds the next-to-last inserted
    // source text.
    EXPECT_EQ(second[2][4], QStringLiteral("строка %1").arg(kXlsRowLimit + 2 - 39 - 1));
    EXPECT_EQ(ExportFilePath, project.dir.file(QStringLiteral("Все цены 2.xls")));
    // The folder comes back with a trailing slash.
    EXPECT_EQ(ExportFolderOfLastFile(), project.dir.dir.path() + QLatin1Char('/'));

    // "Отмена" pressed while the rows are being written: the file keeps the rows written so
    // far, the call reports the cancel and no further part is started.
    QTimer watcher;
    // A zero interval fires on each pass of the event loop that runs while the progress form is
    // shown.
    watcher.setInterval(0);
    QObject::connect(&watcher, &QTimer::timeout, [&] {
        // Waits until the progress bar is past 1000, so some rows are written before the cancel.
        if (frmProgress && frmProgress->isVisible() && frmProgress->pb->value() > 1000) {
            frmProgress->bt->click();
            watcher.stop();
        }
    });
    watcher.start();
    chosenFile = project.dir.file(QStringLiteral("Прервано.xls"));
    EXPECT_FALSE(ExportToExcel(QStringLiteral("Прервано"), g, QString()));
    // The timer stops only in the branch that clicks, so an inactive timer proves the cancel was
    // pressed.
    EXPECT_FALSE(watcher.isActive()) << "the cancel was pressed";
    EXPECT_TRUE(QFileInfo::exists(project.dir.file(QStringLiteral("Прервано 1.xls")))) << "the part under way is saved";
    EXPECT_FALSE(QFileInfo::exists(project.dir.file(QStringLiteral("Прервано 2.xls"))));
}

TEST_F(ExportExcelTest, NothingIsWrittenWhenTheUserCancelsTheListIsEmptyOrTheOldFileStays) {
    grid::TTavDBGrid* g = page->DBVegetableCosts;
    // The save dialog cancelled.
    chosenFile.clear();
    EXPECT_FALSE(ExportToExcel(QStringLiteral("Цены"), g, QString()));
    EXPECT_TRUE(project.shown.empty());

    // An old file that cannot be removed (a folder of that name stands in its place).
    chosenFile = project.dir.file(QStringLiteral("Занято.xlsx"));
    // A folder with content under the file's name cannot be removed as a file can, so overwriting
    // fails.
    QDir().mkpath(chosenFile + QStringLiteral("/inside"));
    EXPECT_FALSE(ExportToExcel(QStringLiteral("Занято"), g, QString()));
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_EQ(project.shown[0], QStringLiteral("Ошибка при перезаписи файла \"%1\". Возможно он открыт в приложении Excel.")
                                    .arg(chosenFile));
    // The failure and the end message use different kinds.
    EXPECT_EQ(project.kinds[0], 16);

    // An empty list: no dialog, no file, success.
    page->cbAgroZones->setCurrentIndex(page->cbAgroZones->findText(QStringLiteral("3")));
    project.sql(QStringLiteral("DELETE FROM VegetableCosts"));
    dm->adtVegetableCosts->close();
    dm->adtVegetableCosts->open();
    proposedNames.clear();
    // An empty list returns true without proposing a name.
    EXPECT_TRUE(ExportToExcel(QStringLiteral("Пусто"), g, QString()));
    EXPECT_TRUE(proposedNames.isEmpty());
}

TEST_F(ExportExcelTest, AFileThatCannotBeConvertedIsAnErrorAndNothingIsRecorded) {
    const QByteArray savedPath = qgetenv("PATH");
    // With PATH pointing nowhere, the .ods conversion cannot find the program it runs.
    qputenv("PATH", "/nonexistent");
    chosenFile = project.dir.file(QStringLiteral("Цены.ods"));
    const bool ok = ExportToExcel(QStringLiteral("Цены"), page->DBVegetableCosts, QString());
    // Restored before any ASSERT can return from the test early.
    qputenv("PATH", savedPath);
    EXPECT_FALSE(ok);
    EXPECT_FALSE(QFileInfo::exists(chosenFile));
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_EQ(project.kinds[0], 16);
    // A failed file adds no history record.
    EXPECT_EQ(exportsLogged(), 0);
}

// The exports of one action end with one message: the files written and their folder, a file
// cut short or dropped by a cancel, or that there was nothing to write; an action the user
// stopped or that failed (and said so) without any file says nothing more.
TEST(ExcelExportBatch, OneMessageAtTheEndOfTheOutermostBatch) {
    std::vector<QString> shown;
    // Collects every message shown and answers OK, so nothing waits for a user.
    const MessageBoxHook previous = SetMessageBoxHook([&shown](const QString& text, int) {
        shown.push_back(text);
        return int(ID_OK);
    });
    const QString folder = QDir::toNativeSeparators(QStringLiteral("/tmp/выгрузка"));
    struct Case {
        const char* what;
        std::function<void()> run;
        QString message;
    };
    const Case cases[] = {
        {"a series of two workbooks",
         [] {
             // The outer batch holds the message back: each inner batch ends without showing one,
             // and only the outer one, when it ends, shows both files.
             ExcelExportBatch series;
             for (const char* f : {"/tmp/выгрузка/а.xlsx", "/tmp/выгрузка/б.xlsx"}) {
                 ExcelExportBatch one;
                 // NoteFile is static and adds to the batch now open.
                 ExcelExportBatch::NoteFile(QString::fromUtf8(f), ExcelExportBatch::FileEnd::Written);
             }
         },
         QStringLiteral("Выгрузка завершена. Записано файлов: 2.\nПапка: %1\nа.xlsx\nб.xlsx").arg(folder)},
        {"a cancel after the rows",
         [] {
             ExcelExportBatch one;
             ExcelExportBatch::NoteFile(QStringLiteral("/tmp/выгрузка/в.ods"), ExcelExportBatch::FileEnd::Discarded);
             // NoteStop marks the batch as stopped, which turns the message into the "прервана"
             // form.
             ExcelExportBatch::NoteStop();
         },
         QStringLiteral("Выгрузка прервана. Записано полных файлов: 0.\nФайл \"%1\" не записан: выгрузка отменена.")
             .arg(QDir::toNativeSeparators(QStringLiteral("/tmp/выгрузка/в.ods")))},
        {"a cancel during the rows",
         [] {
             ExcelExportBatch one;
             // A part written up to the cancel is named by file name with its folder; the
             // discarded file above is named by its full path.
             ExcelExportBatch::NoteFile(QStringLiteral("/tmp/выгрузка/г.xlsx"), ExcelExportBatch::FileEnd::Partial);
             ExcelExportBatch::NoteStop();
         },
         QStringLiteral("Выгрузка прервана. Записано полных файлов: 0.\nФайл \"г.xlsx\" записан не полностью: только строки "
                        "до отмены.\nПапка: %1").arg(folder)},
        {"nothing to write", [] { ExcelExportBatch one; }, QStringLiteral("Выгрузка не выполнена: нет строк для выгрузки.")},
        {"the save dialog closed", [] {
             ExcelExportBatch one;
             // Stopped without any file: nothing is shown.
             ExcelExportBatch::NoteStop();
         }, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        shown.clear();
        c.run();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(shown.empty());
        } else {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_EQ(shown[0], c.message);
        }
    }
    // Outside any batch nothing is kept for a later one.
    ExcelExportBatch::NoteFile(QStringLiteral("/tmp/выгрузка/д.xlsx"), ExcelExportBatch::FileEnd::Written);
    shown.clear();
    { ExcelExportBatch later; }
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Выгрузка не выполнена: нет строк для выгрузки."));
    SetMessageBoxHook(previous);
}

TEST(WhatToExcelDialogs, TheyKeepOrResetTheChoiceAndCancelExportsNothing) {
    QWidget main;
    CreateWhatToExcelDialogs(&main);
    // Schedules the choice and the button click for the next event-loop pass, then exec runs the
    // modal loop that handles them and returns the result.
    auto answer = [](QDialog* d, std::function<void()> choose, bool ok) {
        QTimer::singleShot(0, d, [d, choose, ok] {
            if (choose) choose();
            // bbOk accepts the dialog and BitBtn2 rejects it, as the expected results show.
            d->findChild<QPushButton*>(ok ? QStringLiteral("bbOk") : QStringLiteral("BitBtn2"))->click();
        });
        return d->exec();
    };
    EXPECT_EQ(frmWhatDistrictToExcel->windowTitle(), QStringLiteral("Выгрузить в Excel"));
    EXPECT_EQ(frmWhatDistrictToExcel->rgWhat->ItemIndex(), 0);
    EXPECT_EQ(answer(frmWhatDistrictToExcel, [] { frmWhatDistrictToExcel->rgWhat->Button(1)->click(); }, true),
              QDialog::Accepted);
    EXPECT_EQ(answer(frmWhatDistrictToExcel, {}, true), QDialog::Accepted);
    // The district dialog keeps its last choice between showings.
    EXPECT_EQ(frmWhatDistrictToExcel->rgWhat->ItemIndex(), 1) << "the last choice stays";

    EXPECT_EQ(answer(frmWhatZPToExcel, [] { frmWhatZPToExcel->rbRegionAll->click(); }, true), QDialog::Accepted);
    EXPECT_TRUE(frmWhatZPToExcel->rbRegionAll->isChecked());
    EXPECT_EQ(answer(frmWhatZPToExcel, {}, true), QDialog::Accepted);
    // The ZP dialog starts each showing at the current table, whatever was picked before.
    EXPECT_TRUE(frmWhatZPToExcel->rbCurTable->isChecked()) << "every showing starts at the current table";

    EXPECT_EQ(answer(frmWhatPRToExcel, [] { frmWhatPRToExcel->rgWhat->Button(3)->click(); }, false), QDialog::Rejected);
    EXPECT_EQ(frmWhatPRToExcel->rgWhat->Button(3)->text(), QStringLiteral("Все ПР по региону"));
    EXPECT_EQ(frmWhatAgroZoneToExcel->rgWhat->Button(1)->text(), QStringLiteral("Все, начиная с текущей агрозоны"));
    // The buttons sit below the choices.
    frmWhatDistrictToExcel->adjustSize();
    // Layout is activated so the geometries compared below are current.
    frmWhatDistrictToExcel->layout()->activate();
    const QWidget* ok = frmWhatDistrictToExcel->findChild<QPushButton*>(QStringLiteral("bbOk"));
    // The OK button's top lies below the bottom of the choice group.
    EXPECT_GT(ok->mapTo(frmWhatDistrictToExcel, QPoint(0, 0)).y(), frmWhatDistrictToExcel->rgWhat->geometry().bottom());
    if (const QString shots = qEnvironmentVariable("VELM_EXPORT_SHOTS"); !shots.isEmpty()) {
        for (QDialog* d : std::initializer_list<QDialog*>{frmWhatPRToExcel, frmWhatZPToExcel, frmWhatDistrictToExcel}) {
            d->adjustSize();
            d->grab().save(shots + QLatin1Char('/') + d->objectName() + QStringLiteral(".png"));
        }
    }
}
