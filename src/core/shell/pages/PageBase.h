#pragma once
// The base of every page of the main window. A page is a row of the page table (PageTable.h,
// which shows how to add one) plus what is special to it.
//
// From the row the base builds:
// - the tool row: the page's own controls (AddToolControl), then the standard tool buttons
//   of the row as members tbEdit, tbModify, tbFind, tbFilter, tbDelete, tbLoadExcel,
//   tbExportExcel (null when the row does not list them);
// - the grid (Grid(), named as the row says), once, when a project is open;
// - the registration with the main window (Register): adoption into the page panel, the grid
//   builder in its preparation step, the handler of every ribbon action of the row (title,
//   preset, ShowPage, CurrentDataSet), the enabling rules of its controls, and the registry.
//
// The standard handlers check the role themselves, whatever the enabling says: entering edit
// mode, group modification, delete and load are the administrator's. A post of the page's
// dataset while the page is in edit mode is refused unless the administrator is logged in, and
// so is every delete of its records, whatever the key or menu; "Смена пользователя" ends edit
// mode on every page before the login dialog is shown. Ctrl+Delete in the grid deletes as the
// page's delete button does (without its question); a page without that button whose records
// stand for more than their own row (a register's plots) refuses it.
//
// What a page may override: ShowPreset (buttons and columns per action), AddFacts (facts of
// its enabling rules), OpenList (re-reads the list, with ListFilter), ExportTitle and
// SheetLayout (Excel export), ImportRequest and ConfirmLoad (Excel import), DeleteCurrent,
// FormShow and FormHide (call the base's).
#include "PageExchangeHooks.h"
#include "PageGrid.h"
#include "PageTable.h"
#include "core/shell/GridFieldErrorTarget.h"
#include <QMap>
#include <QVariant>
#include <QWidget>

class QAction;
class QHBoxLayout;
class QMenu;
class QToolButton;
class QVBoxLayout;

namespace velm {

class TWndMain;

class TPageBase : public QWidget {
    Q_OBJECT
public:
    // The row is kept by reference: it is a table row that outlives the page.
    explicit TPageBase(const PageRow& row, QWidget* parent = nullptr);
    ~TPageBase() override;

    const PageRow& Row() const { return row_; }
    // The page's dataset in the data module (null without one or without a data module).
    virtual db::DataSet* PageDataSet() const;
    grid::TTavDBGrid* Grid() const;
    TWndMain* Window() const { return window_; }

    // Standard tool buttons (null when the row does not list them).
    QToolButton* tbEdit = nullptr;
    QToolButton* tbModify = nullptr;
    QToolButton* tbFind = nullptr;
    QToolButton* tbFilter = nullptr;
    QToolButton* tbDelete = nullptr;
    QToolButton* tbLoadExcel = nullptr;
    QToolButton* tbExportExcel = nullptr;
    QToolButton* tbGridView = nullptr;
    // The filter button's drop-down: "Фильтрация" and "Отключить фильтрацию" (null without
    // the button).
    QMenu* PopupMenuFilter = nullptr;
    QAction* mFilter = nullptr;
    QAction* mFilterOff = nullptr;

    // The condition chosen in the filter dialog (empty: none) and its bound values.
    QString ListFilter;
    QMap<QString, QVariant> ListFilterParams;
    // Takes a condition as the filter dialog writes it (empty: none) and re-reads the list.
    void ApplyListFilter(const QString& condition, const QMap<QString, QVariant>& params);
    // Forgets the condition without reading the list (its project is gone).
    void DropListFilter();

    // Adopts the page into the window and hooks up its actions, grid builder and rules.
    void Register(TWndMain* window);

    // Builds the grid once, when a project is open.
    void BuildGrid();
    // Runs the show of an action of the row, as its ribbon action does.
    void ShowFor(const PageAction& action);
    virtual void FormShow();
    virtual void FormHide();

    // True while the grid is in edit mode.
    bool InEditMode() const;
    // Leaves edit mode whoever asks: a pending edit is posted, and cancelled when the post is
    // refused, so that no edit of this page is left for another user to post.
    void EndEditMode();

    // What the page's enabling rules read now.
    PageFacts Facts() const;
    // Applies the page's enabling rules; returns the control names that the rules mention but
    // neither the page nor the window has.
    QStringList ApplyRules();

