/*
 * Shows and hides the columns of a page grid by name or by position, and builds the recurring name
 * lists that the pages pass to these calls. Each column is named by the component name of its
 * field, and every visibility call goes through one column walk that does nothing for a null grid.
 */
#include "PageColumns.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavHeader.h"

namespace velm {

using grid::TTavDataColumn;
using grid::TTavDBGrid;

QString ColumnComponentName(const TTavDataColumn* column) {
    if (!column || !column->Field.Field) return {};
    const grid::GridField* f = column->Field.Field;
    // A field bound to a dataset gets that dataset's name in front, as "adsType2" + "SCCost2"; an
    // unbound field, or one whose dataset is null, gives its bare name.
    if (const auto* bound = dynamic_cast<const grid::DbGridField*>(f))
        if (const db::DataSet* ds = bound->field()->dataSet()) return ds->name() + f->fieldName();
    return f->fieldName();
}

namespace {
template <class F>
void forColumns(TTavDBGrid* grid, int from, F&& f) {
    if (!grid) return;
    // A negative start is clamped to the first column, and a start past the last column visits
    // none; columns for which Column returns null are skipped.
    for (int c = std::max(0, from); c < int(grid->Header.Columns.size()); ++c)
        if (TTavDataColumn* column = grid->Column(c)) f(*column);
}
}  // namespace

void HideListedColumns(TTavDBGrid* grid, const QStringList& names) {
    forColumns(grid, 0, [&](TTavDataColumn& c) { c.Field.SetVisible(!names.contains(ColumnComponentName(&c))); });
}

void HideColumnsFrom(TTavDBGrid* grid, int index) {
    forColumns(grid, index, [](TTavDataColumn& c) { c.Field.SetVisible(false); });
}

void ShowListedColumns(TTavDBGrid* grid, const QStringList& names) {
    forColumns(grid, 0, [&](TTavDataColumn& c) {
        if (names.contains(ColumnComponentName(&c))) c.Field.SetVisible(true);
    });
}

void ShowColumnsFrom(TTavDBGrid* grid, int index) {
    forColumns(grid, index, [](TTavDataColumn& c) { c.Field.SetVisible(true); });
}

namespace {
// Each ending is appended to the prefix in list order, so CostColumnsC9("adsType1") begins with
// "adsType1SCCost2".
QStringList prefixed(const QString& prefix, std::initializer_list<const char*> endings) {
    QStringList out;
    for (const char* e : endings) out << prefix + QLatin1String(e);
    return out;
}
}  // namespace

QStringList CostColumnsC10(const QString& prefix) {
    return prefixed(prefix, {"SCCost2", "Cost2", "AvSCCost", "ServitutSCCost", "ServitutCost", "ServitutSCCost2",
                             "ServitutCost2", "TotalSCCost", "TotalCost", "AvSCCost"});
}

QStringList CostColumnsC9(const QString& prefix) {
    return prefixed(prefix, {"SCCost2", "AvSCCost", "ServitutSCCost", "ServitutCost", "ServitutSCCost2",
                             "ServitutCost2", "TotalSCCost", "TotalCost", "AvSCCost"});
}

QStringList DocumentColumnsD6(const QString& prefix) {
    return prefixed(prefix, {"DocNo", "DocDate", "AppraisersFIO", "AppraisersAddr", "File", "FileName"});
}

}  // namespace velm
