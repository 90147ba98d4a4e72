#pragma once
#include "AgroData.h"
#include "K4Calculator.h"
#include <QLocale>
#include <QString>
#include <functional>
#include <vector>

namespace velm::agro {

// Normative yields (centners per hectare), gross incomes and cultivation costs (roubles per
// hectare) of the soil rows of a land user, one 17-entry record per row (entry k = crop k),
// with the yield-data text and the error protocol of the run (lines end with CR LF).
struct YieldResults {
    std::vector<CropValues> yields;
    std::vector<CropValues> income;
    std::vector<CropValues> expense;
    QString dataText;
    QString errorText;
    // The first row that needed a coefficient the project lacks (a table, record, key or column
    // of the method): "code: message"; empty when every row found its coefficients.
    QString missingCoefficient;
    // Per row: true when its yields were computed for every crop; false for a row the
    // calculation stopped with a line of the error protocol (or a cancel did not reach).
    std::vector<bool> complete;
    bool cancelled = false;
    int rowCount() const { return static_cast<int>(yields.size()); }
};

// The normative-yield calculation: the yield of every crop on every soil row is the sub-zone's
// agro-climatic potential times the soil coefficients K1 (humus), K2 (humus horizon), K3 (clay)
// and K4 (negative properties) for mineral soils, or K4, K5 (crop) and K6 (peat decomposition)
// for peat soils; cereals take it unchanged, the other crops through the sub-zone's ratios.
// A problem of one row stops that row only, with one line in the error protocol.
// Whether calcYields writes the yield-data text: the yields page shows it; a valuation run has no
// use for it, and it takes several kilobytes per soil row.
enum class YieldTrace { Kept, Dropped };

class YieldCalculator {
public:
    explicit YieldCalculator(const AgroReference& ref, const QLocale& locale = QLocale());

    // Computes every row in order. `proceed` (optional) is asked before each row with its
    // 0-based index; false cancels the run, leaving the remaining rows at 0.
    YieldResults calcYields(const std::vector<SoilRow>& rows, const std::function<bool(int)>& proceed = {},
                            YieldTrace trace = YieldTrace::Kept);

    // Computes one row into the given records; the records are set to 0 first. Coefficients are reused from the previous call for the same soil variety
    // and sub-zone. False when the row stopped with a line of the error protocol.
    bool calcSoilYields(const SoilRow& row, CropValues& yields, CropValues& income,
                        CropValues& expense, QString* dataText, QString* errorText);

    // Forgets the cached coefficients.
    void clearCache() { cacheValid_ = false; }

    // Coefficient lookups; a negative result means that no coefficient exists.
    // h: humus content in tenths of a percent.
    double calcK1(int h, int litologyId, int cropNo) const;
    double calcK2(int heightG) const;
    double calcK3(int percentGl) const;
    double calcK5(int cropNo) const;
    double calcK6(const SoilRow& row) const;

private:
    struct Coefficients {
        CropValues k1{}, k4{}, k5{};
        double k2 = 0, k3 = 0, k6 = 0;
    };
    // Runs the row; returns normally or throws CalcError.
    void computeRow(const SoilRow& row, CropValues& yields, CropValues& income, CropValues& expense,
                    QString* dataText, QString* errorText);
    QString num(double v) const;

    const AgroReference& ref_;
    QLocale locale_;
    K4Calculator k4_;
    // Coefficients of the row computed last, keyed by soil variety and sub-zone.
    bool cacheValid_ = false;
    QString lastCalcError_;  // message of the CalcError that stopped the current row
    qint64 cacheVariety_ = 0;
    int cacheZone_ = 0;
    Coefficients cache_;
};

}  // namespace velm::agro
