/*
 * Flattens multi-line field labels and builds the list of columns the filter offers, each labelled
 * with the caption of its header group. The group caption is carried from column to column as the
 * loop walks left to right.
 */
#include "ColumnLabels.h"
#include "TavDBGrid.h"

namespace velm::grid {

QString OneLineLabel(const QString& displayLabel) {
    QString s = displayLabel;
    // "||" is replaced before anything else: "Sum||total" becomes "Sum total", and "Sum-\nmed"
    // becomes "Summed" once "- " has gone.
    s.replace(QStringLiteral("||"), QStringLiteral(" "));
    s.remove(QStringLiteral("- "));
    s.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    s.replace(QLatin1Char('\n'), QLatin1Char(' '));
    return s;
}

std::vector<ListedColumn> FilterColumns(const TTavDBGrid& grid) {
    std::vector<ListedColumn> out;
    const int r = grid.Header.CaptionRow;
    QString group;
    for (int c = 0; c < grid.GetColCount(); ++c) {
        // Group captions exist only when the caption row has a row above it; with the caption row
        // at 0 every label stands alone.
        if (r > 0) {
            // The group carries over to later columns until a cell with a zero horizontal and
            // positive vertical span clears it, or a caption in the row above replaces it.
            const QPoint span = grid.Header.GetCellSpan(c, r);
            const TTavHeaderColumn* above = grid.GetHeaderCell(c, r - 1);
            if (span.x() == 0 && span.y() > 0) group.clear();
            else if (above && !above->Caption.isEmpty()) group = OneLineLabel(above->Caption);
        }
        const TTavDataColumn* column = grid.Column(c);
        const GridField* f = column ? column->Field.Field : nullptr;
        // A field kept out of sight (the code behind a factor's value) is no column to choose.
        if (!f || f->fieldKind() != fkData || !f->visible()) continue;
        const QString label = OneLineLabel(f->displayLabel());
        // With group "Amounts" and label "Paid", the column is listed as "Amounts Paid".
        out.push_back({c, group.isEmpty() ? label : group + QLatin1Char(' ') + label});
    }
    return out;
}

}  // namespace velm::grid
