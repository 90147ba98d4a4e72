#pragma once
#include "RegisterPage.h"

namespace velm {

class TWndMain;

// "Все ВР": the register of every plot of the project, with segments and buildings.
class TfrmParcels : public TRegisterPage {
    Q_OBJECT
public:
    explicit TfrmParcels(QWidget* parent = nullptr);
    ~TfrmParcels() override;

    QToolButton* tbAdd;
    QToolButton* tbDeleteAll;
    QToolButton* tbSegments;
    QToolButton* tbLoadOKSData;
    QToolButton* tbDistrictsLink;
    QToolButton* tbSaveKLADR;
    QToolButton* tbViewMap;
    QToolButton* tbLoadXML;
    // Links the plots to the segments of their calculation code of use; no view shows it.
    QToolButton* ToolButton1;

    void tbAddClick();
    // Deletes every listed plot (the address, the filter) in one transaction, after asking.
    void tbDeleteAllClick();
    void tbSegmentsClick();
    void tbLoadOKSDataClick();
    // Loads lists for rating through the XML load dialog; after a load every list is re-read.
    void tbLoadXMLClick();
    void ToolButton1Click();
    // Opens the public cadastral map at the current plot.
    void tbViewMapClick();

protected:
    void GridBuilt() override;
    void EditButtonClick(const QString& fieldName) override;
};

extern TfrmParcels* frmParcels;

}  // namespace velm
