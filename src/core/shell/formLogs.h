#pragma once
#include <QDialog>

class QTableWidget;

namespace velm {

// "История изменений базы данных": the change history of the open project, read only.
class TfrmLogs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmLogs(QWidget* parent = nullptr);

    QTableWidget* DBLogs;
    // Reads the history again (the newest row is made current).
    void LoadLogs();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfrmLogs* frmLogs;

}  // namespace velm
