#pragma once
// How a cell shows a figure that is wider than the cell. Clipped as text, a right-aligned figure
// would show its last digits ("000000000000.0000" for 9·10^15), which read as another figure. A
// figure is therefore never drawn as a part of itself: it is shown whole when it fits; otherwise
// rounded to fewer decimals, then in exponent form ("9e+15", "7.48e+10") with as many digits as
// fit; otherwise marked as cut with "#" signs filling the cell, as table programs do. The cell's
// hint holds the whole figure meanwhile.
#include <QString>
#include <QStyledItemDelegate>
#include <functional>

namespace velm::grid {

// Whether `text` is wholly a figure as a cell shows it: a sign, digits with the locale's group
// separators or spaces between them, the locale's decimal separator and digits.
bool IsFigureText(const QString& text);

// What a cell with `room` pixels for its text draws of the figure `text` (`widthOf` measures a
// text in the cell's font). A text that fits, or that is no figure, is returned as it is.
QString FigureForRoom(const QString& text, int room, const std::function<int(const QString&)>& widthOf);

class TTavDBGrid;

// Whether column c of the grid shows figures: a numeric field, an array of numbers, the row
// numbers, or the grid's own cells aligned right (its other cells hold texts, codes among them).
bool ColumnHoldsFigures(const TTavDBGrid& grid, int c);

// The text a data cell `cellWidth` pixels wide draws (and hands to OnDrawDataCell): the shown
// text, or, for a figure too wide for the cell, the figure in a form that fits: never its last
// digits. The cell's hint holds the shown text.
QString DrawnCellText(TTavDBGrid& grid, int c, int r, int cellWidth);

// The same rule for the cells of a table widget: a figure too wide for its cell is drawn in the
// form that fits, and the cell's tooltip holds the whole figure. Installed on the tables of the
// pages that show figures (setItemDelegate).
class FigureItemDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The text a cell of `option`'s rect draws for its display text.
    QString drawnText(const QStyleOptionViewItem& option) const;
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;
};

}  // namespace velm::grid
