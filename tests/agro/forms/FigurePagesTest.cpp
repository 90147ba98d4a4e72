// The gross-income and cultivation-cost pages with the humus-balance and economics windows,
// driven as a user over a project file: the figures on screen against the engine computed here,
// the list the pages share, sorting, stepping through the rows, the refusal while a table of the
// method is empty, the export of a window, and the user role.
#include "AgroPagesFixture.h"
#include "agro/calc/AgroReader.h"
#include "agro/calc/EconomicIndicators.h"
#include "agro/calc/HumusBalance.h"
#include "agro/forms/CalcPochvyFigures.h"
#include "agro/forms/formBalansG.h"
#include "agro/forms/formEcoInd.h"
#include "agro/forms/formKoefData.h"
#include "agro/forms/formValDoxod.h"
#include "agro/forms/formYields.h"
#include "agro/forms/formZatrVU.h"
#include "core/ProjectVars.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "grid/TavDBGrid.h"
#include "platform/DisplayFormat.h"
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>
#include <functional>

using namespace velm;

namespace {

const QString kFigureFormat = QStringLiteral("0.00;-0.00;#");

class FigurePagesTest : public AgroPagesFixture {
protected:
    void SetUp() override {
        AgroPagesFixture::SetUp();
        // A second row of the first land user, in another sub-zone with another humus horizon,
        // so that stepping and sorting meet rows whose figures differ.
        rowC = p.addRow(zarya, QStringLiteral("П-3"), 1, 2, 40);
        p.markRows();
    }
    void TearDown() override {
        BalansGWindow()->hide();
        EcoIndWindow()->hide();
        CalcPochvyFigures().Clear();
        AgroPagesFixture::TearDown();
    }

    // The engine's figures of a land user's rows, in the order of the soil code.
    struct Expected {
        agro::AgroReference ref;
        std::vector<agro::SoilRow> rows;
        agro::YieldResults results;
        int indexOf(const QString& code) const {
            for (std::size_t i = 0; i < rows.size(); ++i)
                if (rows[i].code == code) return int(i);
            return -1;
        }
    };
    Expected expected(qint64 zor) {
        Expected e;
        e.ref = agro::ReadAgroReference(p.db());
        e.rows = agro::ReadSoilRows(p.db(), zor, QString());
        agro::YieldCalculator calculator(e.ref);
        e.results = calculator.calcYields(e.rows);
        return e;
    }

    // Opens a page through the ribbon and chooses the district and a land user in its boxes.
    TSoilFiguresPage* open(const char* action, const QString& landUser) {
        showAction(action);
        const std::string name = action;
        TSoilFiguresPage* page = name == "aValDoxod" ? static_cast<TSoilFiguresPage*>(frmValDoxod)
                                 : name == "aYields" ? static_cast<TSoilFiguresPage*>(frmYields)
                                                     : static_cast<TSoilFiguresPage*>(frmZatrVU);
        EXPECT_TRUE(page->isVisible());
        page->AddressChanged(QLatin1String(kDistrict));
        if (!landUser.isEmpty()) {
            const int i = page->cbZors->findText(landUser);
            EXPECT_GE(i, 0);
            page->cbZors->setCurrentIndex(i);
            emit page->cbZors->activated(i);  // as choosing in the box does
        }
        return page;
    }
    // The text a data row of a page's grid shows in a column.
    static QString cell(grid::TTavDBGrid* g, int col, int recNo) {
        dm->adsCalcPochvy->setRecNo(recNo);
        g->SyncRecordIndex();
        return g->Column(col)->Field.GetDisplayText();
    }
    // The text of a row of a window's grid (it lists crops, not records).
    static QString windowCell(grid::TTavDBGrid* g, int col, int row) {
        g->RecordIndex = row;
        return g->Column(col)->Field.GetDisplayText();
    }
    static QString currentCode() { return dm->adsCalcPochvy->field(QStringLiteral("Code")).value().toString(); }

