#pragma once
#include "FilterCondition.h"
#include <QDialog>
#include <QFrame>
#include <QMap>
#include <QPointer>
#include <array>

class QLabel;
class QComboBox;
class QDateEdit;
class QCheckBox;
class QRadioButton;
class QPushButton;

namespace velm::grid {

class TTavDBGrid;
class TfrmFilter;

// One condition row of the filter: field, operator, value and the link to the next row.
class TfrFilter : public QFrame {
    Q_OBJECT
public:
    TfrFilter(TfrmFilter* owner, QWidget* parent);
    QLabel* Label1;
    QComboBox* cbFields;
    QComboBox* cbOp;
    QComboBox* cbData;
    QDateEdit* dt;
    QCheckBox* cbNext;
    QRadioButton* rbAnd;
    QRadioButton* rbOr;
    QPointer<TTavDBGrid> Grid;
    TfrFilter* NextRow = nullptr;
    QWidget* ButtonPanel = nullptr;

    void SetGrid(TTavDBGrid* grid);
    void cbFieldsSelect();
    void cbOpSelect();
    void cbNextClick();
    // Whether field and operator are chosen.
    bool Complete() const;
    FilterSql Condition(const QString& paramName);
    // Hides the chaining controls (the last row).
    void HideChaining();

private:
    FilterFieldClass fieldClass() const;
    TfrmFilter* owner_;
};

// The filter dialog: up to ten condition rows joined by "И" or "ИЛИ"; after OK, FilterText
// holds the condition and FilterParams its values, to be bound by the page's query.
class TfrmFilter : public QDialog {
    Q_OBJECT
public:
    explicit TfrmFilter(QWidget* parent = nullptr);
    std::array<TfrFilter*, 10> Rows{};
    QWidget* Panel1;
    QPushButton* BitBtn1;
    QPushButton* BitBtn2;
    QString FilterText;
    QMap<QString, QVariant> FilterParams;

    void SetGrid(TTavDBGrid* grid);
    void UpdateOkButton();
    // Composes the filter from the visible rows; false keeps the dialog open.
    bool FormCloseQuery();
    void accept() override;
};

extern TfrmFilter* frmFilter;

}  // namespace velm::grid
