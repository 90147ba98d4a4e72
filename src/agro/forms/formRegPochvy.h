#pragma once
#include "AgroListPage.h"

class QCheckBox;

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
    QCheckBox* cbDescription;  // "Закрепить описание"

    void tbAddClick();
    // Filters the soils whose type needs liming, or the drained ones (a sign 98 or 99);
    // the filter button shows every row again.
    void tbZIClick();
    void tbZOClick();
    // Keeps the number, code and description in view while ticked.
    void cbDescriptionClick();

protected:
    void GridBuilt() override;
    void AddFacts(PageFacts& facts) const override;
    void DeleteCurrent() override;
    ExcelSheetLayout SheetLayout() const override;
    // The whole region's varieties: the load may replace every one of them.
    ExcelImportRequest ImportRequest() const override;
};

extern TfrmRegPochvy* frmRegPochvy;
TfrmRegPochvy* CreateRegPochvyPage(TWndMain* window);

}  // namespace velm