    agro::SoilRow rowC;
};

TEST_F(FigurePagesTest, PagesShowTheEngineFiguresOfTheChosenLandUser) {
    struct Case {
        const char* action;
        bool income;
        int columns;  // crop columns
    };
    const Case cases[] = {{"aValDoxod", true, 15}, {"aZatrVU", false, 16}};
    const Expected e = expected(zarya);
    ASSERT_EQ(e.rows.size(), 2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.action);
        TSoilFiguresPage* page = open(c.action, QStringLiteral("СПК Заря"));
        grid::TTavDBGrid* g = page->Grid();
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 2);
        EXPECT_EQ(g->GetColCount(), TSoilFiguresPage::kFirstCropColumn + c.columns);
        EXPECT_EQ(page->CropColumn(agro::crop::BareFallow) >= 0, !c.income) << "bare fallow has costs, no income";
        int shown = 0;
        for (int recNo = 1; recNo <= 2; ++recNo) {
            const int i = e.indexOf(cell(g, 1, recNo));
            ASSERT_GE(i, 0);
            const agro::CropValues& v = c.income ? e.results.income[std::size_t(i)] : e.results.expense[std::size_t(i)];
            for (int k = 1; k <= agro::crop::kCount; ++k) {
                const int col = page->CropColumn(k);
                if (col < 0) continue;
                EXPECT_EQ(g->Column(col)->Field.GetCaption(), agro::CropName(k));
                EXPECT_EQ(cell(g, col, recNo), FormatFloat(kFigureFormat, v[std::size_t(k)])) << "crop " << k;
                shown += v[std::size_t(k)] != 0;
            }
        }
        EXPECT_GT(shown, 10) << "the rows have figures to show";
    }
}

TEST_F(FigurePagesTest, ChoosingOnOnePageListsTheRowsOnTheOtherAndNoChoiceListsTheDistrict) {
    open("aValDoxod", QStringLiteral("СПК Рассвет"));
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 1);
    // The cost page shows the same row, and its picker names the land user of that row.
    showAction("aZatrVU");
    EXPECT_EQ(frmZatrVU->cbZors->currentText(), QStringLiteral("СПК Рассвет"));
    const Expected e = expected(rassvet);
    const int col = frmZatrVU->CropColumn(agro::crop::WinterWheat);
    EXPECT_EQ(cell(frmZatrVU->Grid(), 1, 1), QStringLiteral("П-2"));
    EXPECT_EQ(cell(frmZatrVU->Grid(), col, 1), FormatFloat(kFigureFormat, e.results.expense[0][agro::crop::WinterWheat]));

    frmZatrVU->AddressChanged(QLatin1String(kDistrict));
    EXPECT_EQ(frmZatrVU->cbZors->currentIndex(), -1);
    EXPECT_EQ(dm->adsCalcPochvy->recordCount(), 3) << "no land user chosen: every row of the district";
}

// A page never shows rows its picker does not name: a page shown after another listed a land
// user's rows names that land user (and its address); without a land user chosen the workbook is
// named for all of them; an export with nothing to write says so.
TEST_F(FigurePagesTest, APageNamesTheRowsItShowsAndAnExportOfNothingSaysSo) {
    struct Case {
        const char* first;
        const char* then;
    };
    for (const Case& c : {Case{"aValDoxod", "aZatrVU"}, Case{"aZatrVU", "aValDoxod"}}) {
        SCOPED_TRACE(c.then);
        TSoilFiguresPage* other = open(c.then, {});
        other->AddressChanged(QLatin1String(kSecondDistrict));  // the picker elsewhere
        open(c.first, QStringLiteral("СПК Заря"));
        showAction(c.then);
        ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 2);
        EXPECT_EQ(other->frmKLADR->GetCode(), QLatin1String(kDistrict));
        EXPECT_EQ(other->cbZors->currentText(), QStringLiteral("СПК Заря"));
    }
    std::vector<ExcelExportRequest> requests;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        requests.push_back(r);
        return true;
    });
    TSoilFiguresPage* page = frmValDoxod;
    page->AddressChanged(QLatin1String(kDistrict));
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 3);
    page->tbExportExcelClick();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_TRUE(requests[0].title.endsWith(QStringLiteral(" - Все)"))) << requests[0].title.toStdString();

    agrotest::InsertZor(p.db(), QStringLiteral("СПК Пустой"), QLatin1String(kDistrict));  // no soil rows
    page->AddressChanged(QLatin1String(kDistrict));
    page->ChooseLandUser(QStringLiteral("СПК Пустой"));
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 0);
    shown.clear();
    page->tbExportExcelClick();
    SetExportGridToExcelHook(previous);
    EXPECT_EQ(requests.size(), 1u) << "nothing to write";
    EXPECT_EQ(shown, QStringList{QStringLiteral("Выгрузка не выполнена: нет строк для выгрузки.")});
}

