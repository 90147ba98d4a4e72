#pragma once
// What every plot register page shares: the list composed by the database (value columns,
// address restriction, the filter in parentheses of its own, the sort by a column header), the
// address picker, the address drop-down of the column "KLADRAddress", the refresh flag of the
// page, the presets of its two ribbon actions and long runs with progress.
#include "core/shell/pages/PageBase.h"
#include "registers/calc/RegisterJob.h"
#include <QStringList>
#include <functional>
#include <initializer_list>

class QToolButton;

namespace velm::registers { struct ListRequest; }

namespace velm {

class TfrmKLADR;

// What a ribbon action of a register page shows and hides.
struct RegisterPreset {
    const char* action;
    QStringList shownControls;   // object names of tool controls shown
    QStringList hiddenControls;  // and hidden
    // The columns hidden (component names, "adsType2SCCost2"), from the dataset's name; every
    // other column from column 2 on is shown.
    std::function<QStringList(const QString& prefix)> hiddenColumns;
};

class TRegisterPage : public TPageBase {
    Q_OBJECT
public:
    // `calcType` 0 lists every plot; 1..7 the plots of that type. The page's refresh flag is
    // RefreshPending[calcType].
    TRegisterPage(const PageRow& row, int calcType, std::vector<RegisterPreset> presets, QWidget* parent = nullptr);

    TfrmKLADR* frmKLADR;
    int CalcType() const { return calcType_; }

    // Composes the list and opens it; with keepRecord the current plot stays current when it
    // is still listed. A list the database refuses is shown as its message and stays closed.
    void OpenListKeeping(bool keepRecord);
    void OpenList() override { OpenListKeeping(false); }
    // The picker chose another place.
    virtual void AddressChanged();
    void FormShow() override;

    // Exports the list; when a district is chosen the page first asks whether the districts
    // after it follow, one file each (a district without plots writes none), all into the
    // folder of the first file.
    void tbExportExcelClick() override;

    // A row of a type's list is a plot with its type row: a plot is added on the all-plots page.
    QString NewRowRefusal() const override;

    // A tool button of the page's own, placed before the standard ones.
    QToolButton* AddOwnButton(const char* name, const char* icon, const QString& hint, std::function<void()> click);

protected:
    // The land user the list is narrowed to (the type-1 page); -1: none.
    virtual qint64 ChosenLandUser() const { return -1; }
    // A page that lists its plots otherwise than by the picker narrows the request here.
    virtual void NarrowList(registers::ListRequest& request) const {}
    void GridBuilt() override;
    // A row of a register is a plot with its type row: only the page's own delete removes it.
    bool GridKeyDeletes() const override { return false; }
    void AddFacts(PageFacts& facts) const override;
    void ShowPreset(const PageAction& action) override;
    // Called after every composition of the list.
    virtual void ListOpened() {}
    // The Excel export names the place: the page title and the picker's address.
    QString ExportTitle() const override;
    ExcelSheetLayout SheetLayout() const override;
    ExcelImportRequest ImportRequest() const override;
    // A load of the all-plots page and of types 6 and 7 can change every list; the others the
    // all-plots list.
    void LoadDone() override;
    // The ellipsis button of a column other than the address column.
    virtual void EditButtonClick(const QString& fieldName) {}
    // Runs `work` on a worker with progress, then re-reads the list once and sets the refresh
    // flags named. False when the run failed (its message was shown) or was cancelled.
    bool RunAndRelist(const QString& caption, registers::RegisterJob::Work work, std::initializer_list<int> refresh);
    // Merges header row 0 over each group and rows 0-1 of the other columns (three header rows).
    struct HeaderGroup {
        int first, last;
        const char* caption;
    };
    void MergeHeaderGroups(const std::vector<HeaderGroup>& groups);

    // The parts of an export series.
    // The question before the export of a sorted long list (the all-plots and type-1 pages);
    // false when the user declined.
    bool ConfirmSortedExport();
    // True when the picker holds the region itself or nothing: only the current list is
    // exported then.
    bool RegionChosen() const;
    // Exports the current list when it has plots; the first file written fixes the folder of
    // the later ones. False when the export was cancelled or failed.
    bool ExportListInto(QString& folder);
    // Moves the picker to the next place of the address tree and re-lists; false after the
    // last place.
    bool MoveToNextPlace();

private:
    const int calcType_;
    std::vector<RegisterPreset> presets_;
};

}  // namespace velm
