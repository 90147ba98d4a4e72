/*
 * Builds and resets a grid's header and footer. The header makes one TTavDataColumn per grid
 * column and a cell table over the fixed rows, with captions on the last fixed row. The footer
 * sizes its table by its own row count.
 */
#include "TavHeader.h"
#include "TavDBGrid.h"

namespace velm::grid {

TTavHeader::TTavHeader(TTavDBGrid* grid) : Grid(grid) {}

void TTavHeader::Build() {
    Columns.clear();
    for (int i = 0; i < Grid->GetColCount(); ++i) Columns.push_back(std::make_unique<TTavDataColumn>(Grid, i));
    CaptionRow = Grid->GetFixedRows() - 1;
    HeaderCells.build(Grid->GetFixedRows(), Grid->GetColCount());
}

void TTavHeader::Clear() {
    Columns.clear();
    HeaderCells.clear();
}

void TTavFooter::Build() { FooterCells.build(RowCount, Grid->GetColCount()); }

void TTavFooter::SetRowCount(int n) {
    if (n == RowCount) return;
    Clear();
    RowCount = n;
    // Without a data source the grid's rows are the page's business: no cells yet.
    if (!Grid->GetDataSource()) return;
    // Grid rows are the buffered records (at least one), plus the fixed rows, plus the footer
    // rows.
    Grid->SetRowCount(std::max(Grid->Link.RecordCount(), 1) + Grid->GetFixedRows() + n);
    Build();
}

}  // namespace velm::grid
