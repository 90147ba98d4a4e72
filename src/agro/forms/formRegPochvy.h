#pragma once
#include "AgroListPage.h"

namespace velm {

// The regional soil varieties that the soil rows of the land users point to. A variety in use
// cannot be deleted.
class TfrmRegPochvy : public TAgroListPage {
    Q_OBJECT
public:
    explicit TfrmRegPochvy(QWidget* parent = nullptr);
    ~TfrmRegPochvy() override;

    QToolButton* tbAdd;
    QToolButton* tbZI;  // only the soils that need liming
    QToolButton* tbZO;  // only the drained soils

    void tbAddClick();
    // Shows only the rows whose cost column is above zero, or all rows again.
    void ShowCostRows(QToolButton* button, const QString& column);

protected:
    void AddFacts(PageFacts& facts) const override;
    void DeleteCurrent() override;
};

extern TfrmRegPochvy* frmRegPochvy;
TfrmRegPochvy* CreateRegPochvyPage(TWndMain* window);

}  // namespace velm
