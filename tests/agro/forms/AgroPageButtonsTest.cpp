// Every tool button of the agricultural pages, on a page that lists rows, as the administrator
// and as the user: it exists under its name with its hint, is shown, and is enabled for the roles
// its page's enabling rules give (the user only where nothing changes).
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
    // Calls the base SetUp first so the window exists, then installs stub hooks. The export stub
    // reports success without writing anything. The import stub returns false, so the dialog
    // counts as cancelled. The hooks it replaces are kept so that TearDown can put them back.
    void SetUp() override {
        AgroPagesFixture::SetUp();
        previousExport = SetExportGridToExcelHook([](const ExcelExportRequest&) { return true; });
        previousImport = SetOpenImportDialogHook([](const ExcelImportRequest&) { return false; });
    }
    // Puts the saved hooks back before the base teardown. The hooks are global state, so without
    // this a later test would run with these stubs.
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

// One expected tool button: its object name, which roles find it enabled, and the tooltip it must
// carry.
struct Button {
    const char* name;
    Roles roles;
    const char* hint;  // null: the page gives it no hint of its own
};

// One page to visit. It names the ribbon action that shows the page, an optional step run after
// showing it, and the buttons the page must hold.
struct PageCase {
    const char* action;
    std::function<void()> choose;  // what the user picks before the page lists rows
    std::vector<Button> buttons;
};

