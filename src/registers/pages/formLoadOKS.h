#pragma once
#include "platform/widgets/ProtocolView.h"
#include <QDialog>

class QLineEdit;
class QPushButton;

namespace velm {

// "Загрузка данных из базы ОКС": fills the names, purposes and total area of the buildings on
// each plot from a building-data file (.oks), and keeps a protocol that can be saved.
class TfrmLoadOKS : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLoadOKS(QWidget* parent = nullptr);
    ~TfrmLoadOKS() override;

    QLineEdit* edPath;
    QPushButton* btGetPath;
    QPushButton* btFormLoad;
    ProtocolView* lbProtocol;
    QPushButton* bbClose;
    QPushButton* bbSaveProtocol;

    void btGetPathClick();
    // The load, on a worker with progress; the plots' list is re-read at its end.
    void LoadBuildings();
    void bbSaveProtocolClick();
};

extern TfrmLoadOKS* frmLoadOKS;

}  // namespace velm
