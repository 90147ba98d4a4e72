#pragma once
// The normative yields of soil rows as the calculation windows show them: the project's method
// tables are checked first, and a row that needs a coefficient the project lacks refuses the
// whole calculation, so that no figure on the screen comes from a missing coefficient.
#include "YieldCalculator.h"
#include "platform/db/Connection.h"
#include <functional>
#include <vector>

namespace velm::agro {

struct SoilYieldsOutcome {
    // Not empty: the one message that refuses the calculation (it names the table); the
    // results are then empty.
    QString refusal;
    YieldResults results;
};

// Reads the reference data and computes the rows in their given order. `proceed` is asked
// before each row (0-based); false cancels, leaving the remaining rows at 0.
SoilYieldsOutcome CalcSoilYields(const db::Connection& c, const std::vector<SoilRow>& rows,
                                 const std::function<bool(int)>& proceed = {});

}  // namespace velm::agro
