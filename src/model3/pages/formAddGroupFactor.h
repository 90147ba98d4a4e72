#pragma once
// The dialog in which a break factor of a group is chosen with the way it is cut: not at all,
// into a number of equal intervals, or with a given step. EditBreakFactor computes the ranges
// from the factor's range in the group and writes them.
#include <QDialog>
#include <optional>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;

namespace velm::db { class Connection; }

namespace velm {

class TfrmAddGroupFactor : public QDialog {
    Q_OBJECT
public:
    explicit TfrmAddGroupFactor(QWidget* parent = nullptr);

    QListWidget* lbFactors;
    QLabel* Label1;
    QLineEdit* edMin;
    QLabel* Label2;
    QLineEdit* edMax;
    QLabel* Label3;
    QLineEdit* edValues;  // read-only; hidden while a factor is chosen
    QCheckBox* cbGroupBreak;
    QGroupBox* GroupBox;
    QComboBox* cbTypeBreak;
    QLineEdit* edData;
    QPushButton* bbOk;
    QPushButton* BitBtn2;
    // The factors in use that the group cannot be broken by, each with the reason; hidden when
    // every factor is offered.
    QLabel* lbNotOffered;

    // Lists the group's factors that are not yet break factors of it (red: the factor already
    // restricts the group) and selects the first; says why any other factor in use is missing.
    void Fill(const db::Connection& c, qint64 groupId);
    // The chosen factor's id, 0 when none.
    qint64 ChosenFactor() const;
    void lbFactorsClick();
    void cbTypeBreakSelect();
    void UpdateOkButton();

private:
    const db::Connection* c_ = nullptr;
    qint64 groupId_ = 0;
};

extern TfrmAddGroupFactor* frmAddGroupFactor;

// Shows the dialog for the group ("Добавить фактор" or "Изменить фактор"); on OK writes the
// chosen factor's ranges, in place of those of `replacedFactorId` when editing, records the
// operation and returns true. Cancel returns false and changes nothing.
bool EditBreakFactor(db::Connection& c, qint64 groupId, bool addMode, qint64 replacedFactorId = 0);

}  // namespace velm
