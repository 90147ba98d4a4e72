#pragma once
// "Нормативная урожайность": the normative yields of the listed soil rows (a land user's, or every
// land user's of the address), one column per crop with a yield. Besides the buttons of every
// figure page it shows the data the yields were computed from.
#include "SoilFiguresPage.h"

namespace velm {

class TfrmYields : public TSoilFiguresPage {
    Q_OBJECT
public:
    explicit TfrmYields(QWidget* parent = nullptr);
    ~TfrmYields() override;

    QToolButton* tbCalcData;

    // Puts the data of the last calculation into the yield-data viewer and shows it.
    void tbCalcDataClick();
};

extern TfrmYields* frmYields;

TfrmYields* CreateYieldsPage(TWndMain* window);

}  // namespace velm
