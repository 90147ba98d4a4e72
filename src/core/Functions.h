#pragma once
#include "platform/AppMessageBox.h"
#include "platform/SqlText.h"
#include <QString>

namespace velm {

// Puts "||" (the grid header's line break) in place of the last blank seen once a run of
// `lineLength` characters is reached; the last character is never examined.
QString WrapCaption(const QString& text, int lineLength);

// Display formats of specific values and of values, with LenSCCost and LenCost decimals.
struct CostFormats {
    QString SCCost;
    QString Cost;
};
// Builds the two formats from the given decimals; a zero shows as "-" or as nothing.
CostFormats MakeCostFormats(int lenSCCost, int lenCost, bool zeroAsDash);
// The same with LenSCCost and LenCost read from the open project.
CostFormats SetCostFormats(bool zeroAsDash);

// MAX / MIN of an SQL expression over the type-3 plots joined with Parcels; 0 when none.
// The expression comes from the program's own column list, never from typed text.
double Type3MaxOf(const QString& expression);
double Type3MinOf(const QString& expression);

}  // namespace velm
