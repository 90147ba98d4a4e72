/*
 * Computes normative yields, incomes and expenses for a given list of soil rows, reading the
 * reference data and whatever rows the selection holds. Results are laid out in the order of
 * `listed`; a listed row the selection does not hold keeps an empty SoilRow and zero results.
 * `refusal` is set, with no results copied, when method tables are missing or a valued row lacks a
 * coefficient.
 */
#include "SoilFigures.h"
#include "AgroReader.h"
#include "MethodTables.h"
#include <algorithm>
#include <map>

namespace velm::agro {

namespace {

// Each vector gets one default entry per listed row.
void SizeResults(YieldResults& r, std::size_t n) {
    r.yields.assign(n, CropValues{});
    r.income.assign(n, CropValues{});
    r.expense.assign(n, CropValues{});
}

}  // namespace

SoilFigures ComputeSoilFigures(const db::Connection& c, qint64 zorId, const QString& addressCode,
                               const std::vector<SoilRowId>& listed, const std::function<bool(int)>& proceed) {
    return ComputeSoilFigures(c, BuildSoilRowsCondition(zorId, addressCode), listed, proceed);
}

SoilFigures ComputeSoilFigures(const db::Connection& c, const SoilRowsCondition& selection,
                               const std::vector<SoilRowId>& listed, const std::function<bool(int)>& proceed) {
    SoilFigures f;
    f.ref = ReadAgroReference(c);
    f.rows.assign(listed.size(), SoilRow{});
    SizeResults(f.results, listed.size());
    std::map<SoilRowId, std::size_t> position;
    // Duplicate IDs keep their first index, because emplace does not overwrite.
    for (std::size_t i = 0; i < listed.size(); ++i) position.emplace(listed[i], i);
    // The rows the selection holds, in list order, with their places in the list.
    std::vector<std::size_t> place;
    for (SoilRow& r : ReadSoilRows(c, selection)) {
        // Rows the selection holds that are not in the list are skipped.
        auto it = position.find({r.zorId, r.regPochvaId, r.agroZoneNo});
        if (it == position.end()) continue;
        f.rows[it->second] = std::move(r);
        place.push_back(it->second);
    }
    // Sorting puts the present rows in list order, so computed result j belongs to list position
    // `place[j]`.
    std::sort(place.begin(), place.end());
    // When no listed row is present, the result is returned without a table check or refusal.
    if (place.empty()) return f;
    f.refusal = MissingMethodTable(f.ref);
    if (!f.refusal.isEmpty()) return f;

    std::vector<SoilRow> present;
    present.reserve(place.size());
    for (std::size_t i : place) present.push_back(f.rows[i]);
    YieldCalculator calculator(f.ref);
    // The callback receives the row's position in the list, not among the present rows. A null
    // `proceed` means the calculation always continues.
    YieldResults computed = calculator.calcYields(present, [&](int j) {
        return !proceed || proceed(static_cast<int>(place[std::size_t(j)]));
    });
    // A row valued without one of its coefficients would show made-up figures: show none.
    if (!computed.missingCoefficient.isEmpty()) {
        f.refusal = MissingCoefficientRefusal(computed.missingCoefficient);
        return f;
    }
    // Scatters each computed result back to its row's list position.
    for (std::size_t j = 0; j < place.size(); ++j) {
        f.results.yields[place[j]] = computed.yields[j];
        f.results.income[place[j]] = computed.income[j];
        f.results.expense[place[j]] = computed.expense[j];
    }
    f.results.dataText = std::move(computed.dataText);
    f.results.errorText = std::move(computed.errorText);
    f.results.cancelled = computed.cancelled;
    return f;
}

}  // namespace velm::agro
