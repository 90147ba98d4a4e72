#pragma once
#include "SoilFiguresPage.h"

namespace velm {

// "Удельный валовой доход": the specific gross income of every evaluation crop on the soil rows
// of a land user (crops 1..13, hayfield and pasture).
class TfrmValDoxod : public TSoilFiguresPage {
    Q_OBJECT
public:
    explicit TfrmValDoxod(QWidget* parent = nullptr);
    ~TfrmValDoxod() override;
};

extern TfrmValDoxod* frmValDoxod;

TfrmValDoxod* CreateValDoxodPage(TWndMain* window);

}  // namespace velm
