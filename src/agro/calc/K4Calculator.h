#pragma once
#include "AgroData.h"
#include <QLocale>
#include <QString>

namespace velm::agro {

// Factor of one K4 table for one soil and crop. A table that does not apply gives
// {false, 1}; one that applies but gives the crop no yield gives {true, 0}.
struct K4Factor {
    bool applied = false;
    double value = 1.0;
};

// The soil data the K4 tables are keyed by (read from the soil row as whole numbers).
struct K4Soil {
    int pochvaId = 0;
    int litologyId = 0;
    int heightG = 0;
    std::array<int, 6> signs{};
    static K4Soil of(const SoilRow& row);
};

// The yield coefficient K4 of a soil and crop: the product of the factors of every applicable
// table `T5_1` ... `T5_18` (negative soil properties: salinity, solonetz character, lithology,
// slope, stoniness, carbonates, compaction, waterlogging). Each applied factor writes a trace
// line into the yield-data text.
class K4Calculator {
public:
    explicit K4Calculator(const AgroReference& ref, const QLocale& locale = QLocale())
        : ref_(ref), locale_(locale) {}

    // K4 of crop 1..16 on the soil. Throws CalcError when a table lacks a column or a key row;
    // currentTable() then tells which table failed.
    double calc(const K4Soil& soil, int cropNo, QString* dataText);

    // Number of the table being consulted (1, 2, 3, 456 for the combined table 5.4-5.6, 7 ... 18);
    // 0 outside a determination.
    int currentTable() const { return currentTable_; }

    // The single table lookups, exposed for tests.
    K4Factor lookupT5_1(int sign, int pochvaId, int cropNo);
    K4Factor lookupT5_2(int sign, int pochvaId, int cropNo);
    K4Factor lookupT5_3(int sign, int pochvaId, int cropNo);
    K4Factor lookupT5_4_5_6(int litologyId, int cropNo);
    K4Factor lookupT5_7(int signA, int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_8(int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_9(int signB, int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_10(int sign, int heightG, int litologyId, int cropNo);
    K4Factor lookupT5_11(int sign, int meliorationCode, int cropNo);
    K4Factor lookupT5_12(int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_13(int signB, int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_14(int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_15(int signA, int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_16(int signB, int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_17(int signA, int pochvaId, int litologyId, int cropNo);
    K4Factor lookupT5_18(int pochvaId, int litologyId, int cropNo);

    // Slope group of table 5.10 from thickness and lithology; 0 when the table does not apply.
    static int slopeGroup(int heightG, int litologyId);
    // Representative soil of the substitution lists A (5.7, 5.15, 5.17), B (5.8, 5.18) and
    // C (5.14); 0 when the soil type is not listed.
    static int soilMapA(int pochvaId);
    static int soilMapB(int pochvaId);
    static int soilMapC(int pochvaId);

private:
    void trace(const QString& line, QString* dataText) const;
    QString num(double v) const;

    const AgroReference& ref_;
    QLocale locale_;
    int currentTable_ = 0;
};

}  // namespace velm::agro