// Visits every page case twice, first as the administrator and then as the user. Each button is
// checked for existence, visibility, tooltip and, where its page switches it, enabled state.
TEST_F(AgroPageButtonsTest, EveryButtonOfAListingPageFollowsTheRoles) {
    const QString district = QLatin1String(kDistrict);
    // The soil-rows page lists rows only after a district and a land user are picked. Two actions
    // show that same page, so both of their cases share this step.
    auto landUser = [district](TfrmZorPochvy* page) {
        page->OnAddressChange(district);
        page->ChooseLandUser(QStringLiteral("СПК Заря"));
    };
    // The same picking step for the figure pages. These take the district through AddressChanged
    // rather than OnAddressChange.
    auto figuresOf = [district](TSoilFiguresPage* page) {
        page->AddressChanged(district);
        page->ChooseLandUser(QStringLiteral("СПК Заря"));
    };
    // These hints repeat across pages. Tooltips are compared exactly, so a page whose hint differs
    // has its own text spelled out in its case.
    const char* exportHint = "Выгрузить данные в Excel";
    const char* editHint = "Редактировать таблицу";
    const char* modifyHint = "Групповая модификация записей";
    const char* soilAdd = "Добавить почвенную разновидность";
    const char* soilDelete = "Удалить почвенную разновидность";
    const char* soilLoad = "Загрузить почвенные разновидности из Excel";
    const char* columnsHint = "Управление отображением столбцов в таблице";
    const char* balanceHint = "Затраты на поддержание плодородия почвы";
    const char* economicsHint = "Экономические показатели по культурам";
    // An empty choose step means the page lists rows as soon as it is shown.
    const std::vector<PageCase> pages = {
        {"aAgroZone",
         {},
         {{"tbAddZone", AdminOnly, "Добавить агроподзону"},
          {"tbEditAgroZone", AdminOnly, "Редактировать таблицу агроподзон"},
          {"tbDelZone", AdminOnly, "Удалить агроподзону"},
          {"tbExportExcel", Everyone, exportHint},
          {"tbEditCrops", AdminOnly, "Редактировать таблицу севооборотов"},
          {"tbExportExcel2", Everyone, exportHint}}},
        {"aZatraty",
         {},
         {{"tbAdd", AdminOnly, "Добавить новые затраты"},
          {"tbEdit", AdminOnly, editHint},
          {"tbDelete", AdminOnly, "Удалить запись"},
          {"tbModify", AdminOnly, modifyHint},
          {"tbExportExcel", Everyone, exportHint}}},
        {"aRegPochvy",
         {},
         {{"tbAdd", AdminOnly, soilAdd},
          {"tbEdit", AdminOnly, "Редактирование таблицы"},
          {"tbDelete", AdminOnly, soilDelete},
          {"tbModify", AdminOnly, modifyHint},
          {"tbLoadExcel", AdminOnly, soilLoad},
          {"tbImportExcel", Everyone, exportHint},
          {"tbFind", Everyone, "Поиск и замена"},
          {"tbZI", Everyone, "Показать почвы, нуждающиеся в известковании"},
          {"tbZO", Everyone, "Показать осушенные почвы"},
          {"tbFilter", AdminOnly, "Фильтрация записей"},
          {"tbGridView", NotSwitched, columnsHint}}},
        {"aVegetableCost",
         {},
         {{"tbEdit", AdminOnly, editHint},
          {"tbModify", AdminOnly, modifyHint},
          {"tbLoadExcel", AdminOnly, "Загрузить цены из Excel"},
          {"tbExportExcel", Everyone, "Выгрузка данные в Excel"}}},
        {"aZors",
         [district] { frmZors->SetAddress(district); },
         {{"tbAddZor", AdminOnly, "Добавить землепользование"},
          {"tbEditZor", AdminOnly, editHint},
          {"tbDeleteZor", AdminOnly, "Удалить землепользование"},
          {"tbExportExcel", Everyone, exportHint},
          {"tbModify", NotSwitched, modifyHint},
          {"tbDelBreakLinks", NotSwitched, "Удалить землепользования несвязанные с участками"}}},
        {"aZorPochvy",
         [&] { landUser(frmZorPochvy); },
         {{"tbAdd", AdminOnly, soilAdd},
          {"tbEdit", AdminOnly, "Редактирование таблицы"},
          {"tbDelete", AdminOnly, soilDelete},
          {"tbModify", AdminOnly, modifyHint},
          {"tbLoadExcel", AdminOnly, soilLoad},
          {"tbImportExcel", Everyone, exportHint},
          {"tbFind", Everyone, "Поиск и замена"},
          {"tbFilter", Everyone, nullptr},
          {"tbGridView", NotSwitched, columnsHint}}},
        {"aZorPochvyUPKS",
         [&] { landUser(frmZorPochvy); },
         {{"tbCalcSpecificCost", AdminOnly, "Рассчитать удельный показатель стоимости по землепользованию"},
          {"tbCalcSpecificCost2", AdminOnly, "Рассчитать удельный показатель стоимости по району"},
          {"tbCalcSpecificCost3", AdminOnly, "Рассчитать удельный показатель стоимости по региону"},
          {"tbImportExcel", Everyone, exportHint},
          {"tbFind", Everyone, "Поиск и замена"},
          {"tbFilter", Everyone, nullptr},
          {"tbGraph", NotSwitched, "Диаграммы"}}},
        {"aYields",
         [&] { figuresOf(frmYields); },
         {{"tbExportExcel", Everyone, exportHint},
          {"tbViewBalansG", Everyone, balanceHint},
          {"tbViewEcoInd", Everyone, economicsHint},
          {"tbCalcData", AdminOnly, "Данные, использовавшиеся для расчета урожайностей"}}},
        {"aValDoxod",
         [&] { figuresOf(frmValDoxod); },
         {{"tbExportExcel", Everyone, "Выгрузка данных в Excel"},
          {"tbViewBalansG", Everyone, balanceHint},
          {"tbViewEcoInd", Everyone, economicsHint}}},
        {"aZatrVU",
         [&] { figuresOf(frmZatrVU); },
         {{"tbExportExcel", NotSwitched, "Выгрузка данные в Excel"},
          {"tbViewBalansG", NotSwitched, balanceHint},
          {"tbViewEcoInd", NotSwitched, economicsHint}}},
    };
    // IsAdmin is assigned before each page is shown, so the page applies the current role when it
    // appears rather than keeping the one from the previous visit.
    for (const bool admin : {true, false}) {
        for (const PageCase& c : pages) {
            IsAdmin = admin;
            showAction(c.action);
            if (c.choose) c.choose();
            // Runs the window's idle pass, as an idle event loop would, before any button state is
            // read.
            WndMain->ApplicationEventsIdle();
            QWidget* page = WndMain->CurrentPage;
            ASSERT_NE(page, nullptr) << c.action;
            // When CurrentDataSet is null the compared value is 1 and the check passes. Otherwise
            // the page must list at least one row, because the roles are checked for a page that
            // lists rows.
            ASSERT_NE(CurrentDataSet == nullptr ? 1 : CurrentDataSet->recordCount(), 0) << c.action << ": rows listed";
            for (const Button& b : c.buttons) {
                SCOPED_TRACE(std::string(c.action) + " " + b.name + (admin ? " as admin" : " as user"));
                auto* button = page->findChild<QToolButton*>(QLatin1String(b.name));
                ASSERT_NE(button, nullptr) << "the page has the button";
                EXPECT_TRUE(button->isVisible());
                // A null hint skips the tooltip check.
                if (b.hint) EXPECT_EQ(button->toolTip(), QString::fromUtf8(b.hint));
                // NotSwitched buttons are left unchecked. For the others the expected state is
                // admin || Everyone. For example, an AdminOnly button as the user gives false, an
                // Everyone button as the user gives true, and any button as the administrator
                // gives true.
                if (b.roles != NotSwitched) EXPECT_EQ(button->isEnabled(), admin || b.roles == Everyone);
            }
        }
    }
}