// As they open, before any scrolling, the humus and economics windows show their footer: a
// table wider than the screen gets its sideways scroll bar below the last row, not over it.
TEST_F(FigurePagesTest, TheWindowsShowTheirFooterAsTheyOpen) {
    TSoilFiguresPage* page = open("aValDoxod", QStringLiteral("СПК Заря"));
    for (TSoilRowWindow* w : {static_cast<TSoilRowWindow*>(BalansGWindow()), static_cast<TSoilRowWindow*>(EcoIndWindow())}) {
        SCOPED_TRACE(w->objectName().toStdString());
        QToolButton* opener = w == BalansGWindow() ? page->tbViewBalansG : page->tbViewEcoInd;
        ASSERT_TRUE(click(opener));
        QCoreApplication::processEvents();
        grid::TTavDBGrid* g = w->Grid();
        const QRect footer = g->CellRect(1, g->RowCount() - 1);
        const int room = w->screen()->availableGeometry().height() - (w->frameGeometry().height() - w->height());
        EXPECT_TRUE((footer.isValid() && g->viewport()->rect().contains(footer)) || w->height() >= room)
            << "footer row at " << footer.y() << "+" << footer.height() << " in a view " << g->viewport()->height()
            << " high; window " << w->height() << " of " << room;
        // Made smaller, both bars show; given its size back, each bar goes again where the table
        // fits that way (a bar the smaller size needed held the other one up before).
        const QSize opened = w->size();
        const bool hadSideways = g->horizontalScrollBar()->isVisibleTo(g), hadUpDown = g->verticalScrollBar()->isVisibleTo(g);
        w->resize(opened / 2);
        QCoreApplication::processEvents();
        EXPECT_TRUE(g->horizontalScrollBar()->isVisibleTo(g) && g->verticalScrollBar()->isVisibleTo(g));
        w->resize(opened);
        QCoreApplication::processEvents();
        EXPECT_EQ(g->horizontalScrollBar()->isVisibleTo(g), hadSideways);
        EXPECT_EQ(g->verticalScrollBar()->isVisibleTo(g), hadUpDown);
        const QRect again = g->CellRect(1, g->RowCount() - 1);
        EXPECT_TRUE((again.isValid() && g->viewport()->rect().contains(again)) || w->height() >= room);
        opener->click();
    }
}

// The humus and economics windows open as large as their whole table, footer included, where
// the screen allows, and the grid reaches its last row and column by scrolling where it does not.
TEST_F(FigurePagesTest, TheWindowsShowTheirWholeTableOrScrollToIt) {
    TSoilFiguresPage* page = open("aValDoxod", QStringLiteral("СПК Заря"));
    for (TSoilRowWindow* w : {static_cast<TSoilRowWindow*>(BalansGWindow()), static_cast<TSoilRowWindow*>(EcoIndWindow())}) {
        SCOPED_TRACE(w->objectName().toStdString());
        QToolButton* opener = w == BalansGWindow() ? page->tbViewBalansG : page->tbViewEcoInd;
        ASSERT_TRUE(click(opener));
        grid::TTavDBGrid* g = w->Grid();
        int width = 2 * g->frameWidth(), height = 2 * g->frameWidth();
        for (int c = 0; c < g->GetColCount(); ++c) width += g->ColWidth(c) + g->GridLineWidth;
        for (int r = 0; r < g->RowCount(); ++r) height += g->RowHeight(r) + g->GridLineWidth;
        const QSize room = w->screen()->availableGeometry().size();
        // The grid takes the whole table, or all the room the screen gives the window.
        EXPECT_TRUE(g->width() >= width || w->width() >= room.width() - (w->frameGeometry().width() - w->width()))
            << g->width() << " of " << width;
        EXPECT_TRUE(g->height() >= height || w->height() >= room.height() - (w->frameGeometry().height() - w->height()))
            << g->height() << " of " << height;
        // Scrolled to its end, the grid shows its last row (the footer) and its last column whole.
        g->WMVScroll(grid::SB_BOTTOM, 0);
        if (g->horizontalScrollBar()->isVisibleTo(g)) g->horizontalScrollBar()->setValue(g->horizontalScrollBar()->maximum());
        const QRect last = g->CellRect(g->GetColCount() - 1, g->RowCount() - 1);
        EXPECT_TRUE(last.isValid() && g->viewport()->rect().contains(last))
            << "last cell " << last.x() << "," << last.y() << " " << last.width() << "x" << last.height();
        opener->click();
    }
}

