// Every tool button of the agricultural pages, on a page that lists rows, as the administrator
// and as the user: it exists under its name, is shown, and is enabled for the roles its page's
// enabling rules give (the user only where nothing changes).
#include "AgroPagesFixture.h"
#include "agro/forms/formValDoxod.h"
#include "agro/forms/formZatrVU.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "agro/forms/formVegetableCost.h"
#include "agro/forms/formYields.h"
#include <QComboBox>
#include <QLabel>

using namespace velm;

namespace {

// The Excel exchange is there, as start-up installs it; nothing is written or read.
class AgroPageButtonsTest : public AgroPagesFixture {
protected:
    void SetUp() override {
        AgroPagesFixture::SetUp();
        previousExport = SetExportGridToExcelHook([](const ExcelExportRequest&) { return true; });
        previousImport = SetOpenImportDialogHook([](const ExcelImportRequest&) { return false; });
    }
    void TearDown() override {
        SetExportGridToExcelHook(previousExport);
        SetOpenImportDialogHook(previousImport);
        AgroPagesFixture::TearDown();
    }
    ExportGridToExcelHook previousExport;
    OpenImportDialogHook previousImport;
};

// Who may use a button while its page lists rows: the administrator alone, everyone, or
// whoever finds it enabled (its page's rules do not switch it; its handler checks the role).
enum Roles { AdminOnly, Everyone, NotSwitched };

struct Button {
    const char* name;
    Roles roles;
};

struct PageCase {
    const char* action;
    std::function<void()> choose;  // what the user picks before the page lists rows
    std::vector<Button> buttons;
};

TEST_F(AgroPageButtonsTest, EveryButtonOfAListingPageFollowsTheRoles) {
    const QString district = QLatin1String(kDistrict);
    auto landUser = [district](TfrmZorPochvy* page) {
        page->OnAddressChange(district);
        page->ChooseLandUser(QStringLiteral("СПК Заря"));
    };
    auto figuresOf = [district](TSoilFiguresPage* page) {
        page->AddressChanged(district);
        page->ChooseLandUser(QStringLiteral("СПК Заря"));
    };
    const std::vector<PageCase> pages = {
        {"aAgroZone",
         {},
         {{"tbAddZone", AdminOnly},
          {"tbEditAgroZone", AdminOnly},
          {"tbDelZone", AdminOnly},
          {"tbExportExcel", Everyone},
          {"tbEditCrops", AdminOnly},
          {"tbExportExcel2", Everyone}}},
        {"aZatraty",
         {},
         {{"tbAdd", AdminOnly},
          {"tbEdit", AdminOnly},
          {"tbDelete", AdminOnly},
          {"tbModify", AdminOnly},
          {"tbExportExcel", Everyone}}},
        {"aRegPochvy",
         {},
         {{"tbAdd", AdminOnly},
          {"tbEdit", AdminOnly},
          {"tbDelete", AdminOnly},
          {"tbModify", AdminOnly},
          {"tbLoadExcel", AdminOnly},
          {"tbImportExcel", Everyone},
          {"tbFind", Everyone},
          {"tbZI", Everyone},
          {"tbZO", Everyone},
          {"tbFilter", AdminOnly},
          {"tbGridView", NotSwitched}}},
        {"aVegetableCost",
         {},
         {{"tbEdit", AdminOnly}, {"tbModify", AdminOnly}, {"tbLoadExcel", AdminOnly}, {"tbExportExcel", Everyone}}},
        {"aZors",
         [district] { frmZors->SetAddress(district); },
         {{"tbAddZor", AdminOnly},
          {"tbEditZor", AdminOnly},
          {"tbDeleteZor", AdminOnly},
          {"tbExportExcel", Everyone},
          {"tbModify", NotSwitched},
          {"tbDelBreakLinks", NotSwitched}}},
        {"aZorPochvy",
         [&] { landUser(frmZorPochvy); },
         {{"tbAdd", AdminOnly},
          {"tbEdit", AdminOnly},
          {"tbDelete", AdminOnly},
          {"tbModify", AdminOnly},
          {"tbLoadExcel", AdminOnly},
          {"tbImportExcel", Everyone},
          {"tbFind", Everyone},
          {"tbFilter", Everyone},
          {"tbGridView", NotSwitched}}},
        {"aZorPochvyUPKS",
         [&] { landUser(frmZorPochvy); },
         {{"tbCalcSpecificCost", AdminOnly},
          {"tbCalcSpecificCost2", AdminOnly},
          {"tbCalcSpecificCost3", AdminOnly},
          {"tbImportExcel", Everyone},
          {"tbFind", Everyone},
          {"tbFilter", Everyone},
          {"tbGraph", NotSwitched}}},
        {"aYields",
         [&] { figuresOf(frmYields); },
         {{"tbExportExcel", Everyone},
          {"tbViewBalansG", Everyone},
          {"tbViewEcoInd", Everyone},
          {"tbCalcData", AdminOnly}}},
        {"aValDoxod",
         [&] { figuresOf(frmValDoxod); },
         {{"tbExportExcel", Everyone}, {"tbViewBalansG", Everyone}, {"tbViewEcoInd", Everyone}}},
        {"aZatrVU",
         [&] { figuresOf(frmZatrVU); },
         {{"tbExportExcel", NotSwitched}, {"tbViewBalansG", NotSwitched}, {"tbViewEcoInd", NotSwitched}}},
    };
    for (const bool admin : {true, false}) {
        for (const PageCase& c : pages) {
            IsAdmin = admin;
            showAction(c.action);
            if (c.choose) c.choose();
            WndMain->ApplicationEventsIdle();
            QWidget* page = WndMain->CurrentPage;
            ASSERT_NE(page, nullptr) << c.action;
            ASSERT_NE(CurrentDataSet == nullptr ? 1 : CurrentDataSet->recordCount(), 0) << c.action << ": rows listed";
            for (const Button& b : c.buttons) {
                SCOPED_TRACE(std::string(c.action) + " " + b.name + (admin ? " as admin" : " as user"));
                auto* button = page->findChild<QToolButton*>(QLatin1String(b.name));
                ASSERT_NE(button, nullptr) << "the page has the button";
                EXPECT_TRUE(button->isVisible());
                if (b.roles != NotSwitched) EXPECT_EQ(button->isEnabled(), admin || b.roles == Everyone);
            }
        }
    }
}

// The three figure pages name their address picker and land-user box, each label before it.
TEST_F(AgroPageButtonsTest, TheFigurePagesLabelTheirAddressAndLandUser) {
    const std::vector<std::pair<const char*, TSoilFiguresPage*>> pages = {
        {"aYields", frmYields}, {"aValDoxod", frmValDoxod}, {"aZatrVU", frmZatrVU}};
    for (const auto& [action, page] : pages) {
        SCOPED_TRACE(action);
        showAction(action);
        for (const auto& [text, buddy] : {std::pair<QString, QWidget*>{QStringLiteral("Адрес"), page->frmKLADR},
                                          {QStringLiteral("Землепользование"), page->cbZors}}) {
            QLabel* label = nullptr;
            for (QLabel* l : page->findChildren<QLabel*>())
                if (l->text() == text) label = l;
            ASSERT_NE(label, nullptr) << text.toStdString();
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->buddy(), buddy);
            EXPECT_LT(label->mapTo(page, QPoint()).x(), buddy->mapTo(page, QPoint()).x());
        }
    }
}

}  // namespace
