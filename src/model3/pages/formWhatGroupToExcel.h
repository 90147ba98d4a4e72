#pragma once
#include <QDialog>

class QGroupBox;
class QRadioButton;

namespace velm {

// "Выгрузить в Excel" of the type-3 page's calculation mode: the chosen subgroup alone, or it and
// every later subgroup of the tree.
class TfrmWhatGroupToExcel : public QDialog {
    Q_OBJECT
public:
    explicit TfrmWhatGroupToExcel(QWidget* parent = nullptr);

    QGroupBox* rgWhat;
    QRadioButton* rbCurrent;       // "Текущую группу"
    QRadioButton* rbFromCurrent;   // "Все, начиная с текущей группы"

    // 0: the current subgroup; 1: every subgroup from the current one on.
    int ItemIndex() const;
    void SetItemIndex(int index);
};

}  // namespace velm
