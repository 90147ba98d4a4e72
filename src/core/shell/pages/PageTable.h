#pragma once
// The page table: every page of the main window is described by one PageRow, and the page base
// (PageBase.h) builds the page from it.
//
// How to add a page
// -----------------
// 1. Describe it in its own .cpp, next to its class:
//
//        const PageRow kZorsRow{
//            .formName = "frmZors",
//            .actions = {{.name = "aZors", .titlePrefix = "1 ВР - "}},
//            .rules = Page::Zors,                              // its enabling rules
//            .prepareStep = TWndMain::BuildZorsGrid,           // built after every open
//            .dataSet = &Tdm::adqZors,                         // grid and CurrentDataSet
//            .grid = {.name = "DBZors", .headerRows = 2, .captionHeight = 80, .numberRow = 1,
//                     .columns = {{.field = "No", .width = 8, .align = kAlignCentre, .access = ReadOnly},
//                                 {.field = "Name", .width = 40}}},
//            .tools = {{PageTool::Edit}, {PageTool::Delete}, {PageTool::ExportExcel}},
//        };
//
// 2. Derive the page from TPageBase, passing the row; add only what is special to the page
//    (its own controls with AddToolControl, its presets with ShowPreset, its facts for the
//    enabling rules with AddFacts, its query with OpenList):
//
//        class TfrmZors : public TPageBase {
//        public:
//            explicit TfrmZors(QWidget* parent = nullptr) : TPageBase(kZorsRow, parent) {}
//        };
//
// 3. Create it once in the registration call of its subsystem (RegisterAgroPages, ...) and
//    call page->Register(window). The page-table test then checks its action, title, dataset,
//    grid columns and the control names of its enabling rules.
#include "core/DataMode.h"
#include "core/shell/EnablingRules.h"
#include <optional>
#include <vector>

namespace velm {

class TPageBase;

// Alignment of a grid column, as the grid reads it; kAlignField keeps the field's own.
constexpr int kAlignField = -1, kAlignLeft = 0, kAlignRight = 1, kAlignCentre = 2;

// Whether the user may type into a column; FieldAccess keeps the field's own setting.
enum ColumnAccess { FieldAccess, ReadOnly, Editable };

// One grid column.
struct PageColumn {
    const char* field = nullptr;   // field name in the dataset; null for the row-number column
    int width = 0;                 // in widths of "0"; 0 takes the field's display width
    int align = kAlignField;
    ColumnAccess access = FieldAccess;
    bool editButton = false;       // an ellipsis button in the cell (the grid's OnEditButtonClick)
    const char* caption = nullptr; // the caption of a column without a field
    // A pick list of names: pickSql selects the ID and the text of each item ("SELECT ID, Name
    // FROM ..."); the item picked writes its text into the column and its ID into pickKey (a
    // list without pickKey writes the text alone). A list whose items depend on the row is
    // filled by the page before it drops down, with pickSql left null and pickList set.
    const char* pickKey = nullptr;
    const char* pickSql = nullptr;
    bool pickList = false;
};

// The grid of a page or dialog.
struct GridSpec {
    const char* name = nullptr;    // object name ("DBVegetableCosts"); null: no grid
    int headerRows = 1;            // fixed rows above the data
    int captionRow = 0;            // the header row that holds the field captions
    int captionHeight = 0;         // pixel height of the caption row; 0 keeps the default
    int numberRow = -1;            // header row numbered "01", "02", ...; -1: none
    int fixedCols = 1;
    int rowHeight = 18;
    bool alwaysEditing = false;    // a dialog's grid that is always editable (no edit button)
    bool rangeSelect = false;      // keep the grid's range selection
    std::vector<PageColumn> columns;
};

// The standard tool buttons; the base builds them and runs their handlers.
enum class PageTool { Edit, Modify, Find, Filter, Delete, LoadExcel, ExportExcel, GridView };

struct PageToolSpec {
    PageTool tool;
    const char* hint = nullptr;    // null: the standard hint of the tool
};

// The object name of a tool button ("tbEdit") and its standard hint.
QString ToolObjectName(PageTool tool);
QString ToolStandardHint(PageTool tool);

// A ribbon action that shows the page. The page title is fixedTitle when it is set, else
// titlePrefix + the action's caption + titleSuffix.
struct PageAction {
    const char* name = nullptr;        // "aVegetableCost"
    const char* titlePrefix = "";      // "1 ВР - "
    const char* titleSuffix = "";      // " (руб./м2)"
    const char* fixedTitle = nullptr;
    bool setsCurrentDataSet = true;    // false: CurrentDataSet becomes null
    bool refreshAfterShow = false;     // the dataset is re-read after the page is shown
};

// One page.
struct PageRow {
    const char* formName = nullptr;        // object name of the page ("frmVegetableCost")
    std::vector<PageAction> actions;
    std::optional<Page> rules;             // the enabling rules of its buttons
    int prepareStep = -1;                  // TWndMain::PrepareStep of its grid builder; -1: none
    db::DataSet* Tdm::*dataSet = nullptr;  // the page's dataset in the data module
    GridSpec grid;
    std::vector<PageToolSpec> tools;       // in order, after the page's own controls
    int importKind = 0;                    // Excel import kind of tbLoadExcel
    // The data module's entry through which the checks of the page's rows put its grid on the
    // column of the field they name; null when no check of the data module names a field of it.
    FieldErrorTarget* DataModulePages::*fieldErrors = nullptr;
};

// The page title an action gives: see PageAction.
QString PageTitle(const PageAction& action, const QString& caption);

// The registry of the pages that exist in this run, in order of registration. A page enters it
// with TPageBase::Register and leaves it when it is destroyed.
const std::vector<TPageBase*>& RegisteredPages();
void AddRegisteredPage(TPageBase* page);
void RemoveRegisteredPage(TPageBase* page);

}  // namespace velm
