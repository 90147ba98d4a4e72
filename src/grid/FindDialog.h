#pragma once
#include "AddressPicker.h"
#include <QDialog>
#include <QPointer>

class QComboBox;
class QGridLayout;
class QCheckBox;
class QLabel;
class QPushButton;
class QProgressBar;
class QTabBar;

namespace velm::grid {

class TTavDBGrid;

enum class FindCompare { AnyPart = 0, WholeField = 1, FromStart = 2 };
enum class FindDirection { All = 0, Down = 1, Up = 2 };

// Does the cell text c match the search value s?
bool FindMatches(const QString& s, const QString& c, FindCompare mode, bool caseSensitive);

// The find tool: searches the dataset behind a page's grid for a value in one column and makes
// the first matching record current. Not modal: the page keeps working while it stays open.
class TfrmFind : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFind(QWidget* parent = nullptr);
    QPointer<TTavDBGrid> Grid;
    bool Restart = true;

    QTabBar* TabControl;
    QLabel* Label3;
    QComboBox* cbWhere;
    QLabel* Label1;
    QComboBox* cbFind;
    QComboBox* cbLinkFind;
    QLabel* Label4;
    QComboBox* cbCompare;
    QLabel* Label5;
    QComboBox* cbWatch;
    QCheckBox* cbCaseSens;
    QPushButton* btFind;
    QPushButton* btCancel;
    QProgressBar* pb;

    void TabControlChange();
    void cbFindChange();
    // Finds the next match; true when one was found.
    bool btFindClick();
    void btCancelClick();
    bool Searching() const { return searching_; }

    // The address picker for the column "KLADRAddress" (made on first need; null without one).
    QWidget* frmKLADRFind = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    bool showAddressPicker(bool show);
    AddressPicker picker_;
    QGridLayout* form_ = nullptr;
    int searchedColumn() const;
    QString searchValue();
    bool searching_ = false;
    bool cancel_ = false;
};

extern TfrmFind* frmFind;

}  // namespace velm::grid
