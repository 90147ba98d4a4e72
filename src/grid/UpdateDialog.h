#pragma once
#include "AddressPicker.h"
#include "GroupModification.h"
#include <QDialog>
#include <QPointer>

class QComboBox;
class QGridLayout;
class QLabel;
class QProgressBar;
class QPushButton;

namespace velm::grid {

class TTavDBGrid;

// Group modification: sets one column to one value in every record behind a page's grid,
// committing every 100 records, and records "tbModify" in the change history.
class TfrmUpdate : public QDialog {
    Q_OBJECT
public:
    explicit TfrmUpdate(QWidget* parent = nullptr);
    QPointer<TTavDBGrid> Grid;
    bool Stopped = true;

    QLabel* Label1;
    QComboBox* cbFields;
    QLabel* Label2;
    QComboBox* cbValue;
    QComboBox* cbLinkValue;
    // The address picker for the column "KLADRAddress" (made on first need; null without one).
    QWidget* frmKLADR = nullptr;
    QProgressBar* pb;
    QPushButton* bbOk;
    QPushButton* BitBtn2;

    void SetGrid(TTavDBGrid* grid);
    void cbFieldsSelect();
    // The run; false when it refused to start or ended early after telling the user.
    bool ApplyGroupModification();
    void bbOkClick();
    void BitBtn2Click();
    // Records posted by the last run.
    int LastCount() const { return lastCount_; }

protected:
    void showEvent(QShowEvent* e) override;
    void reject() override;

private:
    int chosenColumn() const;
    bool ensureAddressPicker();
    QGridLayout* form_ = nullptr;
    AddressPicker picker_;
    int lastCount_ = 0;
};

extern TfrmUpdate* frmUpdate;

// Whether a column is offered for group modification.
bool OfferedForModification(const TTavDBGrid& grid, int col);

}  // namespace velm::grid
