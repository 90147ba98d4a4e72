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
    // picked becomes the land user's address (OnTreeSelect).
    void DropAddressTree();
    void OnTreeSelect(const QString& code);

protected:
    void GridBuilt() override;
    void AddFacts(PageFacts& facts) const override;
    void OpenList() override { Reload(); }
};

extern TfrmZors* frmZors;
TfrmZors* CreateZorsPage(TWndMain* window);

}  // namespace velm
