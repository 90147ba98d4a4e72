// The figure pages and windows exported as a user exports them, through the save dialog into
// real workbooks over a project file, read back: every figure on screen is in the workbook, as a
// number, in the cell of its row and column.
#include "AgroPagesFixture.h"
#include "SheetReadBack.h"
#include "agro/forms/CalcPochvyFigures.h"
#include "agro/forms/formBalansG.h"
#include "agro/forms/formEcoInd.h"
#include "agro/forms/formValDoxod.h"
#include "agro/forms/formYields.h"
#include "agro/forms/formZatrVU.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/pages/PageExchangeHooks.h"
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
                const QString shown = g->Column(c)->Field.GetDisplayText();
                const ReadCell* cell = s.at(top + r, c);
                if (shown.isEmpty()) continue;
                EXPECT_NE(cell, nullptr) << "row " << r << " column " << c << " shows " << shown.toStdString();
                if (!cell) continue;
                if (c < firstNumberColumn) {
                    EXPECT_EQ(cell->text, shown) << "row " << r << " column " << c;
                    continue;
                }
                EXPECT_TRUE(cell->number) << "row " << r << " column " << c;
                const double written = cell->text.toDouble();
                EXPECT_EQ(g->Column(c)->Field.GetDisplayText(), shown);
                EXPECT_NEAR(written, QString(shown).replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), 0.006)
                    << "row " << r << " column " << c;
                ++figures;
            }
        }
        return figures;
    }

    // Clicks an export button; the question "Выгрузить в Excel", when it comes, is answered with
    // its first choice (the table on screen) and "OK".
    void exportBy(QToolButton* button) {
        QTimer::singleShot(0, [] {
            auto* question = dynamic_cast<excel::TWhatToExcelDialog*>(QApplication::activeModalWidget());
            if (!question) return;
            question->findChild<excel::TRadioGroup*>()->SetItemIndex(0);
            question->findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        });
        EXPECT_TRUE(click(button));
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

}  // namespace
