#pragma once
#include "core/Functions.h"
#include <vector>

namespace velm {

namespace db { class DataSet; }

// Gives the money fields of the datasets their display formats: a floating-point or currency
// field whose name contains "SCCost" takes the specific-value format; otherwise one whose name
// contains "Cost" or "Servitut" takes the value format (case-sensitive, in this order); other
// fields keep theirs.
void ApplyMoneyFormats(const std::vector<db::DataSet*>& datasets, const CostFormats& formats);

}  // namespace velm