    // Ctrl+Delete in the grid (see above).
    void GridDeleteKey();
    // Insert in the grid: a page with its own "+" presses it, so that the new row is made
    // complete as "+" makes it; any other page inserts a blank row where one can be stored.
    void GridInsertKey();
    // Why no new row can be made on the page as it stands, as the user is told when trying;
    // empty when one can. A new row whose key names a record of another table (a type row its
    // plot) needs a column that names it; every insert of the page's dataset is refused with
    // this reason up front, before anything is typed.
    virtual QString NewRowRefusal() const;
    // The page's "+" that makes a new row of its grid (null without one).
    QToolButton* NewRowButton() const { return newRowButton_; }

    // Standard handlers of the tool buttons.
    void tbEditClick();
    void tbModifyClick();
    void tbFindClick();
    // The filter button itself: with no filter set it filters, with one it switches it off.
    virtual void tbFilterClick();
    // "Фильтрация": the filter dialog over the grid's columns; a condition the list cannot be
    // opened with is dropped again.
    void mFilterClick();
    // "Отключить фильтрацию".
    void mFilterOffClick();
    void tbDeleteClick();
    void tbLoadExcelClick();
    // Exports the list; a page with a series of lists (by district, by land user) walks it.
    virtual void tbExportExcelClick();
    // The column chooser "Выбор столбцов в таблице".
    void tbGridViewClick();

protected:
    // Page-specific controls before the tool buttons.
    void AddToolControl(QWidget* control);
    // The page's "+": Insert in the grid presses it (see GridInsertKey).
    void SetNewRowButton(QToolButton* button) { newRowButton_ = button; }
    // The page's layout (tool row on top, then the body with the grid); a footer may be added.
    QVBoxLayout* PageLayout() const { return layout_; }
    // The body row: the grid, and a tree or panel that a page inserts at its left.
    QHBoxLayout* BodyLayout() const { return body_; }

    virtual void ShowPreset(const PageAction& action) {}
    virtual void AddFacts(PageFacts& facts) const {}
    virtual void GridBuilt() {}
    // Re-reads the list after the filter changed; the base filters its dataset by ListFilter
    // and re-opens it. Pages that compose their query with ListFilter override it.
    virtual void OpenList();
    virtual QString ExportTitle() const;
    virtual ExcelSheetLayout SheetLayout() const { return {}; }
    virtual ExcelImportRequest ImportRequest() const;
    virtual bool ConfirmLoad() { return true; }
    // After a load that brought rows, before the list is re-read (pages mark the other pages
    // that list the loaded rows).
    virtual void LoadDone() {}
    // Deletes the current record (asked and role-checked by tbDeleteClick).
    virtual void DeleteCurrent();
    // Why the current record may not be deleted, told before the delete question; empty: it may.
    virtual QString DeleteRefusal() const { return {}; }
    // Whether Ctrl+Delete may delete the grid's record by itself on a page without a delete
    // button; false where a record of the list is more than its row.
    virtual bool GridKeyDeletes() const { return true; }
    // Leaves edit mode when the user's last try to leave it failed only because the row was
    // still being written by the data module (a page calls it once the row was stored).
    void FinishRefusedLeave();

    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    // A press on a tool button of the page first writes back what is typed in the grid's cell:
    // a button that stores or exports the row takes the value the user sees.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolRow();
    void AddFilterMenu(QToolButton* button);
    // The filter button is down exactly while a filter is set.
    void ShowFilterState();
    void GuardPosts();
    bool Connected() const;
    // Takes the grid out of edit mode, posting; another user's refused edit is cancelled.
    bool LeaveEdit();

    const PageRow& row_;
    TWndMain* window_ = nullptr;
    QToolButton* newRowButton_ = nullptr;
    TPageGrid grid_;
    QVBoxLayout* layout_ = nullptr;
    QHBoxLayout* controls_ = nullptr;
    QHBoxLayout* body_ = nullptr;
    bool postsGuarded_ = false;
    GridFieldErrorTarget fieldErrors_;  // named by the row's fieldErrors entry once the grid exists
    bool endingEdit_ = false;
    bool leaveRefused_ = false;
};

// Whether the rules name controls that the page or the window lacks: the names missing, for
// the rules evaluated with every fact set (so that every rule of the page is reached).
QStringList UnknownRuleNames(TPageBase* page);

}  // namespace velm
