#pragma once
// A window that shows the figures of one soil row of the figure pages' list: the row's code and
// description, a check box that changes what is shown, steps to the first, previous, next and
// last row, and the export of its table to Excel. Subclasses compute and lay out the table.
// While shown, a window follows the list's current row wherever it moves (a click on a page, a
// step, a re-sort); the windows close with the project they show.
#include "agro/calc/SoilFigures.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include <QWidget>
#include <optional>

class QCheckBox;
class QLineEdit;
class QTimer;
class QToolButton;
class QVBoxLayout;

namespace velm {
namespace agro { struct SoilRow; }
namespace grid { class TTavDBGrid; }
class TExcelSeries;

class TSoilRowWindow : public QWidget {
    Q_OBJECT
public:
    QLineEdit* DBEdit1;  // code of the soil row
    QLineEdit* DBEdit2;  // its description
    QToolButton* tbHome;
    QToolButton* tbPrew;
    QToolButton* tbNext;
    QToolButton* tbEnd;
    QToolButton* tbExportExcel;
    grid::TTavDBGrid* Grid() const { return grid_; }
    QCheckBox* CheckBox() const { return check_; }

    // Computes the table for the current soil row of the list (clears it without one).
    void Recalc();
    // Steps through the list: 0 first, -1 previous, +1 next, 2 last.
    void Step(int step);
    void tbHomeClick() { Step(0); }
    void tbPrewClick() { Step(-1); }
    void tbNextClick() { Step(1); }
    void tbEndClick() { Step(2); }
    // Exports the table of the current soil row, or of every soil row of the land user, the
    // district or the region from it on (one workbook each), as the user answers
    // "Выгрузить в Excel".
    void tbExportExcelClick();
    // Enables the steps that lead somewhere.
    void UpdateButtons();
    // Shows or hides the window as a page's check button asks; true when it is shown after.
    bool ShowOrHide(bool show) {
        setVisible(show);
        return isVisible();
    }

signals:
    void VisibilityChanged(bool visible);

protected:
    TSoilRowWindow(const char* name, const QString& caption, const char* checkName, const QString& checkCaption,
                   QWidget* parent);
    ~TSoilRowWindow() override;
    QVBoxLayout* Layout() const { return layout_; }
    // Adds a tool button after the steps.
    QToolButton* AddButton(const char* name, const QString& hint, const char* icon);
    // Fills the table for a soil row with its figures; row null: clears it.
    virtual void Compute(const agro::SoilRow* row, int index) = 0;
    // Says why the table of the row cannot be shown (only while the window is shown).
    void Refuse(const QString& message) const;
    // The workbook's title stem ("Баланс гумуса") and the sheet layout of the export.
    virtual QString ExportStem() const = 0;
    virtual ExcelSheetLayout ExportSheet() const = 0;
    // Whether a series over many rows writes the table of this row.
    virtual bool InSeries(const agro::SoilRow&) const { return true; }
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

    grid::TTavDBGrid* grid_;

private:
    // The export of the table now shown, for the current row.
    ExcelExportRequest CurrentRowExport(const agro::SoilRow& row) const;
    // Writes the table of each listed row from the current one on; false when a workbook
    // failed or was cancelled, or the figures of a row are missing.
    bool ExportListedRows(TExcelSeries& series);

    // Sizes the window to its whole table within the screen (the first time it is shown).
    void FitTableOnScreen();
    // Recomputes every shown window for the list's current row.
    static void FollowListRow();

    // The soil row the table was computed for (none: an empty table).
    std::optional<agro::SoilRowId> shownRow_;
    QCheckBox* check_;
    QVBoxLayout* layout_;
    QTimer* idle_;
    bool fitted_ = false;
};

}  // namespace velm
