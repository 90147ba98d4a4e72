#pragma once
#include "AgroListPage.h"

namespace velm {
class TfrmKLADR;

// The land users of the picked address: added, renamed, given correction letters of the
// rotation search, and deleted with their soil rows and type-1 plot rows.
class TfrmZors : public TAgroListPage {
    Q_OBJECT
public:
    explicit TfrmZors(QWidget* parent = nullptr);
    ~TfrmZors() override;

    TfrmKLADR* frmKLADR;
    QToolButton* tbAddZor;
    QToolButton* tbDeleteZor;
    QToolButton* tbDelBreakLinks;

    // Picks an address and re-reads the list.
    void SetAddress(const QString& code);
    void Reload();
    void tbAddZorClick();
    void tbDeleteZorClick();
    void tbDelBreakLinksClick();
    // The ellipsis of a land user's address drops the address tree under the cell; the node
    // picked becomes the address of the land user of that row.
    void DropAddressTree();
    // Exports the list of the picked district, or one workbook per district from it on that has
    // land users (the region's list without asking); the correction letters stay out of them.
    void tbExportExcelClick() override;

protected:
    void GridBuilt() override;
    void AddFacts(PageFacts& facts) const override;
    void OpenList() override { Reload(); }
    QString ExportTitle() const override;
    ExcelSheetLayout SheetLayout() const override;

private:
    // Moves the address tree to the next node after the picked address and lists its land users;
    // false after the last node.
    bool NextDistrict();
};

extern TfrmZors* frmZors;
TfrmZors* CreateZorsPage(TWndMain* window);

}  // namespace velm
