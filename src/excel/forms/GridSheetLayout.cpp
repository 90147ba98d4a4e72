#include "GridSheetLayout.h"
#include "excel/export/DataSetRowSource.h"
#include "grid/DbGridDataSet.h"
#include "grid/TavDBGrid.h"

namespace velm::excel {

using grid::TTavDBGrid;
using grid::TTavField;

std::vector<int> ExportedGridColumns(const TTavDBGrid& g) {
    std::vector<int> cols;
    for (int c = 0; c < g.GetColCount(); ++c)
        if (g.ColWidth(c) > 0) cols.push_back(c);
    return cols;
}

namespace {

// Sheet column of each grid column, -1 for a hidden one.
std::vector<int> sheetColumnMap(const TTavDBGrid& g) {
    std::vector<int> map(size_t(g.GetColCount()), -1);
    int s = 0;
    for (int c = 0; c < g.GetColCount(); ++c)
        if (g.ColWidth(c) > 0) map[size_t(c)] = s++;
    return map;
}

// The sheet columns a span of grid columns covers; false when all of them are hidden.
bool sheetSpan(const std::vector<int>& map, int first, int last, int& s1, int& s2) {
    s1 = s2 = -1;
    for (int c = first; c <= last && c < int(map.size()); ++c)
        if (map[size_t(c)] >= 0) {
            if (s1 < 0) s1 = map[size_t(c)];
            s2 = map[size_t(c)];
        }
    return s1 >= 0;
}

HorzAlign footerAlign(int a) {
    switch (a) {
    case 0: return HorzAlign::Left;
    case 1: return HorzAlign::Right;
    default: return HorzAlign::Center;
    }
}

QString fieldCaption(const TTavField& f) {
    QString t = f.GetCaption();
    if (t.isEmpty() && f.Field) t = f.Field->displayLabel();
    t.replace(QLatin1String("||"), QLatin1String(" "));
    return t;
}

bool isNumericColumn(const TTavField& f) {
    if (f.Field)
        return f.Field->isNumeric() && !f.Field->hasTextHandler() && f.Field->fieldKind() == grid::fkData;
    return f.DataKind == TTavField::IntArray || f.DataKind == TTavField::DoubleArray;
}

constexpr double kPointsPerPixel = 0.75;

}  // namespace

SheetModel SheetModelOfGrid(const TTavDBGrid& g) {
    SheetModel m;
    const auto map = sheetColumnMap(g);
    const int charWidth = qMax(1, g.TextWidth(QStringLiteral("1")));
    for (int c : ExportedGridColumns(g)) {
        SheetColumn col;
        col.width = double(g.ColWidth(c) / charWidth);
        if (const auto* dc = g.Column(c)) {
            const QString f = dc->Field.GetDisplayFormat();
            if (isNumericColumn(dc->Field) && !f.isEmpty()) col.numberFormat = SheetNumberFormat(f);
        }
        m.columns.push_back(col);
    }
    m.headerRows = g.GetFixedRows();
    m.captionRow = g.Header.CaptionRow;
    for (int r = 0; r < m.headerRows; ++r) m.headerHeights.push_back(g.RowHeight(r) * kPointsPerPixel);
    const auto& hc = g.Header.HeaderCells;
    for (int r = 0; r < qMin(m.headerRows, hc.rows()); ++r)
        for (int c = 0; c < hc.cols(); ++c) {
            const grid::TTavHeaderColumn* cell = hc.at(c, r);
            if (hc.anchorOf(c, r) != cell) continue;   // covered by another cell's span
            SheetArea a;
            if (!sheetSpan(map, cell->FirstCol, cell->LastCol, a.firstCol, a.lastCol)) continue;
            a.firstRow = cell->FirstRow;
            a.lastRow = cell->LastRow;
            a.text = cell->Caption;
            if (a.text.isEmpty() && r == m.captionRow && g.Column(c)) a.text = fieldCaption(g.Column(c)->Field);
            a.text = OneLineCaption(a.text);
            a.vertical = cell->Vertical;
            m.header.push_back(a);
        }
    m.footerRows = g.Footer.RowCount;
    const auto& fc = g.Footer.FooterCells;
    for (int i = 0; i < m.footerRows; ++i) m.footerHeights.push_back(g.RowHeight(g.RowCount() - m.footerRows + i) * kPointsPerPixel);
    for (int r = 0; r < qMin(m.footerRows, fc.rows()); ++r)
        for (int c = 0; c < fc.cols(); ++c) {
            const grid::TTavFooterColumn* cell = fc.at(c, r);
            if (fc.anchorOf(c, r) != cell) continue;
            SheetArea a;
            if (!sheetSpan(map, cell->FirstCol, cell->LastCol, a.firstCol, a.lastCol)) continue;
            a.firstRow = cell->FirstRow;
            a.lastRow = cell->LastRow;
            a.text = OneLineCaption(cell->Text);
            a.number = FooterNumber(a.text);
            a.align = footerAlign(cell->Alignment);
            m.footer.push_back(a);
        }
    // The statistics tables mark an empty cell with a dash.
    if (!g.GetDataSource() && g.objectName() == QLatin1String("DBSSInfo")) m.emptyText = QStringLiteral("-");
    return m;
}

namespace {

// The value of a column of an unbound grid at its current record index: a number where the
// page keeps numbers (0 stays empty, as the grid shows it), else the column's text.
QVariant unboundValue(const TTavField& f, int recordIndex) {
    if (f.Data && f.Stride != 0 && recordIndex >= 0) {
        const qint64 at = qint64(recordIndex) * f.Stride;
        if (f.DataKind == TTavField::IntArray) {
            const qint32 v = static_cast<const qint32*>(f.Data)[at];
            return v == 0 ? QVariant() : QVariant(double(v));
        }
        if (f.DataKind == TTavField::DoubleArray) {
            const double v = static_cast<const double*>(f.Data)[at];
            return v == 0 ? QVariant() : QVariant(v);
        }
    }
    const QString t = f.GetText();
    return t.isEmpty() ? QVariant() : QVariant(t);
}

// Rows of a grid read now on the interface thread, record by record through the grid's own
// columns (a grid over a dataset the worker cannot open again, or over the page's arrays).
std::unique_ptr<ExportRowSource> copiedRows(TTavDBGrid& g, const std::vector<int>& cols) {
    std::vector<std::vector<QVariant>> rows;
    grid::GridDataSet* ds = g.GetDataSource();
    const int saved = g.RecordIndex;
    const int n = ds ? ds->recordCount() : g.RowCount() - g.GetFixedRows() - g.Footer.RowCount;
    for (int i = 0; i < n; ++i) {
        const int prev = ds ? ds->setReadRecord(i + 1) : 0;
        g.RecordIndex = i;
        std::vector<QVariant> row;
        for (int c : cols) {
            const auto* dc = g.Column(c);
            // A text the page put into a cell of an unbound grid (the crop names of the figure
            // windows) is what the grid paints there, before anything its column holds.
            const QString cellText = ds ? QString() : g.Cell(c, g.GetFixedRows() + i);
            if (!cellText.isEmpty()) row.emplace_back(cellText);
            else if (!dc) row.emplace_back();
            else if (dc->Field.Field) {
                // The text the cell shows (a yes/no field by its words, a date in its format).
                if (isNumericColumn(dc->Field) && !dc->Field.Field->isNull())
                    row.push_back(NumberAsShown(dc->Field.Field->value(), [dc] { return dc->Field.GetDisplayText(); }));
                else
                    row.emplace_back(dc->Field.GetDisplayText());
            } else row.push_back(unboundValue(dc->Field, i));
        }
        rows.push_back(std::move(row));
        if (ds) ds->setReadRecord(prev);
    }
    g.RecordIndex = saved;
    return std::make_unique<MemoryRowSource>(std::move(rows));
}

// Whether a column of a bound grid shows values the page keeps beside the dataset (the figure
// columns of the agricultural pages): a read of the dataset alone cannot give them.
bool hasPageArrays(const TTavDBGrid& g, const std::vector<int>& cols) {
    for (int c : cols)
        if (const auto* dc = g.Column(c); dc && !dc->Field.Field && dc->Field.DataKind != TTavField::NoData)
            return true;
    return false;
}

}  // namespace

std::unique_ptr<ExportRowSource> RowSourceOfGrid(TTavDBGrid& g) {
    const auto cols = ExportedGridColumns(g);
    auto* bound = dynamic_cast<grid::DbGridDataSet*>(g.GetDataSource());
    db::DataSet* ds = bound ? bound->dataSet() : nullptr;
    if (!ds || !ds->connection() || ds->connection()->path().isEmpty()
        || ds->connection()->path() == QLatin1String(":memory:") || hasPageArrays(g, cols))
        return copiedRows(g, cols);
    std::vector<DataSetRowSource::Column> columns;
    for (int c : cols) {
        DataSetRowSource::Column col;
        if (const auto* dc = g.Column(c)) {
            if (dc->Field.Field) {
                col.fieldName = dc->Field.Field->fieldName();
                col.numeric = isNumericColumn(dc->Field);
                // A value shown by the name its pick list gives the code of another field.
                if (dc->PickList && !dc->KeyFieldName.isEmpty() && dc->Field.Field->hasTextHandler()) {
                    col.keyFieldName = dc->KeyFieldName;
                    for (int i = 0; i < dc->PickList->count(); ++i)
                        col.keyTexts.insert(dc->PickList->at(i).id, dc->PickList->at(i).text);
                }
            } else if (dc->Field.Kind == TTavField::KindRowNumber) {
                col.rowNumber = true;
            }
        }
        columns.push_back(col);
    }
    return std::make_unique<DataSetRowSource>(*ds, ds->connection()->path(), std::move(columns));
}

}  // namespace velm::excel