// The three figure pages name their address picker and land-user box, each label before it.
TEST_F(AgroPageButtonsTest, TheFigurePagesLabelTheirAddressAndLandUser) {
    // The three figure pages, each with the ribbon action that shows it.
    const std::vector<std::pair<const char*, TSoilFiguresPage*>> pages = {
        {"aYields", frmYields}, {"aValDoxod", frmValDoxod}, {"aZatrVU", frmZatrVU}};
    for (const auto& [action, page] : pages) {
        SCOPED_TRACE(action);
        showAction(action);
        // Pairs each expected label text with the widget that label must name and stand to the
        // left of.
        for (const auto& [text, buddy] : {std::pair<QString, QWidget*>{QStringLiteral("Адрес"), page->frmKLADR},
                                          {QStringLiteral("Землепользование"), page->cbZors}}) {
            QLabel* label = nullptr;
            // If several labels share the text, the last one found is the one checked.
            for (QLabel* l : page->findChildren<QLabel*>())
                if (l->text() == text) label = l;
            ASSERT_NE(label, nullptr) << text.toStdString();
            EXPECT_TRUE(label->isVisible());
            EXPECT_EQ(label->buddy(), buddy);
            // Both points are mapped into the page's coordinates, so the comparison holds even
            // when the label and its widget sit in different parent layouts.
            EXPECT_LT(label->mapTo(page, QPoint()).x(), buddy->mapTo(page, QPoint()).x());
        }
    }
}

}  // namespace

// Every load button of these pages tells the import dialog whether old rows exist where the load
// goes (so that the dialog asks whether to delete them first) and the address they lie under.
TEST_F(AgroPageButtonsTest, EveryLoadButtonTellsTheDialogItsOldDataAndAddress) {
    ExcelImportRequest imported;
    int shownDialogs = 0;
    // Replaces the fixture's import stub with one that records the last request and counts calls.
    // It returns false so the dialog counts as cancelled. TearDown still restores the hook saved
    // in SetUp.
    SetOpenImportDialogHook([&](const ExcelImportRequest& r) {
        imported = r;
        ++shownDialogs;
        return false;
    });
    struct Case {
        const char* what;
        const char* action;
        std::function<void()> before;  // what the user picks (or what the project holds) first
        std::function<QToolButton*()> button;
        // The importKind the request must carry, compared as a plain number.
        int kind;
        bool oldData;
        QString kladrCode;
        bool address;  // the page hands over the address text of its picker
    };
    const QString district = QLatin1String(kDistrict);
    const QString second = QLatin1String(kSecondDistrict);
    // Returns a lookup that runs at click time, after showAction has shown the page. It finds the
    // page by object name and yields null if the page or its button is missing, which click()
    // turns into false.
    const auto loadOf = [this](const char* form) {
        return [this, form]() -> QToolButton* {
            auto* page = window->findChild<QWidget*>(QLatin1String(form));
            return page ? page->findChild<QToolButton*>(QStringLiteral("tbLoadExcel")) : nullptr;
        };
    };
    // Order matters because the cases share one project. The case that deletes every soil row
    // comes after the cases that need those rows. The second district holds no soil rows from
    // SetUp, so its case expects no old data.
    const std::vector<Case> cases = {
        {"soil varieties held", "aRegPochvy", {}, loadOf("frmRegPochvy"), 2, true, {}, false},
        {"soil rows of the picked district", "aZorPochvy", [&] { frmZorPochvy->OnAddressChange(district); },
         loadOf("frmZorPochvy"), 3, true, district, true},
        {"no soil rows in the other district", "aZorPochvy", [&] { frmZorPochvy->OnAddressChange(second); },
         loadOf("frmZorPochvy"), 3, false, second, true},
        {"no soil varieties", "aRegPochvy", [&] { p.db().exec("DELETE FROM ZorPochvy; DELETE FROM RegPochvy"); },
         loadOf("frmRegPochvy"), 2, false, {}, false},
        {"crop prices", "aVegetableCost", {}, loadOf("frmVegetableCost"), 18, false, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        showAction(c.action);
        if (c.before) c.before();
        // The count is taken just before the click, so exactly one dialog is asserted per click.
        const int before = shownDialogs;
        ASSERT_TRUE(click(c.button()));
        ASSERT_EQ(shownDialogs, before + 1);
        EXPECT_EQ(imported.importKind, c.kind);
        EXPECT_EQ(imported.hasOldData, c.oldData);
        EXPECT_EQ(imported.kladrCode, c.kladrCode);
        // Only the soil-rows cases hand over the picker's address text. The other cases must send
        // an empty one.
        if (c.address)
            EXPECT_EQ(imported.addressText, frmZorPochvy->frmKLADR->GetAddress());
        else
            EXPECT_TRUE(imported.addressText.isEmpty());
    }
}
