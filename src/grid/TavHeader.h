#pragma once
#include "TavField.h"
#include <QColor>
#include <QPoint>
#include <QString>
#include <memory>
#include <vector>

namespace velm::grid {

class TTavDBGrid;

// One header cell. A merged area has its anchor in the bottom-left cell, which holds the whole
// span; every other covered cell holds the anchor's column (FirstCol) and row (LastRow).
class TTavHeaderColumn {
public:
    TTavHeaderColumn(int col, int row) : FirstCol(col), FirstRow(row), LastCol(col), LastRow(row) {}
    QString Caption;
    int FirstCol, FirstRow, LastCol, LastRow;
    quint8 HorzAlignment = 2;   // 0 left, 1 right, 2 centre
    quint8 VertAlignment = 2;   // 0 top, 1 bottom, 2 centre
    bool Vertical = false;      // turned by 90 degrees, read from bottom to top
    QColor TextColor = Qt::black;
    void coverOnlySelf(int col, int row) { FirstCol = LastCol = col; FirstRow = LastRow = row; }
};

class TTavFooterColumn {
public:
    TTavFooterColumn(int col, int row) : FirstCol(col), FirstRow(row), LastCol(col), LastRow(row) {}
    QString Text;
    int FirstCol, FirstRow, LastCol, LastRow;
    quint8 Alignment = 2;
    void coverOnlySelf(int col, int row) { FirstCol = LastCol = col; FirstRow = LastRow = row; }
};

// A rectangle of cells [row][col] with merged areas, shared by header and footer.
template <class Cell>
class CellTable {
public:
    void build(int rows, int cols) {
        cells_.clear();
        cells_.resize(size_t(rows));
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < cols; ++c) cells_[size_t(r)].push_back(std::make_unique<Cell>(c, r));
    }
    void clear() { cells_.clear(); }
    int rows() const { return int(cells_.size()); }
    int cols() const { return cells_.empty() ? 0 : int(cells_[0].size()); }
    bool contains(int c, int r) const { return r >= 0 && r < rows() && c >= 0 && c < cols(); }
    Cell* at(int c, int r) const { return contains(c, r) ? cells_[size_t(r)][size_t(c)].get() : nullptr; }
    // The anchor of the area the cell (c, r) belongs to.
    Cell* anchorOf(int c, int r) const {
        Cell* cell = at(c, r);
        return cell ? at(cell->FirstCol, cell->LastRow) : nullptr;
    }
    void merge(int c, int r, QPoint span) {
        Cell* anchor = at(c, r);
        if (!anchor) return;
        // Undo an earlier merge anchored here first.
        const int r1 = anchor->FirstRow, r2 = anchor->LastRow, c1 = anchor->FirstCol, c2 = anchor->LastCol;
        for (int i = r1; i <= r2; ++i)
            for (int j = c1; j <= c2; ++j)
                if (Cell* x = at(j, i)) x->coverOnlySelf(j, i);
        for (int i = r - span.y(); i <= r; ++i)
            for (int j = c; j <= c + span.x(); ++j)
                if (Cell* x = at(j, i)) {
                    x->FirstCol = c;
                    x->FirstRow = i;
                    x->LastCol = j;
                    x->LastRow = r;
                }
        anchor->LastCol = c + span.x();
        anchor->FirstRow = r - span.y();
    }
    QPoint span(int c, int r) const {
        Cell* cell = at(c, r);
        return cell ? QPoint(cell->LastCol - cell->FirstCol, cell->LastRow - cell->FirstRow) : QPoint();
    }
private:
    std::vector<std::vector<std::unique_ptr<Cell>>> cells_;
};

class TTavHeader {
public:
    explicit TTavHeader(TTavDBGrid* grid);
    TTavDBGrid* Grid;
    CellTable<TTavHeaderColumn> HeaderCells;
    int CaptionRow = 0;
    std::vector<std::unique_ptr<TTavDataColumn>> Columns;

    void Build();
    void Clear();
    void MergeCells(int c, int r, QPoint span) { HeaderCells.merge(c, r, span); }
    QPoint GetCellSpan(int c, int r) const { return HeaderCells.span(c, r); }
    TTavDataColumn* column(int c) const { return c >= 0 && c < int(Columns.size()) ? Columns[size_t(c)].get() : nullptr; }
};

class TTavFooter {
public:
    explicit TTavFooter(TTavDBGrid* grid) : Grid(grid) {}
    int RowCount = 0;
    TTavDBGrid* Grid;
    CellTable<TTavFooterColumn> FooterCells;

    void SetRowCount(int n);
    void Build();
    void Clear() { FooterCells.clear(); }
    void MergeCells(int c, int r, QPoint span) { FooterCells.merge(c, r, span); }
    TTavFooterColumn* cell(int c, int r) const { return FooterCells.at(c, r); }
};

}  // namespace velm::grid
