#pragma once
// "Нормативная урожайность": the normative yields of the soil rows of one land user, one grid
// row per soil row and one column per evaluation crop. Choosing a land user computes them (with
// a progress panel and "Отмена"); a header click re-sorts the rows and computes again in the new
// order. The gross-income and cost pages read the same results through SelectLandUser and
// Results().
#include "agro/calc/YieldCalculator.h"
#include "AgroListPage.h"
#include <functional>

class QComboBox;
class QToolButton;

namespace velm {
class TfrmKLADR;
class TfrmProgressCalcYields;
namespace grid { class TTavDBGrid; }

class TfrmYields : public TAgroListPage {
    Q_OBJECT
public:
    explicit TfrmYields(QWidget* parent = nullptr);
    ~TfrmYields() override;

    TfrmKLADR* frmKLADR;
    QComboBox* cbZors;
    QToolButton* tbViewBalansG;
    QToolButton* tbViewEcoInd;
    QToolButton* tbCalcData;
    grid::TTavDBGrid* DBYieldGrid = nullptr;
    TfrmProgressCalcYields* Progress;

    // The humus-balance and economic-indicator windows show (true) or hide (false) through these
    // and answer whether they are visible; their buttons stay hidden until a window is set.
    using CompanionWindow = std::function<bool(bool show)>;
    void SetCompanionWindows(CompanionWindow humusBalance, CompanionWindow economics);

    // Results of the last calculation: entry j belongs to record j + 1 of adsCalcPochvy.
    const agro::YieldResults& Results() const { return results_; }

    // Loads the soil rows of the combo's land user (none chosen: those of the address) and
    // computes their yields with the progress panel.
    void SelectLandUser(QComboBox* combo, const QString& addressCode);
    // The address picker's change: the land users of the new address, none chosen.
    void AddressChanged(const QString& code);
    // Computes every soil row of adsCalcPochvy in its current order. A method table that lacks
    // what a row needs refuses the calculation with one message naming it; no figure is shown.
    void CalcYields(bool showProgress);

    void FormShow() override;
    void cbZorsSelect();
    void tbViewBalansGClick();
    void tbViewEcoIndClick();
    void tbCalcDataClick();

protected:
    void GridBuilt() override;
    void OpenList() override {}
    QString ExportTitle() const override;
    ExcelSheetLayout SheetLayout() const override;

private:
    void BindResults();
    void TitleClicked(const QString& fieldName, bool& allow);

    agro::YieldResults results_;
    bool loadingRows_ = false;  // the page itself re-reads the soil rows
    CompanionWindow humusBalance_, economics_;
};

extern TfrmYields* frmYields;

TfrmYields* CreateYieldsPage(TWndMain* window);

}  // namespace velm
