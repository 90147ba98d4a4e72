// The figure pages and windows exported as a user exports them, through the save dialog into
// real workbooks over a project file, read back: every figure on screen is in the workbook, as a
// number, in the cell of its row and column.
#include "AgroPagesFixture.h"
#include "DialogScript.h"
#include "SheetReadBack.h"
#include "agro/forms/CalcPochvyFigures.h"
#include "agro/forms/formBalansG.h"
#include "agro/forms/formEcoInd.h"
#include "agro/forms/formValDoxod.h"
#include "agro/forms/formYields.h"
#include "agro/forms/formZatrVU.h"
#include "agro/forms/formZorPochvy.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "excel/forms/ExportExcel.h"
#include "excel/forms/RegisterExcelExport.h"
#include "grid/TavDBGrid.h"
#include "excel/forms/formWhatToExcel.h"
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>
#include <QFileInfo>

using namespace velm;

namespace {

class FigureExportTest : public AgroPagesFixture {
protected:
    void SetUp() override {
        AgroPagesFixture::SetUp();
        p.addRow(zarya, QStringLiteral("П-3"), 1, 2, 40);
        p.markRows();
        previousExport = SetExportGridToExcelHook({});
        excel::RegisterExcelExport(window.get());
        previousDialog = SetFileDialogHook([this](FileDialogKind, const QString&) { return chosenFile; });
    }
    void TearDown() override {
        SetFileDialogHook(previousDialog);
        SetExportGridToExcelHook(previousExport);
        BalansGWindow()->hide();
        EcoIndWindow()->hide();
        CalcPochvyFigures().Clear();
        AgroPagesFixture::TearDown();
    }

    TSoilFiguresPage* open(const char* action, TSoilFiguresPage* page) {
        showAction(action);
        EXPECT_TRUE(page->isVisible()) << action;
        page->AddressChanged(QLatin1String(kDistrict));
        page->ChooseLandUser(QStringLiteral("СПК Заря"));
        window->ApplicationEventsIdle();
        return page;
    }