TEST_F(FigurePagesTest, AHeaderClickSortsTheRowsAndTheFiguresFollowThem) {
    TSoilFiguresPage* page = open("aValDoxod", QStringLiteral("СПК Заря"));
    grid::TTavDBGrid* g = page->Grid();
    const Expected e = expected(zarya);
    const int col = page->CropColumn(agro::crop::Potato);
    ASSERT_EQ(cell(g, 1, 1), QStringLiteral("П-1"));
    for (int click = 0; click < 2; ++click) g->FixedCellClick(1, 1);  // ascending, then descending
    QApplication::processEvents();
    ASSERT_EQ(cell(g, 1, 1), QStringLiteral("П-3")) << "sorted by the code, descending";
    for (int recNo = 1; recNo <= 2; ++recNo) {
        const int i = e.indexOf(cell(g, 1, recNo));
        EXPECT_EQ(cell(g, col, recNo), FormatFloat(kFigureFormat, e.results.income[std::size_t(i)][agro::crop::Potato]));
    }
}

TEST_F(FigurePagesTest, AnEmptyMethodTableRefusesByNameShowsNoFiguresAndWritesNothing) {
    for (const char* table : {"KoefK1", "T5_7", "Uravnenia", "MSostav"}) {
        SCOPED_TRACE(table);
        p.db().exec(QStringLiteral("DROP TABLE IF EXISTS saved; CREATE TABLE saved AS SELECT * FROM %1; DELETE FROM %1")
                        .arg(QLatin1String(table)));
        shown.clear();
        TSoilFiguresPage* page = open("aZatrVU", QStringLiteral("СПК Заря"));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().contains(QStringLiteral("Не заполнена таблица коэффициентов методики %1").arg(table)))
            << shown.last().toStdString();
        EXPECT_EQ(dm->adsCalcPochvy->recordCount(), 2) << "the rows stay listed";
        for (int k = 1; k <= agro::crop::kCount; ++k)
            EXPECT_EQ(cell(page->Grid(), page->CropColumn(k), 1), QString()) << "crop " << k;
        ASSERT_TRUE(click(page->tbViewEcoInd));
        EXPECT_EQ(EcoIndWindow()->DBEdit1->text(), QString()) << "no row to show figures of";
        EXPECT_EQ(EcoIndWindow()->FooterText(), QString());
        ASSERT_TRUE(click(page->tbViewEcoInd));
        EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE SCCost IS NOT -7 OR VP1 IS NOT 7")), 0)
            << "nothing written";
        p.db().exec(QStringLiteral("INSERT INTO %1 SELECT * FROM saved").arg(QLatin1String(table)));
    }
}

TEST_F(FigurePagesTest, AYieldThatNoBandHoldsRefusesTheBalanceInsteadOfZeros) {
    // Winter wheat keeps its bands, but none reaches its yield.
    p.db().exec(QStringLiteral("UPDATE Uravnenia SET Ymin = 0, Ymax = 1 WHERE VegetableID = 1"));
    TSoilFiguresPage* page = open("aValDoxod", QStringLiteral("СПК Заря"));
    ASSERT_NE(cell(page->Grid(), page->CropColumn(agro::crop::WinterWheat), 1), QString()) << "the yields stand";
    const QString refusal = QStringLiteral("Не заполнена таблица коэффициентов методики Uravnenia (нет уравнений культуры № 1");
    struct Case {
        QToolButton* button;
        TSoilRowWindow* window;
        int column;  // a figure of winter wheat in the window's table
    };
    const Case cases[] = {{page->tbViewBalansG, BalansGWindow(), 33}, {page->tbViewEcoInd, EcoIndWindow(), 8}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.window->objectName().toStdString());
        shown.clear();
        ASSERT_TRUE(click(c.button));
        ASSERT_FALSE(shown.isEmpty());
        EXPECT_TRUE(shown.last().startsWith(refusal)) << shown.last().toStdString();
        EXPECT_EQ(windowCell(c.window->Grid(), c.column, 0), QString()) << "no figure from a missing equation";
        ASSERT_TRUE(click(c.button));
    }
    EXPECT_EQ(BalansGWindow()->Grid()->Footer.cell(33, 4)->Text, QStringLiteral("0"));
    EXPECT_EQ(EcoIndWindow()->FooterText(), QString());
}

