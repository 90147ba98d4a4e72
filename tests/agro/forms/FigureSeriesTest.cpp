// The export series of the figure pages and of the humus-balance and economics windows, driven as
// a user over a project file with two districts: which workbooks each choice writes and in which
// order, into the folder of the first, a failed workbook ending the series, and the user role.
#include "AgroPagesFixture.h"
#include "agro/forms/CalcPochvyFigures.h"
#include "agro/forms/formBalansG.h"
#include "agro/forms/formEcoInd.h"
#include "agro/forms/formValDoxod.h"
#include "core/shell/formTreeKLADR.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "excel/forms/ExportExcel.h"
#include "excel/forms/formWhatToExcel.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/db/Field.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTimer>
#include <QTreeWidget>

using namespace velm;

namespace {

const QString kFolder = QStringLiteral("/series/");

class FigureSeriesTest : public AgroPagesFixture {
protected:
    void SetUp() override {
        AgroPagesFixture::SetUp();
        // The first district: Заря with two arable rows, Рассвет with one, Яблоко with none.
        p.addRow(zarya, QStringLiteral("П-3"), 1, 2, 40);
        agrotest::InsertZor(p.db(), QStringLiteral("СПК Яблоко"), QLatin1String(kDistrict));
        // The second district: Восход with one row that is not arable.
        voskhod = agrotest::InsertZor(p.db(), QStringLiteral("СПК Восход"), QLatin1String(kSecondDistrict));
        p.addRow(voskhod, QStringLiteral("П-4"), 2);
        p.markRows();
        excel::CreateWhatToExcelDialogs(window.get());
        buildAddressTree();
        previousHook = SetExportGridToExcelHook([this](const ExcelExportRequest& r) {
            requests.push_back(r);
            if (int(requests.size()) == failAt) return false;
            // As the save dialog does for the first workbook of a series.
            if (r.folder.isEmpty()) excel::ExportFilePath = kFolder + r.title + QStringLiteral(".xlsx");
            return true;
        });
    }
    void TearDown() override {
        SetExportGridToExcelHook(previousHook);
        BalansGWindow()->hide();
        EcoIndWindow()->hide();
        CalcPochvyFigures().Clear();
        AgroPagesFixture::TearDown();
    }

    // The gross-income page at an address, with a land user chosen in its box (empty: none).
    TSoilFiguresPage* open(const char* address, const QString& landUser) {
        showAction("aValDoxod");
        TSoilFiguresPage* page = frmValDoxod;
        page->AddressChanged(QLatin1String(address));
        if (!landUser.isEmpty()) {
            const int i = page->cbZors->findText(landUser);
            EXPECT_GE(i, 0);
            page->cbZors->setCurrentIndex(i);
            emit page->cbZors->activated(i);
        }
        return page;
    }

    // Clicks an export button; the question, when it comes, is answered by `choose` and "OK".
    // Returns whether the question was asked.
    bool exportWith(QToolButton* button, QDialog* question, const std::function<void()>& choose) {
        bool asked = false;
        QTimer::singleShot(0, question, [&asked, question, choose] {
            if (!question->isVisible()) return;
            asked = true;
            choose();
            if (const QString shots = qEnvironmentVariable("VELM_SERIES_SHOTS"); !shots.isEmpty())
                question->grab().save(shots + QLatin1Char('/') + question->objectName() + QStringLiteral(".png"));
            question->findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        });
        EXPECT_TRUE(click(button));
        QCoreApplication::processEvents();  // a question never shown leaves its answer unused
        return asked;
    }

    // The land user and soil of each workbook title, "Заря" or "Заря/П-1".
    QStringList written() const {
        QStringList out;
        for (const ExcelExportRequest& r : requests) {
            const QString inner = r.title.section(QLatin1Char('('), 1).chopped(1);
            const QStringList parts = inner.split(QStringLiteral(" - "));
            QString who = parts.value(1).remove(QStringLiteral("СПК "));
            if (parts.size() > 3) who += QLatin1Char('/') + parts.value(3);
            out << who;
        }
        return out;
    }
    // Every workbook after the first goes into the folder of the first.
    void expectOneFolder() const {
        for (std::size_t i = 0; i < requests.size(); ++i)
            EXPECT_EQ(requests[i].folder, i == 0 ? QString() : kFolder) << "workbook " << i;
    }

