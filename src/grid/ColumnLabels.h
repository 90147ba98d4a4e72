#pragma once
#include <QString>
#include <vector>

namespace velm::grid {

class TTavDBGrid;

// A grid column as the tools list it: its column number and the label shown.
struct ListedColumn {
    int col;
    QString label;
};

// A field's display label on one line: "||" becomes a blank, "- " is removed.
QString OneLineLabel(const QString& displayLabel);

// The columns the filter offers (bound fields of kind data that are not kept out of sight), each
// label preceded by the group caption of the header row above the caption row.
std::vector<ListedColumn> FilterColumns(const TTavDBGrid& grid);

}  // namespace velm::grid
