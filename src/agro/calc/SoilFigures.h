#pragma once
// The figures behind the values of listed soil rows: normative yields, gross incomes and
// cultivation costs, computed in the order in which a page lists the rows.
#include "AgroData.h"
#include "AgroReader.h"
#include "YieldCalculator.h"
#include "platform/db/Connection.h"
#include <QString>
#include <functional>
#include <vector>

namespace velm::agro {

// Identity of a soil row in `ZorPochvy`.
struct SoilRowId {
    qint64 zorId = 0;
    qint64 regPochvaId = 0;
    int agroZoneNo = 0;
    bool operator==(const SoilRowId&) const = default;
    auto operator<=>(const SoilRowId&) const = default;
};

// The figures of every listed row. Entry i of rows and of the result records belongs to the
// i-th listed row; a refused calculation keeps every figure at 0 (so that a grid bound to the
// records shows empty cells) and says why in `refusal`.
struct SoilFigures {
    AgroReference ref;
    std::vector<SoilRow> rows;
    YieldResults results;
    QString refusal;

    int rowCount() const { return static_cast<int>(rows.size()); }
    bool valid(int i) const { return refusal.isEmpty() && i >= 0 && i < rowCount(); }
};

// Reads the reference data and the soil rows of a land user (or of every land user of an
// address, as ReadSoilRows selects them) and computes their figures in the order of `listed`;
// a listed row that the selection lacks keeps its figures at 0. `proceed` is asked before each
// row with its 0-based index; false cancels, leaving the remaining rows at 0.
SoilFigures ComputeSoilFigures(const db::Connection& c, qint64 zorId, const QString& addressCode,
                               const std::vector<SoilRowId>& listed, const std::function<bool(int)>& proceed = {});
// The same with the rows a condition selects (see AgroReader.h).
SoilFigures ComputeSoilFigures(const db::Connection& c, const SoilRowsCondition& selection,
                               const std::vector<SoilRowId>& listed, const std::function<bool(int)>& proceed = {});

}  // namespace velm::agro
