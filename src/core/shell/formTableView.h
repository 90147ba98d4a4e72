#pragma once
#include <QDialog>

class QListWidget;
class QPushButton;

namespace velm {

// "Выбор столбцов в таблице": the column chooser of the list pages. The page fills the list
// (one checkable line per grid column, the column index as the line's data) and reads it back.
class TfrmTableView : public QDialog {
    Q_OBJECT
public:
    explicit TfrmTableView(QWidget* parent = nullptr);

    QListWidget* clbColumns;
    QPushButton* bbOk;
    QPushButton* bbCancel;
};

extern TfrmTableView* frmTableView;

}  // namespace velm
