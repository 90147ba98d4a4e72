#pragma once
// The window "Экономические показатели по почвенной разновидности": for the current soil row of
// the figure pages, every evaluation crop's normative yield, price, gross income, cultivation
// costs, cost of keeping fertility, entrepreneur's profit and land rent, and the land rent of the
// row as a whole.
#include "SoilRowWindow.h"
#include "agro/calc/EconomicIndicators.h"

class QCheckBox;

namespace velm {

class TfrmEcoInd : public TSoilRowWindow {
    Q_OBJECT
public:
    explicit TfrmEcoInd(QWidget* parent = nullptr);

    // "По севообороту": crops weighted by their share of the row's rotation, with the rent of the
    // rotation in the footer; unchecked, every crop counts in full.
    QCheckBox* cbCrop;
    QToolButton* tbShowUPZR;
    const agro::EcoIndicators& Indicators() const { return eco_; }
    // The text of the footer's value cell.
    QString FooterText() const;
    // Shows the land-rent summary of the rotation.
    void tbShowUPZRClick();

    static constexpr int kColumns = 9;  // number, crop, then the seven indicators

protected:
    void Compute(const agro::SoilRow* row, int index) override;
    QString ExportStem() const override { return QStringLiteral("Экономические показатели"); }
    ExcelSheetLayout ExportSheet() const override;

private:
    void BuildGrid();

    agro::EcoIndicators eco_;
};

// The one window of the program, created on first use over the main window.
TfrmEcoInd* EcoIndWindow();

}  // namespace velm