    qint64 voskhod = 0;
    int failAt = 0;  // the workbook that fails (1-based; 0 none)
    std::vector<ExcelExportRequest> requests;
    ExportGridToExcelHook previousHook;
};

TEST_F(FigureSeriesTest, APageWritesOneWorkbookPerLandUserWithRowsAsFarAsAsked) {
    struct Case {
        const char* name;
        const char* address;
        const char* landUser;  // chosen at the start ("" none)
        int choice;            // 0 the current table, 1 the district, 2 the region; -1 not asked
        int failAt;
        QStringList expected;
    };
    const Case cases[] = {
        {"current table", kDistrict, "СПК Заря", 0, 0, {"Заря"}},
        {"district from the chosen one, skipping a land user without rows", kDistrict, "СПК Заря", 1, 0,
         {"Заря", "Рассвет"}},
        {"district from a later land user", kDistrict, "СПК Рассвет", 1, 0, {"Рассвет"}},
        {"region: the next district from its first land user", kDistrict, "СПК Заря", 2, 0,
         {"Заря", "Рассвет", "Восход"}},
        // A list of every land user of a district is named for all of them.
        {"region without a land user: each district's whole list", kDistrict, "", 2, 0, {"Все", "Все"}},
        {"a failed workbook ends the series", kDistrict, "СПК Заря", 2, 1, {"Заря"}},
        {"the region itself: its one table without asking", kRegion, "", -1, 0, {"Все"}},
    };
    // The gross-income page, and the soil-rows page, whose list without a land user is "Все".
    for (const bool soilRows : {false, true})
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            SCOPED_TRACE(soilRows ? "soil rows" : "gross income");
            requests.clear();
            failAt = c.failAt;
            TPageBase* page = nullptr;
            QToolButton* exportButton = nullptr;
            if (soilRows) {
                showAction("aZorPochvy");
                frmZorPochvy->OnAddressChange(QLatin1String(c.address));
                frmZorPochvy->ChooseLandUser(QString::fromUtf8(c.landUser));
                page = frmZorPochvy;
                exportButton = page->findChild<QToolButton*>(QStringLiteral("tbImportExcel"));
            } else {
                TSoilFiguresPage* figures = open(c.address, QString::fromUtf8(c.landUser));
                page = figures;
                exportButton = figures->tbExportExcel;
            }
            excel::TfrmWhatZPToExcel* what = excel::frmWhatZPToExcel;
            const bool asked = exportWith(exportButton, what, [what, c] {
                EXPECT_EQ(what->rbDistrictAll->isEnabled(), *c.landUser != 0) << "the district from a chosen land user only";
                what->group->Button(c.choice)->click();
            });
            EXPECT_EQ(asked, c.choice >= 0);
            QStringList expected = c.expected;
            if (soilRows) expected.replaceInStrings(QRegularExpression(QStringLiteral("^$")), QStringLiteral("Все"));
            EXPECT_EQ(written(), expected);
            expectOneFolder();
            for (const ExcelExportRequest& r : requests) {
                EXPECT_TRUE(r.title.startsWith(soilRows ? QStringLiteral("1 ВР - Почвенные разности по землепользованиям (")
                                                        : QStringLiteral("1 ВР - Удельный валовой доход (")));
                EXPECT_EQ(r.grid, page->Grid());
                EXPECT_EQ(r.sheet.freezeColumn, 3);
                if (soilRows) EXPECT_EQ(r.sheet.fitPagesWide, 1);
            }
        }
}

