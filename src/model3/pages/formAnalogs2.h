#pragma once
#include "model3/engine/SubgroupAnalogList.h"
#include <QWidget>
#include <vector>

class QComboBox;
class QLabel;
class QToolButton;

namespace velm {

namespace grid { class TTavDBGrid; }
namespace model3 { class ModellingSession; }

// The analogs of the modelling page's subgroup (all, the training or the control half) in the
// order of the modelling sample, sortable by any column (header click: ascending, descending,
// sample order), with a double click in "Исключение" switching an analog in or out of the
// models; the switch refits and stores the subgroup's model through the modelling session.
class TfrmAnalogs2 : public QWidget {
    Q_OBJECT
public:
    explicit TfrmAnalogs2(QWidget* parent = nullptr);

    QLabel* Label1;
    QComboBox* cbSelect;
    QToolButton* tbImportExcel;
    grid::TTavDBGrid* DBAnalogs2;

    // Refills the list of the session's subgroup (none: an empty list) and rebuilds the grid.
    void CreateGrid(model3::ModellingSession* session, const QString& subgroupName);
    void cbSelectSelect();
    // Header click on a column: sort it ascending, then descending, then back to sample order.
    void SortRows(int column);
    // Double click: switches the exclusion of the current row's analog.
    void DBAnalogs2DblClick();
    void tbImportExcelClick();

    const model3::AnalogList& List() const { return list_; }
    // The grid row of a listed analog (rows below the two header rows).
    static int GridRow(int listRow) { return listRow + 2; }

signals:
    // An analog was switched in or out and the subgroup refitted.
    void exclusionToggled(const QString& error);

private:
    void Refill();
    void FillCells();

    model3::ModellingSession* session_ = nullptr;
    QString subgroupName_;
    model3::AnalogList list_;
    // The figures of the listed analogs as the grid's columns read them, row by row: area, specific
    // value, value, then each quantitative factor's value; and each analog's category (0: none).
    // Numbers, so that the grid and its workbook show them in the column's format and nothing as
    // an empty cell.
    std::vector<double> figures_;
    std::vector<qint32> categories_;
    int sortColumn_ = -1;
    bool descending_ = false;
};

}  // namespace velm
