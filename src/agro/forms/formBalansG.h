#pragma once
// The window "Затраты на поддержание плодородия почвы": the humus balance of the current soil
// row of the figure pages, crop by crop (nitrogen carried away by the harvest, humus lost and
// formed, the crop's balance and its share of the rotation), with the manure that makes good a
// deficit of the rotation and what it costs.
#include "SoilRowWindow.h"
#include "agro/calc/HumusBalance.h"

class QCheckBox;

namespace velm {

class TfrmBalansG : public TSoilRowWindow {
    Q_OBJECT
public:
    explicit TfrmBalansG(QWidget* parent = nullptr);
    ~TfrmBalansG() override;

    // "Опорный севооборот": the sub-zone's reference rotation when checked, else the rotation
    // stored with the row's last valuation.
    QCheckBox* cbAgroZoneCrops;
    const agro::HumusBalance& Balance() const { return balance_; }

    static constexpr int kCropRows = 14;   // crops 1..14
    static constexpr int kColumns = 34;    // the crop, then columns 1..33 of the balance
    static constexpr int kFooterRows = 5;

protected:
    void Compute(const agro::SoilRow* row, int index) override;
    QString ExportStem() const override { return QStringLiteral("Баланс гумуса"); }
    ExcelSheetLayout ExportSheet() const override;
    // Only arable rows have a rotation to balance: by the row's suitability sign under the
    // reference rotation, else by the suitability its last valuation found.
    bool InSeries(const agro::SoilRow& row) const override;

private:
    void BuildGrid();
    void ShowTotals(bool known);

    agro::HumusBalance balance_;
};

// The one window of the program, created on first use over the main window.
TfrmBalansG* BalansGWindow();

}  // namespace velm