TEST_F(FigurePagesTest, HumusWindowStepsThroughTheRowsWithTheEngineBalance) {
    TSoilFiguresPage* page = open("aValDoxod", QStringLiteral("СПК Заря"));
    const Expected e = expected(zarya);
    ASSERT_TRUE(click(page->tbViewBalansG));
    TfrmBalansG* w = BalansGWindow();
    ASSERT_TRUE(w->isVisible());
    EXPECT_EQ(w->windowTitle(), QStringLiteral("Затраты на поддержание плодородия почвы"));
    showAction("aZatrVU");
    EXPECT_TRUE(frmZatrVU->tbViewBalansG->isChecked()) << "the other page's button shows the open window";

    auto check = [&](bool reference) {
        const QString code = w->DBEdit1->text();
        const int i = e.indexOf(code);
        ASSERT_GE(i, 0) << code.toStdString();
        EXPECT_EQ(code, currentCode());
        const agro::HumusBalance hb = agro::CalcHumusBalance(e.rows[std::size_t(i)], e.results.yields[std::size_t(i)],
                                                             e.ref, reference);
        ASSERT_TRUE(hb.ok) << hb.error.toStdString();
        grid::TTavDBGrid* g = w->Grid();
        for (int k = 1; k <= TfrmBalansG::kCropRows; ++k) {
            EXPECT_EQ(g->Cell(0, 2 + k), agro::CropName(k));
            // Share, yield, humus lost, the crop's balance and its weighted balance.
            for (int c : {1, 2, 29, 32, 33})
                EXPECT_EQ(windowCell(g, c, k - 1), FormatFloat(g->Column(c)->Field.GetDisplayFormat(), hb.records[std::size_t(k - 1)][std::size_t(c - 1)]))
                    << "crop " << k << " column " << c;
        }
        const int footer = g->RowCount() - TfrmBalansG::kFooterRows;
        EXPECT_EQ(g->Footer.cell(33, 0)->Text, FormatFloat(QStringLiteral("0.###;-0.###; 0"), hb.total));
        EXPECT_EQ(g->Footer.cell(33, 4)->Text, FormatFloat(QStringLiteral("0.##;-0.##; 0"), hb.fertilityCost));
        EXPECT_GT(footer, 0);
    };
    dm->adsCalcPochvy->first();
    w->Recalc();
    check(true);
    EXPECT_FALSE(w->tbHome->isEnabled());
    EXPECT_TRUE(w->tbNext->isEnabled());
    ASSERT_TRUE(click(w->tbNext));
    EXPECT_EQ(w->DBEdit1->text(), QStringLiteral("П-3"));
    check(true);
    EXPECT_FALSE(w->tbEnd->isEnabled()) << "the last row";
    w->cbAgroZoneCrops->click();  // the row's own rotation
    check(false);
    ASSERT_TRUE(click(w->tbHome));
    EXPECT_EQ(w->DBEdit1->text(), QStringLiteral("П-1"));
    check(false);
    // Moving in the list moves the window along.
    dm->adsCalcPochvy->last();
    EXPECT_EQ(w->DBEdit1->text(), QStringLiteral("П-3"));

    ASSERT_TRUE(click(frmZatrVU->tbViewBalansG));
    EXPECT_FALSE(w->isVisible());
    EXPECT_FALSE(frmValDoxod->tbViewBalansG->isChecked());
}