TEST_F(FigureSeriesTest, AWindowWritesOneWorkbookPerSoilRowAsFarAsAsked) {
    struct Case {
        const char* name;
        bool balance;  // the humus balance, else the economics
        int choice;    // 0 the current row, 1 the land user, 2 the district, 3 the region
        int failAt;
        QStringList expected;
        // Where the page stands: the series above start at the second row of Заря in its district.
        const char* address = kDistrict;
        const char* landUser = "СПК Заря";
        const char* standOn = nullptr;  // the code of the row stood on, when none is chosen
    };
    const Case cases[] = {
        {"current row", false, 0, 0, {"Заря/П-3"}},
        {"land user from the current row", false, 1, 0, {"Заря/П-3"}},
        {"district", false, 2, 0, {"Заря/П-3", "Рассвет/П-2"}},
        {"region", false, 3, 0, {"Заря/П-3", "Рассвет/П-2", "Восход/П-4"}},
        {"a failed workbook ends the series", false, 3, 2, {"Заря/П-3", "Рассвет/П-2"}},
        {"humus balance: arable rows only", true, 3, 0, {"Заря/П-3", "Рассвет/П-2"}},
        {"humus balance: current row", true, 0, 0, {"Заря/П-3"}},
        // The page's default address is the region's: the chosen land user's rows, where it stands.
        {"land user chosen at the region's address", false, 1, 0, {"Рассвет/П-2"}, kRegion, "СПК Рассвет"},
        {"humus balance: land user chosen at the region's address", true, 1, 0, {"Рассвет/П-2"}, kRegion,
         "СПК Рассвет"},
        // The district's list of every land user: the land user of the row stood on, not the first.
        {"land user of the row stood on, none chosen", false, 1, 0, {"Рассвет/П-2"}, kDistrict, "", "П-2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        failAt = c.failAt;
        TSoilFiguresPage* page = open(c.address, QString::fromUtf8(c.landUser));
        QToolButton* toggle = c.balance ? page->tbViewBalansG : page->tbViewEcoInd;
        TSoilRowWindow* w = c.balance ? static_cast<TSoilRowWindow*>(BalansGWindow()) : EcoIndWindow();
        if (!w->isVisible()) ASSERT_TRUE(click(toggle));
        const bool zarya = QString::fromUtf8(c.landUser) == QStringLiteral("СПК Заря");
        if (zarya) {
            ASSERT_TRUE(click(w->tbNext)) << "the series starts at the second row of Заря";
            ASSERT_EQ(w->DBEdit1->text(), QStringLiteral("П-3"));
        }
        if (c.standOn) {
            // The page's row set as a search or a click sets it: the list's current record.
            ASSERT_TRUE(dm->adsCalcPochvy->locate(QStringLiteral("Code"), QString::fromUtf8(c.standOn)));
            ASSERT_EQ(w->DBEdit1->text(), QString::fromUtf8(c.standOn));
        }
        excel::TfrmWhatPRToExcel* what = excel::frmWhatPRToExcel;
        EXPECT_TRUE(exportWith(w->tbExportExcel, what, [what, c] { what->rgWhat->Button(c.choice)->click(); }));
        EXPECT_EQ(written(), c.expected);
        if (c.choice <= 1) {
            EXPECT_EQ(page->frmKLADR->GetCode(), QLatin1String(c.address)) << "the page stays where it was";
            EXPECT_EQ(page->cbZors->currentText(), QString::fromUtf8(c.landUser));
        }
        if (c.standOn)
            EXPECT_EQ(dm->adsCalcPochvy->field(QStringLiteral("Code")).value().toString(), QString::fromUtf8(c.standOn))
                << "the page stays on the row stood on";
        expectOneFolder();
        for (const ExcelExportRequest& r : requests) {
            EXPECT_TRUE(r.title.startsWith(c.balance ? QStringLiteral("Баланс гумуса (") : QStringLiteral("Экономические показатели (")));
            EXPECT_EQ(r.grid, w->Grid());
        }
        // The window shows the row the series ended on, with its own figures.
        EXPECT_EQ(w->DBEdit1->text(), dm->adsCalcPochvy->field(QStringLiteral("Code")).value().toString());
        w->hide();
    }
}

// The land users page exports the district's list, or one list per district from it on (those
// without land users skipped), always without the correction letters, which the grid shows again.
TEST_F(FigureSeriesTest, TheLandUsersPageWritesOneWorkbookPerDistrictWithoutTheCorrectionLetters) {
    struct Case {
        const char* name;
        const char* address;
        int choice;  // 0 the current district, 1 every district from it on; -1 not asked
        int failAt;
        QStringList expected;  // the addresses written
    };
    const Case cases[] = {
        {"current district", kDistrict, 0, 0, {kDistrict}},
        {"every district from the current one", kDistrict, 1, 0, {kDistrict, kSecondDistrict}},
        {"from the last district", kSecondDistrict, 1, 0, {kSecondDistrict}},
        {"a failed workbook ends the series", kDistrict, 1, 1, {kDistrict}},
        {"the region: its list without asking", kRegion, -1, 0, {kRegion}},
    };
    showAction("aZors");
    TfrmZors* page = frmZors;
    grid::TTavDBGrid* g = page->Grid();
    ASSERT_NE(g, nullptr);
    int calcCor = -1;
    for (int col = 0; col < g->GetColCount(); ++col)
        if (g->Column(col)->Field.Field && g->Column(col)->Field.Field->fieldName() == QLatin1String("CalcCor")) calcCor = col;
    ASSERT_GE(calcCor, 0);
    QStringList addresses;
    const ExportGridToExcelHook fixtureHook = SetExportGridToExcelHook({});
    SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        addresses << page->frmKLADR->GetCode();
        EXPECT_EQ(r.title, QStringLiteral("1 ВР - Перечень землепользований (") + page->frmKLADR->GetAddress() + QLatin1Char(')'));
        EXPECT_LE(r.grid->ColWidth(calcCor), 0) << "the correction letters stay out of the workbook";
        EXPECT_GT(r.grid->ColWidth(1), 0);
        EXPECT_FALSE(page->PageDataSet()->isEmpty()) << "a district without land users gets no workbook";
        return fixtureHook(r);
    });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        requests.clear();
        addresses.clear();
        failAt = c.failAt;
        page->SetAddress(QLatin1String(c.address));
        excel::TfrmWhatDistrictToExcel* what = excel::frmWhatDistrictToExcel;
        const bool asked = exportWith(page->tbExportExcel, what, [what, c] { what->rgWhat->Button(c.choice)->click(); });
        EXPECT_EQ(asked, c.choice >= 0);
        EXPECT_EQ(addresses, c.expected);
        expectOneFolder();
        for (const ExcelExportRequest& r : requests) {
            EXPECT_EQ(r.sheet.freezeRow, 3);
            EXPECT_EQ(r.sheet.freezeColumn, 2);
            EXPECT_EQ(r.sheet.fitPagesWide, 1);
            EXPECT_EQ(r.sheet.repeatRows, QStringLiteral("$2:$2"));
        }
        EXPECT_GT(g->ColWidth(calcCor), 0) << "shown again";
    }
    SetExportGridToExcelHook(fixtureHook);
}