    // Every data cell of the grid against the workbook's: the texts the grid shows for the
    // text columns, the numbers behind the shown figures for the others; returns how many
    // figures were compared.
    int compare(grid::TTavDBGrid* g, const QString& file, int firstNumberColumn, int records,
                const std::function<void(int)>& moveTo) {
        const ReadSheet s = ReadXlsxSheet(file);
        const int top = g->GetFixedRows();
        int figures = 0;
        for (int r = 0; r < records; ++r) {
            moveTo(r);
            for (int c = 0; c < g->GetColCount(); ++c) {
                // What the grid paints there; a bound grid's row is the dataset's current one.
                if (g->GetDataSource() && g->Column(c)->Field.GetKind() == grid::TTavField::KindRowNumber) continue;
                const QString shown = g->GetDataSource() ? g->Column(c)->Field.GetDisplayText() : g->ShownText(c, top + r);
                const ReadCell* cell = s.at(top + r, c);
                if (shown.isEmpty()) {
                    EXPECT_TRUE(!cell || cell->text.isEmpty()) << "row " << r << " column " << c << " shows nothing, the workbook "
                                                               << cell->text.toStdString();
                    continue;
                }
                EXPECT_NE(cell, nullptr) << "row " << r << " column " << c << " shows " << shown.toStdString();
                if (!cell) continue;
                // Text columns and the texts a page put into cells (the windows' crop names) go as text.
                if (c < firstNumberColumn || (!g->GetDataSource() && !g->Cell(c, top + r).isEmpty())) {
                    EXPECT_EQ(cell->text, shown) << "row " << r << " column " << c;
                    continue;
                }
                EXPECT_TRUE(cell->number) << "row " << r << " column " << c;
                const double written = cell->text.toDouble();
                EXPECT_NEAR(written, QString(shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 0.006)
                    << "row " << r << " column " << c;
                ++figures;
            }
        }
        return figures;
    }

    // Clicks an export button; the question "Выгрузить в Excel", when it comes, is answered with
    // the given choice (0: the table on screen) and "OK".
    void exportBy(QToolButton* button, int choice = 0) {
        DialogScript s;
        s.then(QStringLiteral("velm::excel::TWhatToExcelDialog"), [choice](QWidget* question) {
            question->findChild<excel::TRadioGroup*>()->SetItemIndex(choice);
            question->findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        });
        EXPECT_TRUE(click(button));
    }

    // Runs an export series through the real exporter, noting each workbook written with the
    // land user and soil row of its title ("СПК Заря" and "П-3" of "... (… - СПК Заря - … - П-3)").
    struct Written {
        QString landUser, soil, file;
    };
    std::vector<Written> exportSeries(QToolButton* button, int choice) {
        std::vector<Written> written;
        const ExportGridToExcelHook real = ExportGridToExcel();
        const ExportGridToExcelHook previous = SetExportGridToExcelHook([&written, real](const ExcelExportRequest& r) {
            if (!real(r)) return false;
            const QStringList parts = r.title.section(QLatin1Char('('), 1).chopped(1).split(QStringLiteral(" - "));
            written.push_back({parts.value(1), parts.value(3), excel::ExportFilePath});
            return true;
        });
        exportBy(button, choice);
        SetExportGridToExcelHook(previous);
        return written;
    }

    QString chosenFile;
    ExportGridToExcelHook previousExport;
    FileDialogHook previousDialog;
};

TEST_F(FigureExportTest, FigurePagesWriteTheirFiguresIntoTheWorkbook) {
    struct Case {
        const char* action;
        TSoilFiguresPage* page;
        const char* file;
    };
    const Case cases[] = {{"aYields", frmYields, "урожайность.xlsx"},
                          {"aValDoxod", frmValDoxod, "доход.xlsx"},
                          {"aZatrVU", frmZatrVU, "затраты.xlsx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TSoilFiguresPage* page = open(c.action, c.page);
        ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 2);
        chosenFile = p.dir.file(QString::fromUtf8(c.file));
        exportBy(page->tbExportExcel);
        ASSERT_TRUE(QFileInfo::exists(chosenFile));
        grid::TTavDBGrid* g = page->Grid();
        const int figures = compare(g, chosenFile, TSoilFiguresPage::kFirstCropColumn, 2, [g](int r) {
            dm->adsCalcPochvy->setRecNo(r + 1);
            g->SyncRecordIndex();
        });
        EXPECT_GT(figures, 10) << "the rows have figures, and the workbook holds them";
        EXPECT_EQ(ReadXlsxSheet(chosenFile).lastRow(), g->GetFixedRows() + 1) << "one sheet row per listed row";
    }
}

// The soil-rows pages show the land use the run chose and the crops of the rotation by name; their
// workbooks hold those names, not the codes behind them, and every other cell as shown.
TEST_F(FigureExportTest, SoilRowsPagesWriteTheNamesTheyShow) {
    p.db().exec("UPDATE ZorPochvy SET CalcPrigodn = 1, VY1 = 1, VY2 = 14 WHERE ZorID = ?1", {zarya});
    p.db().exec("UPDATE ZorPochvy SET CalcPrigodn = 2 WHERE ZorID = ?1 AND RegPochvaID = ?2", {zarya, rowA.regPochvaId});
    // A row the run has not valued: its specific value 0, which the page shows as an empty cell.
    p.db().exec("UPDATE ZorPochvy SET SCCost = 0 WHERE ZorID = ?1 AND RegPochvaID <> ?2", {zarya, rowA.regPochvaId});
    const struct {
        const char* action;
        QStringList names;
    } cases[] = {{"aZorPochvyUPKS", {QStringLiteral("Пашня"), QStringLiteral("Сенокос")}},
                 {"aZorSevooborot2", {QStringLiteral("Пшеница озимая"), QStringLiteral("Чистый пар")}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.action);
        showAction(c.action);
        ASSERT_TRUE(frmZorPochvy->isVisible());
        frmZorPochvy->OnAddressChange(QLatin1String(kDistrict));
        frmZorPochvy->ChooseLandUser(QStringLiteral("СПК Заря"));
        window->ApplicationEventsIdle();
        grid::TTavDBGrid* g = frmZorPochvy->DBZorPochvy;
        ASSERT_NE(g, nullptr);
        db::DataSet& rows = *dm->adsZorPochvy;
        ASSERT_EQ(rows.recordCount(), 2);
        chosenFile = p.dir.file(QString::fromUtf8(c.action) + QStringLiteral(".xlsx"));
        exportBy(frmZorPochvy->tbExportExcel);
        ASSERT_TRUE(QFileInfo::exists(chosenFile));
        const ReadSheet sheet = ReadXlsxSheet(chosenFile);
        QStringList written;
        for (int r = 0; r < 2; ++r) {
            rows.setRecNo(r + 1);
            g->SyncRecordIndex();
            // The workbook holds the columns the grid shows, in their order (hidden ones left out).
            for (int col = 0, sheetColumn = -1; col < g->GetColCount(); ++col) {
                if (g->ColWidth(col) <= 0) continue;
                ++sheetColumn;
                const QString shown = g->Column(col)->Field.GetDisplayText();
                const ReadCell* cell = sheet.at(g->GetFixedRows() + r, sheetColumn);
                if (shown.isEmpty()) {
                    EXPECT_TRUE(!cell || cell->text.isEmpty()) << "row " << r << " column " << col << " shows nothing, the workbook "
                                                               << cell->text.toStdString();
                    continue;
                }
                ASSERT_NE(cell, nullptr) << "row " << r << " column " << col << " shows " << shown.toStdString();
                if (cell->number)
                    EXPECT_NEAR(cell->text.toDouble(), QString(shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
                                0.006)
                        << "row " << r << " column " << col;
                else
                    EXPECT_EQ(cell->text, shown) << "row " << r << " column " << col;
                written << cell->text;
            }
        }
        for (const QString& name : c.names) EXPECT_TRUE(written.contains(name)) << name.toStdString();
    }
}

TEST_F(FigureExportTest, SoilRowWindowsWriteTheTableOfTheCurrentRow) {
    TSoilFiguresPage* page = open("aValDoxod", frmValDoxod);
    struct Case {
        TSoilRowWindow* window;
        QToolButton* opener;
        const char* file;
    };
    const Case cases[] = {{BalansGWindow(), page->tbViewBalansG, "баланс.xlsx"},
                          {EcoIndWindow(), page->tbViewEcoInd, "показатели.xlsx"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_TRUE(click(c.opener));
        ASSERT_TRUE(c.window->isVisible());
        c.window->UpdateButtons();
        chosenFile = p.dir.file(QString::fromUtf8(c.file));
        exportBy(c.window->tbExportExcel);
        ASSERT_TRUE(QFileInfo::exists(chosenFile));
        grid::TTavDBGrid* g = c.window->Grid();
        const int rows = g->RowCount() - g->GetFixedRows() - g->Footer.RowCount;
        const int figures = compare(g, chosenFile, 1, rows, [g](int r) { g->RecordIndex = r; });
        EXPECT_GT(figures, 5);
        c.opener->click();
    }
}

// Every cell the windows show, the crop names of their fixed columns and the footer with its
// totals included, is in the workbook: texts as texts, figures as numbers, and a footer total
// the window shows as 0 is a number whose format shows it.
// Each window in both of its modes, over a valued soil row and over one the run did not value
// (its cells the window leaves empty stay empty in the workbook).
TEST_F(FigureExportTest, SoilRowWindowsWriteEveryCellTheyShow) {
    struct Case {
        bool humus;
        const char* file;
        const char* cropCaption;
    };
    const Case windows[] = {{true, "баланс все ячейки.xlsx", "Культура"},
                            {false, "показатели все ячейки.xlsx", "Оценочная культура"}};
    for (const bool valued : {true, false})
    for (const bool checked : {false, true})
    for (const Case& w : windows) {
        SCOPED_TRACE(std::string(w.file) + (valued ? " valued" : " not valued") + (checked ? ", box checked" : ""));
        if (!valued) {
            // As the run leaves a row it could not value.
            QStringList zeros{QStringLiteral("CalcPrigodn = 0"), QStringLiteral("SCCost = NULL")};
            for (int k = 1; k <= 14; ++k) zeros << QStringLiteral("VP%1 = 0").arg(k);
            for (int f = 1; f <= 20; ++f) zeros << QStringLiteral("VY%1 = 0").arg(f);
            p.db().exec(QStringLiteral("UPDATE ZorPochvy SET ") + zeros.join(QStringLiteral(", ")));
        }
        TSoilFiguresPage* page = open("aValDoxod", frmValDoxod);
        const struct {
            TSoilRowWindow* window;
            QToolButton* opener;
            const char* file;
            const char* cropCaption;
        } c{w.humus ? static_cast<TSoilRowWindow*>(BalansGWindow()) : EcoIndWindow(),
            w.humus ? page->tbViewBalansG : page->tbViewEcoInd, w.file, w.cropCaption};
        ASSERT_TRUE(click(c.opener));
        if (c.window->CheckBox()->isChecked() != checked) c.window->CheckBox()->click();
        c.window->UpdateButtons();
        chosenFile = p.dir.file(QString::fromUtf8(c.file));
        exportBy(c.window->tbExportExcel);
        ASSERT_TRUE(QFileInfo::exists(chosenFile));
        const ReadSheet s = ReadXlsxSheet(chosenFile);
        grid::TTavDBGrid* g = c.window->Grid();
        const int top = g->GetFixedRows();
        const int rows = g->RowCount() - top - g->Footer.RowCount;
        int texts = 0;
        for (int r = 0; r < rows; ++r) {
            g->RecordIndex = r;
            for (int col = 0; col < g->GetColCount(); ++col) {
                // What the grid paints: a cell's own text, else its column's.
                const bool ownText = !g->Cell(col, top + r).isEmpty();
                const QString shown = g->ShownText(col, top + r);
                const ReadCell* cell = s.at(top + r, col);
                if (shown.isEmpty()) {
                    EXPECT_TRUE(!cell || cell->text.isEmpty()) << "row " << r << " column " << col << " shows nothing, the workbook "
                                                               << cell->text.toStdString();
                    continue;
                }
                ASSERT_NE(cell, nullptr) << "row " << r << " column " << col << " shows " << shown.toStdString();
                if (ownText) {
                    EXPECT_EQ(cell->text, shown) << "row " << r << " column " << col;
                    ++texts;
                } else {
                    EXPECT_NEAR(cell->text.toDouble(), QString(shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(),
                                0.006)
                        << "row " << r << " column " << col;
                }
            }
        }
        EXPECT_EQ(texts, rows) << "every row names its crop";
        // The crop column's caption heads the names.
        bool captioned = false;
        for (int r = 0; r < top; ++r) captioned = captioned || s.text(r, g->FixedCols - 1) == QString::fromUtf8(c.cropCaption);
        EXPECT_TRUE(captioned);
        for (int f = 0; f < g->Footer.RowCount; ++f)
            for (int col = 0; col < g->GetColCount(); ++col) {
                const auto* fc = g->Footer.FooterCells.at(col, f);
                if (!fc || g->Footer.FooterCells.anchorOf(col, f) != fc) continue;
                const QString shown = fc->Text.trimmed();
                const ReadCell* cell = s.at(top + rows + f, col);
                if (shown.isEmpty()) {
                    EXPECT_TRUE(!cell || cell->text.trimmed().isEmpty()) << "footer " << f << " column " << col << " shows nothing";
                    continue;
                }
                ASSERT_NE(cell, nullptr) << "footer " << f << " column " << col << " shows " << shown.toStdString();
                bool numeric = false;
                const double value = QString(shown).replace(QLatin1Char(','), QLatin1Char('.')).remove(QLatin1Char(' ')).toDouble(&numeric);
                if (!numeric) {
                    EXPECT_EQ(cell->text.trimmed(), shown);
                    continue;
                }
                EXPECT_TRUE(cell->number) << "footer " << f << " shows " << shown.toStdString();
                EXPECT_NEAR(cell->text.toDouble(), value, 0.006);
                if (value == 0)
                    EXPECT_FALSE(s.numberFormatOfStyle.value(cell->style).endsWith(QLatin1String(";#")))
                        << "a zero total shows as 0, format " << s.numberFormatOfStyle.value(cell->style).toStdString();
            }
        c.opener->click();
    }
}

// Every workbook of a series read back on its own, against the page or window brought to the
// land user or soil row of that workbook afterwards.
TEST_F(FigureExportTest, EveryWorkbookOfASeriesHoldsTheFiguresOfItsOwnTable) {
    const QStringList landUsers = {QStringLiteral("СПК Заря"), QStringLiteral("СПК Рассвет")};
    struct PageCase {
        const char* action;
        TSoilFiguresPage* page;
    };
    for (const PageCase& c : {PageCase{"aYields", frmYields}, PageCase{"aValDoxod", frmValDoxod},
                              PageCase{"aZatrVU", frmZatrVU}}) {
        SCOPED_TRACE(c.action);
        TSoilFiguresPage* page = open(c.action, c.page);
        chosenFile = p.dir.file(QStringLiteral("серия %1.xlsx").arg(QString::fromUtf8(c.action)));
        const std::vector<Written> written = exportSeries(page->tbExportExcel, 1);  // the district from Заря on
        ASSERT_EQ(written.size(), 2u);
        for (int i = 0; i < 2; ++i) {
            SCOPED_TRACE(written[i].file.toStdString());
            EXPECT_EQ(written[i].landUser, landUsers[i]);
            ASSERT_TRUE(QFileInfo::exists(written[i].file));
            page->ChooseLandUser(written[i].landUser);
            window->ApplicationEventsIdle();
            grid::TTavDBGrid* g = page->Grid();
            const int records = dm->adsCalcPochvy->recordCount();
            const int figures = compare(g, written[i].file, TSoilFiguresPage::kFirstCropColumn, records, [g](int r) {
                dm->adsCalcPochvy->setRecNo(r + 1);
                g->SyncRecordIndex();
            });
            EXPECT_GT(figures, 5);
            EXPECT_EQ(ReadXlsxSheet(written[i].file).lastRow(), g->GetFixedRows() + records - 1);
        }
    }

    TSoilFiguresPage* page = open("aValDoxod", frmValDoxod);
    struct WindowCase {
        TSoilRowWindow* window;
        QToolButton* opener;
    };
    for (const WindowCase& c : {WindowCase{BalansGWindow(), page->tbViewBalansG}, WindowCase{EcoIndWindow(), page->tbViewEcoInd}}) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        page->ChooseLandUser(landUsers[0]);
        window->ApplicationEventsIdle();
        ASSERT_TRUE(click(c.opener));
        c.window->UpdateButtons();
        chosenFile = p.dir.file(QStringLiteral("серия %1.xlsx").arg(c.window->objectName()));
        const std::vector<Written> written = exportSeries(c.window->tbExportExcel, 2);  // the district
        ASSERT_EQ(written.size(), 3u);
        const QStringList soils = {QStringLiteral("П-1"), QStringLiteral("П-3"), QStringLiteral("П-2")};
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(written[i].file.toStdString());
            EXPECT_EQ(written[i].soil, soils[i]);
            ASSERT_TRUE(QFileInfo::exists(written[i].file));
            page->ChooseLandUser(written[i].landUser);
            window->ApplicationEventsIdle();
            c.window->UpdateButtons();
            click(c.window->tbHome);
            while (c.window->DBEdit1->text() != written[i].soil && click(c.window->tbNext)) {
            }
            ASSERT_EQ(c.window->DBEdit1->text(), written[i].soil);
            grid::TTavDBGrid* g = c.window->Grid();
            const int rows = g->RowCount() - g->GetFixedRows() - g->Footer.RowCount;
            EXPECT_GT(compare(g, written[i].file, 1, rows, [g](int r) { g->RecordIndex = r; }), 5);
        }
        c.opener->click();
    }
}

}  // namespace

// A soil row of a sub-zone without agro potential yields nothing: by the rotation it has no rent,
// and the economics window leaves the rent's cell empty, as every figure it has not, on screen and
// in its workbook (a 0 there read as a rent computed to nothing).
TEST_F(FigureExportTest, ARowWithoutFiguresHasNoRentOnScreenOrInTheWorkbook) {
    p.db().exec(QStringLiteral("UPDATE AgroZones SET AP = 0"));
    TSoilFiguresPage* page = open("aValDoxod", frmValDoxod);
    TSoilRowWindow* window = EcoIndWindow();
    ASSERT_TRUE(click(page->tbViewEcoInd));
    if (!window->CheckBox()->isChecked()) window->CheckBox()->click();
    window->UpdateButtons();
    grid::TTavDBGrid* g = window->Grid();
    const int rentColumn = g->GetColCount() - 1;
    EXPECT_EQ(g->Footer.cell(rentColumn, 0)->Text.trimmed(), QString());
    chosenFile = p.dir.file(QStringLiteral("без ренты.xlsx"));
    exportBy(window->tbExportExcel);
    ASSERT_TRUE(QFileInfo::exists(chosenFile));
    const ReadSheet s = ReadXlsxSheet(chosenFile);
    const int footerRow = g->RowCount() - g->Footer.RowCount;
    const ReadCell* rent = s.at(footerRow, rentColumn);
    EXPECT_TRUE(!rent || rent->text.trimmed().isEmpty()) << rent->text.toStdString();
    page->tbViewEcoInd->click();
}
