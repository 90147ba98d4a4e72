/*
 * Computes the normative yields that the calculation windows show. An empty row list returns an
 * empty outcome without reading anything, and a missing method table refuses before any row runs.
 */
#include "SoilYields.h"
#include "AgroReader.h"
#include "MethodTables.h"

namespace velm::agro {

SoilYieldsOutcome CalcSoilYields(const db::Connection& c, const std::vector<SoilRow>& rows,
                                 const std::function<bool(int)>& proceed) {
    SoilYieldsOutcome out;
    if (rows.empty()) return out;
    const AgroReference ref = ReadAgroReference(c);
    out.refusal = MissingMethodTable(ref);
    if (!out.refusal.isEmpty()) return out;
    YieldCalculator calculator(ref);
    out.results = calculator.calcYields(rows, proceed);
    if (!out.results.missingCoefficient.isEmpty()) {
        out.refusal = MissingCoefficientRefusal(out.results.missingCoefficient);
        // Any one row's missing coefficient discards the figures of every row, not just that
        // row's.
        out.results = YieldResults{};
    }
    return out;
}

}  // namespace velm::agro
