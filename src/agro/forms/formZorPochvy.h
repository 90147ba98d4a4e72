#pragma once
#include "AgroListPage.h"

class QComboBox;
class QToolButton;

namespace velm {
class TfrmKLADR;
namespace grid { class TTavDBGrid; }

// The soil rows of the land users: the input page "Почвенные разности по землепользованиям",
// where rows are added, edited and deleted, and the result page "УПКСЗ по почвенным
// разностям", from which the specific value is calculated for a land user or a district. Both
// show the rows of the land user chosen in cbZors, or of every land user of the picked address.
class TfrmZorPochvy : public TAgroListPage {
    Q_OBJECT
public:
    explicit TfrmZorPochvy(QWidget* parent = nullptr);
    ~TfrmZorPochvy() override;

    TfrmKLADR* frmKLADR;
    QComboBox* cbZors;
    QToolButton* tbAdd;
    QToolButton* tbCalcSpecificCost;   // the chosen land user
    QToolButton* tbCalcSpecificCost2;  // every land user of the picked district
    QToolButton* tbCalcSpecificCost3;  // every land user of the region
    QToolButton* tbGraph;              // the diagrams of the listed rows
    grid::TTavDBGrid* DBZorPochvy = nullptr;

    // The land user chosen in cbZors; 0 when none.
    qint64 ChosenZorId() const;
    // The address picked (classifier code), as the picker holds it.
    QString AddressCode() const;
    // Picks an address as the picker's tree does: refills the land users, re-reads the rows.
    void OnAddressChange(const QString& code);
    // Chooses a land user by name (-1 / empty: none) and re-reads the rows.
    void ChooseLandUser(const QString& name);

    // Re-reads the rows of the current choice.
    void Reload();
    void FormShow() override;

    void tbAddClick();
    void tbCalcSpecificCostClick();
    void tbCalcSpecificCost2Click();
    void tbCalcSpecificCost3Click();
    void tbGraphClick();
    // Exports the land user's rows (all of the address without one), or one workbook per land
    // user with rows of the district or of the region from the chosen one on, as the user answers.
    void tbExportExcelClick() override;

protected:
    void ShowPreset(const PageAction& action) override;
    void AddFacts(PageFacts& facts) const override;
    void GridBuilt() override;
    void OpenList() override { Reload(); }
    bool eventFilter(QObject* watched, QEvent* event) override;
    void DeleteCurrent() override;
    QString ExportTitle() const override;
    ExcelSheetLayout SheetLayout() const override;
    // The soil rows of the land users of the picked address, which the load may replace.
    ExcelImportRequest ImportRequest() const override;

private:
    void RunAndReload(qint64 zorId, const QString& addressCode, const QString& addressText);
    bool resultMode_ = false;
};

extern TfrmZorPochvy* frmZorPochvy;

TfrmZorPochvy* CreateZorPochvyPage(TWndMain* window);

}  // namespace velm
