#pragma once
#include "pages/PageGrid.h"
#include <QDialog>
#include <memory>

class QPushButton;

namespace velm {
namespace db { class DataSet; }
namespace grid { class TTavDBGrid; }

// "Соответствие районов": which classifier district each cadastral district of the plots
// belongs to, and the writing of those codes into the plots.
class TfrmCadastrToKLADR : public QDialog {
    Q_OBJECT
public:
    explicit TfrmCadastrToKLADR(QWidget* parent = nullptr);
    ~TfrmCadastrToKLADR() override;

    grid::TTavDBGrid* DBCadastrToKLADR = nullptr;
    QPushButton* bbFillCadastr;
    QPushButton* bbProcess;
    QPushButton* BitBtn1;
    // The mapping table, with the address text of each code.
    std::unique_ptr<db::DataSet> adtCadastrToKLADR;

    // Builds the grid once, when a project is open.
    void BuildGrid();
    // The grid takes typing for the administrator only.
    void ApplyRole();
    // Adds the cadastral districts of the plots that have no row yet (administrator only).
    void bbFillCadastrClick();
    // Writes the mapped codes into the plots (administrator only).
    void bbProcessClick();
    // Drops the address tree under the current row's address cell (administrator only).
    void DBCadastrToKLADREditButtonClick();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    TPageGrid pageGrid_;
};

extern TfrmCadastrToKLADR* frmCadastrToKLADR;

}  // namespace velm