TEST_F(FigureSeriesTest, ACancelledQuestionWritesNothing) {
    TSoilFiguresPage* page = open(kDistrict, QStringLiteral("СПК Заря"));
    ASSERT_TRUE(click(page->tbViewEcoInd));
    for (QToolButton* b : {page->tbExportExcel, EcoIndWindow()->tbExportExcel}) {
        QDialog* question = b == page->tbExportExcel ? static_cast<QDialog*>(excel::frmWhatZPToExcel)
                                                     : static_cast<QDialog*>(excel::frmWhatPRToExcel);
        QTimer::singleShot(0, question, [question] { question->findChild<QPushButton*>(QStringLiteral("BitBtn2"))->click(); });
        ASSERT_TRUE(click(b));
    }
    EXPECT_TRUE(requests.empty());
}

TEST_F(FigureSeriesTest, TheUserRoleExportsSeriesToo) {
    IsAdmin = false;
    TSoilFiguresPage* page = open(kDistrict, QStringLiteral("СПК Заря"));
    window->ApplicationEventsIdle();
    ASSERT_TRUE(click(page->tbViewEcoInd));
    excel::TfrmWhatPRToExcel* pr = excel::frmWhatPRToExcel;
    EXPECT_TRUE(exportWith(EcoIndWindow()->tbExportExcel, pr, [pr] { pr->rgWhat->Button(1)->click(); }));
    EXPECT_EQ(written(), QStringList({"Заря/П-1", "Заря/П-3"}));
    requests.clear();
    excel::TfrmWhatZPToExcel* zp = excel::frmWhatZPToExcel;
    EXPECT_TRUE(exportWith(page->tbExportExcel, zp, [zp] { zp->rbDistrictAll->click(); }));
    EXPECT_EQ(written(), QStringList({"Заря", "Рассвет"}));
}

}  // namespace