TEST_F(FigurePagesTest, EconomicsWindowShowsTheEngineIndicatorsInBothModes) {
    // The rows valued first, so that their own rotations hold several crops.
    ASSERT_EQ(agro::CalcSpecificCost({zarya, QString()}).status, agro::SpecificValueOutcome::Done);
    TSoilFiguresPage* page = open("aZatrVU", QStringLiteral("СПК Заря"));
    const Expected e = expected(zarya);
    const double pp = GetProjectVar(QStringLiteral("PP"), true).toDouble();
    const int decimals = GetProjectVar(QStringLiteral("LenSCCost")).toInt();
    ASSERT_TRUE(click(page->tbViewEcoInd));
    TfrmEcoInd* w = EcoIndWindow();
    ASSERT_TRUE(w->isVisible());
    int total = 0;  // figures shown, so that a window of empty rows cannot pass
    for (bool byRotation : {true, false}) {
        SCOPED_TRACE(byRotation);
        if (w->cbCrop->isChecked() != byRotation) w->cbCrop->click();
        for (QToolButton* step : {w->tbHome, w->tbNext}) {
            if (step == w->tbHome && !step->isEnabled()) {
                EXPECT_EQ(dm->adsCalcPochvy->recNo(), 1) << "only the first row has no way home";
            } else {
                ASSERT_TRUE(click(step));
            }
            const int i = e.indexOf(w->DBEdit1->text());
            ASSERT_GE(i, 0);
            const agro::EcoIndicators eco =
                agro::CalcEcoIndicators(e.rows[std::size_t(i)], e.results.yields[std::size_t(i)],
                                        e.results.income[std::size_t(i)], e.ref, pp, decimals, byRotation);
            ASSERT_TRUE(eco.ok);
            int filled = 0;
            for (int k = 1; k <= agro::crop::kCount; ++k) {
                EXPECT_EQ(w->Grid()->Cell(1, 1 + k), agro::CropName(k));
                for (int col = 0; col < agro::EcoColumnCount; ++col) {
                    const double v = eco.rows[std::size_t(k)][std::size_t(col)];
                    EXPECT_EQ(windowCell(w->Grid(), 2 + col, k - 1), FormatFloat(kFigureFormat, v))
                        << "crop " << k << " column " << col;
                    filled += v != 0;
                }
            }
            EXPECT_GT(filled, 0);
            total += filled;
            EXPECT_EQ(w->FooterText(), eco.footerText);
            EXPECT_EQ(w->FooterText().isEmpty(), !byRotation) << "the rent of the row only over the rotation";
            shown.clear();
            ASSERT_TRUE(click(w->tbShowUPZR));
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown.last(), agro::CalcRentSummary(eco, pp).text);
        }
    }
    EXPECT_GT(total, 80);
}

TEST_F(FigurePagesTest, AWindowExportsTheTableOfTheCurrentRowUnderItsName) {
    std::vector<ExcelExportRequest> requests;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        requests.push_back(r);
        return true;
    });
    TSoilFiguresPage* page = open("aValDoxod", QStringLiteral("СПК Заря"));
    ASSERT_TRUE(click(page->tbViewEcoInd));
    ASSERT_TRUE(click(EcoIndWindow()->tbNext));
    ASSERT_TRUE(click(EcoIndWindow()->tbExportExcel));
    ASSERT_TRUE(click(page->tbViewBalansG));
    ASSERT_TRUE(click(BalansGWindow()->tbExportExcel));
    ASSERT_TRUE(click(page->tbExportExcel));
    SetExportGridToExcelHook(previous);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(requests[0].title.startsWith(QStringLiteral("Экономические показатели (")));
    EXPECT_TRUE(requests[0].title.endsWith(QStringLiteral(" - СПК Заря - Почва - П-3)"))) << requests[0].title.toStdString();
    EXPECT_EQ(requests[0].grid, EcoIndWindow()->Grid());
    EXPECT_TRUE(requests[1].title.startsWith(QStringLiteral("Баланс гумуса (")));
    EXPECT_EQ(requests[1].grid, BalansGWindow()->Grid());
    EXPECT_EQ(requests[1].sheet.repeatRows, QStringLiteral("$1:$3"));
    // The page exports its table of the land user, under the page's title.
    EXPECT_TRUE(requests[2].title.startsWith(QStringLiteral("1 ВР - Удельный валовой доход (")));
    EXPECT_TRUE(requests[2].title.endsWith(QStringLiteral(" - СПК Заря)"))) << requests[2].title.toStdString();
    EXPECT_EQ(requests[2].grid, page->Grid());
    EXPECT_EQ(requests[2].sheet.freezeColumn, 3) << "the code and description stay in view";
}

