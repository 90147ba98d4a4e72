#pragma once
#include "SoilFiguresPage.h"

namespace velm {

// "Удельные затраты на возделывание и уборку культур": the specific cultivation and harvest costs
// of every evaluation crop, bare fallow included, on the soil rows of a land user.
class TfrmZatrVU : public TSoilFiguresPage {
    Q_OBJECT
public:
    explicit TfrmZatrVU(QWidget* parent = nullptr);
    ~TfrmZatrVU() override;
};

extern TfrmZatrVU* frmZatrVU;

TfrmZatrVU* CreateZatrVUPage(TWndMain* window);

}  // namespace velm
