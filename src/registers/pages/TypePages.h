#pragma once
#include "RegisterPage.h"

class QComboBox;

namespace velm {

class TWndMain;

// "1 ВР": the type-1 plots, their land users and the valuation from the soil values by land
// user, district and region.
class TfrmType1 : public TRegisterPage {
    Q_OBJECT
public:
    explicit TfrmType1(QWidget* parent = nullptr);
    ~TfrmType1() override;

    QComboBox* cbZors;
    QToolButton* tbCalcSpecificCost;
    QToolButton* tbCalcSpecificDescCost;
    QToolButton* tbCalcAll;
    QToolButton* tbGraph;

    void AddressChanged() override;
    void FormShow() override;
    // Values the plots of the chosen land user.
    void tbCalcSpecificCostClick();
    // Values the plots of every land user of the combo (the district).
    void tbCalcSpecificDescCostClick();
    // Values the plots of every land user of the region's districts, cities and localities.
    void tbCalcAllClick();
    void tbGraphClick();
    // Exports the list; with a district chosen the page asks for the current table, every land
    // user of the district from the chosen one on, or every district of the region from the
    // current one on (by land user when one is chosen, else by district): one file each.
    void tbExportExcelClick() override;

protected:
    qint64 ChosenLandUser() const override;
    void ListOpened() override;
    // The Delete key on the land-use combo clears the choice and re-lists.
    bool eventFilter(QObject* watched, QEvent* event) override;
    QString ExportTitle() const override;
    void GridBuilt() override;
    void AddFacts(PageFacts& facts) const override;
    // New land-use links make the type-1 plot values stale: asked before the load, erased once
    // the load stored a row.
    bool ConfirmLoad() override;
    ExcelImportRequest ImportRequest() const override;

private:
    // Values the land users' plots; `kladrCode` (a district or the region, empty for one land
    // user) is where the end message looks for type-1 plots no land user holds.
    void valueLandUsers(const QList<qint64>& ids, const QString& operation, const QString& kladrCode = QString());
    void redrawChart();
};

// The registers of calculation types 2, 4, 5, 6 and 7: one class, one row each.
class TTypeRegister : public TRegisterPage {
    Q_OBJECT
public:
    TTypeRegister(int calcType, QWidget* parent = nullptr);
    ~TTypeRegister() override;

    // Type 5 only: values every listed plot from its neighbours.
    QToolButton* tbCalcSCCost = nullptr;
    void tbCalcSCCostClick();

protected:
    void GridBuilt() override;
    void ShowPreset(const PageAction& action) override;
    void EditButtonClick(const QString& fieldName) override;
};

extern TfrmType1* frmType1;
extern TTypeRegister* frmType2;
extern TTypeRegister* frmType4;
extern TTypeRegister* frmType5;
extern TTypeRegister* frmType6;
extern TTypeRegister* frmType7;

// Creates the register pages once and registers them with the window.
void RegisterRegisterPages(TWndMain* window);

}  // namespace velm
