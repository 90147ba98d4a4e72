#pragma once
#include <QDialog>

class QPushButton;
class QTableWidget;

namespace velm {

// "КЛАДР адресных объектов": the places of the address tree with their codes, savable as text.
class TfrmKLADRs : public QDialog {
    Q_OBJECT
public:
    explicit TfrmKLADRs(QWidget* parent = nullptr);

    QTableWidget* vle;
    QPushButton* BitBtn1;
    QPushButton* btSave;

    // Fills the list from the address tree (a later place of the same name replaces the first).
    void FillList();
    // The text file: one "name=code" line per entry.
    QString ListText() const;
    // Saves the list; false when cancelled or not written (then an error is shown).
    bool btSaveClick();

protected:
    void showEvent(QShowEvent* e) override;
};

extern TfrmKLADRs* frmKLADRs;

}  // namespace velm
