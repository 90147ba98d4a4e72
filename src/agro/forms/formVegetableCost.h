#pragma once
#include <QWidget>
#include <memory>

class QComboBox;
class QLabel;
class QToolButton;

namespace velm {
class TWndMain;
namespace grid { class TTavDBGrid; class DbGridDataSet; }

// The page of the crop prices of calculation type 1: the product and seed prices of the
// evaluation crops 1 .. 13 in every agro-climatic sub-zone, filtered by sub-zone and edited in
// place.
class TfrmVegetableCost : public QWidget {
    Q_OBJECT
public:
    explicit TfrmVegetableCost(QWidget* parent = nullptr);
    ~TfrmVegetableCost() override;

    QLabel* Label2;
    QComboBox* cbAgroZones;
    QToolButton* tbEdit;
    QToolButton* tbModify;
    grid::TTavDBGrid* DBVegetableCosts = nullptr;

    // Builds the grid once, when a project is open.
    void BuildGrid();
    // Re-reads the prices and the sub-zone list and applies the chosen sub-zone.
    void FormShow();
    // Leaves edit mode when the page is hidden.
    void FormHide();
    // "Все" shows every row; a sub-zone number shows only that sub-zone's rows.
    void cbAgroZonesSelect();
    void tbEditClick();
    void tbModifyClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    std::unique_ptr<grid::DbGridDataSet> view_;
};

extern TfrmVegetableCost* frmVegetableCost;

// Creates the page once, adopts it into the window's page panel and hooks up its grid builder,
// its ribbon action "aVegetableCost" and the enabling of its buttons.
TfrmVegetableCost* CreateVegetableCostPage(TWndMain* window);

}  // namespace velm