// The windows beside the figure pages show the page's current row wherever it moves: after a
// click on another row of the page, a key in the page's grid or a move of the list made
// elsewhere, the window names the row on screen, shows that row's figures and exports them
// under its name.
TEST_F(FigurePagesTest, TheWindowsFollowThePagesRowAndExportTheRowOnScreen) {
    struct Window {
        const char* name;
        TSoilRowWindow* window;
        QToolButton* TSoilFiguresPage::*opener;
    };
    const Window windows[] = {{"humus", BalansGWindow(), &TSoilFiguresPage::tbViewBalansG},
                              {"economics", EcoIndWindow(), &TSoilFiguresPage::tbViewEcoInd}};
    struct Move {
        const char* name;
        std::function<void(TSoilFiguresPage*)> toSecondRow;
    };
    const Move moves[] = {
        {"a click on the row", [](TSoilFiguresPage* page) {
             grid::TTavDBGrid* g = page->Grid();
             QTest::mouseClick(g->viewport(), Qt::LeftButton, Qt::NoModifier, g->CellRect(1, g->GetFixedRows() + 1).center());
         }},
        {"the Down key", [](TSoilFiguresPage* page) {
             grid::TTavDBGrid* g = page->Grid();
             g->setFocus();
             QTest::keyClick(g, Qt::Key_Down);
         }},
        {"the list moved elsewhere", [](TSoilFiguresPage*) { dm->adsCalcPochvy->last(); }},
    };
    // Every text of the window's table and footer.
    auto table = [](TSoilRowWindow* w) {
        grid::TTavDBGrid* g = w->Grid();
        QStringList texts;
        const int rows = g->RowCount() - g->GetFixedRows() - g->Footer.RowCount;
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < g->GetColCount(); ++c) texts << windowCell(g, c, r);
        for (int r = 0; r < g->Footer.RowCount; ++r)
            for (int c = 0; c < g->GetColCount(); ++c)
                if (const auto* cell = g->Footer.cell(c, r)) texts << cell->Text;
        return texts;
    };
    std::vector<ExcelExportRequest> requests;
    QStringList exported;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        requests.push_back(r);
        for (const Window& w : windows)
            if (r.grid == w.window->Grid()) exported = table(w.window);
        return true;
    });
    for (const char* action : {"aYields", "aValDoxod", "aZatrVU"}) {
        TSoilFiguresPage* page = open(action, QStringLiteral("СПК Заря"));
        ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 2);
        for (const Window& w : windows)
            for (const Move& m : moves) {
                SCOPED_TRACE(std::string(action) + ", " + w.name + ", " + m.name);
                dm->adsCalcPochvy->first();
                if (!w.window->isVisible()) ASSERT_TRUE(click(page->*w.opener));
                w.window->Recalc();
                ASSERT_EQ(w.window->DBEdit1->text(), QStringLiteral("П-1"));
                const QStringList first = table(w.window);

                m.toSecondRow(page);
                ASSERT_EQ(currentCode(), QStringLiteral("П-3")) << "the page's row moved";
                EXPECT_EQ(w.window->DBEdit1->text(), QStringLiteral("П-3"));
                const QStringList shown = table(w.window);
                requests.clear();
                exported.clear();
                ASSERT_TRUE(click(w.window->tbExportExcel));
                ASSERT_EQ(requests.size(), 1u);
                EXPECT_TRUE(requests[0].title.endsWith(QStringLiteral(" - Почва - П-3)"))) << requests[0].title.toStdString();
                // The figures of the row on screen, as the window computes them for it.
                w.window->Recalc();
                const QStringList own = table(w.window);
                EXPECT_NE(own, first) << "the two rows' figures differ";
                EXPECT_EQ(shown, own);
                EXPECT_EQ(exported, own);
            }
        for (const Window& w : windows) w.window->hide();
    }
    SetExportGridToExcelHook(previous);
}

