#pragma once
#include "PageTable.h"
#include <QPointer>
#include <memory>

class QWidget;

namespace velm {
namespace db { class DataSet; }
namespace grid { class TTavDBGrid; class DbGridDataSet; class GridDataSet; }

// Binds column c of a grid to its field in `view` with the column's width, alignment, access
// and caption. Pages whose dataset gains or loses fields at run time bind their columns again,
// since the grid's views of the fields are made anew then.
void BindPageColumn(grid::TTavDBGrid* grid, grid::GridDataSet& view, int c, const PageColumn& column);

// The grid of a page or dialog, built from its GridSpec over one dataset: columns bound to the
// fields with their widths, alignment and access, captions from the fields' display labels,
// the numbered header row and the grid options. Owns the grid's view of the dataset and
// unbinds the grid before the view goes.
class TPageGrid {
public:
    TPageGrid();
    ~TPageGrid();
    TPageGrid(const TPageGrid&) = delete;
    TPageGrid& operator=(const TPageGrid&) = delete;

    // Creates the grid once, as a child of `parent` (not placed in a layout); returns it, or
    // the grid built before. A spec without a name builds nothing and gives null.
    grid::TTavDBGrid* Build(QWidget* parent, db::DataSet& ds, const GridSpec& spec);
    grid::TTavDBGrid* Grid() const;

private:
    std::unique_ptr<grid::DbGridDataSet> view_;
    QPointer<grid::TTavDBGrid> grid_;
};

}  // namespace velm
