#pragma once
#include "core/DataModuleHooks.h"
#include <QPointer>

namespace velm::grid { class TTavDBGrid; }

namespace velm {

// Lets a validator's ShowFieldError put a page's data grid on the column of a field: pages
// register one for their grid in dm->Pages. The grid may be destroyed first; the target then
// does nothing.
class GridFieldErrorTarget : public FieldErrorTarget {
public:
    explicit GridFieldErrorTarget(grid::TTavDBGrid* grid = nullptr);
    void setGrid(grid::TTavDBGrid* grid);
    grid::TTavDBGrid* grid() const;

    // Makes the first column bound to the field of that full name (exact) the current column;
    // without such a column the grid stays where it is.
    void selectFieldColumn(const QString& fieldName) override;
    void focusGrid() override;

private:
    QPointer<grid::TTavDBGrid> grid_;
};

// The grid column bound to the field of that full name (exact), -1 when none.
int ColumnOfField(const grid::TTavDBGrid* grid, const QString& fieldName);

}  // namespace velm