// Opening another project closes the windows over the rows of the first: nothing of them is
// computed over the new project's tables before its login, and the list, opened again, shows
// none of the new project's rows under a land user of the first.
TEST_F(FigurePagesTest, TheWindowsCloseWithTheirProjectAndTheNextListsNothingOfIt) {
    TSoilFiguresPage* page = open("aYields", QStringLiteral("СПК Заря"));
    ASSERT_TRUE(click(page->tbViewBalansG));
    ASSERT_TRUE(click(page->tbViewEcoInd));
    ASSERT_TRUE(click(frmYields->tbCalcData));
    QWidget* const shownWindows[] = {BalansGWindow(), EcoIndWindow(), frmKoefData};
    for (QWidget* w : shownWindows) ASSERT_TRUE(w && w->isVisible());
    // The second project: a copy of the first, its soil rows of the same land user numbers.
    const QString second = p.dir.file(QStringLiteral("second.velm"));
    p.db().exec(QStringLiteral("VACUUM INTO ?1"), {second});
    shown.clear();
    CurrentDBName = QStringLiteral("second.velm");
    ASSERT_TRUE(dm->OpenDatabase());
    QCoreApplication::processEvents();
    for (QWidget* w : shownWindows) EXPECT_FALSE(w->isVisible()) << w->objectName().toStdString();
    EXPECT_EQ(shown, QStringList()) << "nothing is said before the login";
    EXPECT_EQ(CalcPochvyFigures().Figures().rowCount(), 0);
    EXPECT_EQ(CalcPochvyFigures().LoadedLandUser(), 0);
    db::DataSet* list = dm->adsCalcPochvy;
    list->open();
    EXPECT_EQ(list->recordCount(), 0) << "the new project's rows under the first one's land user";
    list->close();
}

TEST_F(FigurePagesTest, AListFilledElsewhereGetsTheFiguresOfItsOwnRows) {
    TSoilFiguresPage* page = open("aValDoxod", QStringLiteral("СПК Заря"));
    ASSERT_EQ(dm->adsCalcPochvy->recordCount(), 2);
    // The list re-read elsewhere with as many rows, but others: П-3 and П-2 instead of П-1 and П-3.
    db::DataSet* ds = dm->adsCalcPochvy;
    ds->close();
    ds->setSql(QStringLiteral("SELECT ZorPochvy.*, RegPochvy.* FROM ZorPochvy LEFT JOIN RegPochvy ON "
                              "ZorPochvy.RegPochvaID = RegPochvy.ID ORDER BY RegPochvy.Code DESC LIMIT 2"));
    ds->open();
    ASSERT_EQ(ds->recordCount(), 2);
    EXPECT_FALSE(CalcPochvyFigures().Aligned()) << "the figures of П-1 must not be taken for П-3";
    // A window shown over that list computes the figures of its rows, and the pages show them.
    ASSERT_TRUE(click(page->tbViewEcoInd));
    EXPECT_TRUE(CalcPochvyFigures().Aligned());
    EXPECT_EQ(EcoIndWindow()->DBEdit1->text(), currentCode());
    const Expected zaryaRows = expected(zarya), rassvetRows = expected(rassvet);
    for (int recNo = 1; recNo <= 2; ++recNo) {
        const QString code = cell(page->Grid(), 1, recNo);
        const Expected& e = code == QStringLiteral("П-2") ? rassvetRows : zaryaRows;
        const int i = e.indexOf(code);
        ASSERT_GE(i, 0) << code.toStdString();
        const int col = page->CropColumn(agro::crop::Potato);
        EXPECT_EQ(cell(page->Grid(), col, recNo), FormatFloat(kFigureFormat, e.results.income[std::size_t(i)][agro::crop::Potato]))
            << code.toStdString();
    }
}

TEST_F(FigurePagesTest, TheUserRoleReadsEveryFigure) {
    IsAdmin = false;
    TSoilFiguresPage* page = open("aValDoxod", QStringLiteral("СПК Заря"));
    window->ApplicationEventsIdle();
    const Expected e = expected(zarya);
    const int col = page->CropColumn(agro::crop::WinterWheat);
    EXPECT_EQ(cell(page->Grid(), col, 1), FormatFloat(kFigureFormat, e.results.income[0][agro::crop::WinterWheat]));
    ASSERT_TRUE(click(page->tbViewEcoInd)) << "reading the indicators is not the administrator's alone";
    EXPECT_EQ(EcoIndWindow()->DBEdit1->text(), currentCode());
    ASSERT_TRUE(click(page->tbViewBalansG));
    EXPECT_EQ(BalansGWindow()->DBEdit1->text(), currentCode());
}

}  // namespace
