#pragma once
#include "AgroListPage.h"

namespace velm {

// The cost sets of cultivation (fixed and variable costs of the sixteen crops). A set that
// soil rows use cannot be deleted.
class TfrmZatraty : public TAgroListPage {
    Q_OBJECT
public:
    explicit TfrmZatraty(QWidget* parent = nullptr);
    ~TfrmZatraty() override;

    QToolButton* tbAdd;

    // Appends "Затраты" + (number of sets + 1).
    void tbAddClick();

protected:
    void GridBuilt() override;
    void DeleteCurrent() override;
    QString DeleteRefusal() const override;
};

extern TfrmZatraty* frmZatraty;
TfrmZatraty* CreateZatratyPage(TWndMain* window);

}  // namespace velm
