/*
 * Computes a soil's K4 factor for one crop as the product of coefficients read from tables
 * T5_1..T5_18. Each lookup first tests whether its table applies to the soil type, sign and
 * lithology. When it does not, it returns 1 marked not applied; when the table gives the crop no
 * group, it returns an applied 0. Otherwise it reads the coefficient by crop group, or a row, and
 * a column named from the sign or lithology. calc multiplies in the soil-wide tables, then walks
 * the soil's signs once, then compaction and one waterlogging branch chosen by the melioration
 * sign, tracing each applied factor. Each lookup sets currentTable_ to its table, and calc resets
 * it to 0 at both ends.
 */
#include "K4Calculator.h"
#include "CalcText.h"
#include <utility>

namespace velm::agro {

namespace {

// Both bounds inclusive.
bool in(int v, int lo, int hi) { return v >= lo && v <= hi; }

// Crop groups of the tables: the row or column a crop reads; 0 when the table gives the crop
// no yield (factor 0).
int groupM1(int crop, bool solonetz) {
    // Crops 1..4 share group 1, others read their own number (potato 5 -> 5); silage maize 8 and
    // crops 14..16 are excluded, and on solonetz fibre flax 10 as well.
    if (crop == 8 || crop > 13 || (solonetz && crop == 10)) return 0;
    return crop <= 4 ? 1 : crop;
}
int groupM2(int crop) {
    if (crop == 8 || crop > 13) return 0;
    // As table 5.1's grouping, but soy 13 joins group 1.
    return (crop <= 4 || crop == 13) ? 1 : crop;
}
int groupM3(int crop) {
    if (crop == 8 || crop > 13) return 0;
    if (crop <= 4 || crop == 13) return 1;
    // Grain maize, flax and sunflower (9, 10, 12) read the potato column 5.
    if (crop == 9 || crop == 10 || crop == 12) return 5;
    return crop;
}
int groupM4(int crop) {
    if (crop == 8 || crop > 13) return 0;
    if (crop <= 4 || crop == 13) return 1;
    // Unlike groupM3, flax 10 keeps its own column.
    if (crop == 9 || crop == 12) return 5;
    return crop;
}
int groupM5(int crop) {
    if (crop == 8 || crop > 13) return 0;
    if (crop <= 4 || crop == 13) return 1;
    // Sunflower 12 reads grain maize's column 9.
    if (crop == 12) return 9;
    return crop;
}
int groupM6(int crop) {
    // Only crops 1..4 and 7 (group 1) and perennial grasses 6 get a value; potato and crops above
    // 7 are excluded.
    if (crop <= 4 || crop == 7) return 1;
    if (crop == 6) return 6;
    return 0;
}
// Tables 5.16..5.18 give a value only for perennial grasses; every other crop is excluded.
int groupM7(int crop) { return crop == 6 ? 6 : 0; }

// Column number of the L columns (tables 5.9, 5.13, 5.16) for a lithology.
int lithologyColumn(int lit) {
    // Several lithologies share a column: 24 reads L12, 26 reads L14, 25 reads L13, 10 reads L9,
    // 29 reads L28; any other lithology reads its own number.
    switch (lit) {
    case 21: case 24: return 12;
    case 23: case 26: return 14;
    case 22: case 25: return 13;
    case 10: case 11: return 9;
    case 29: return 28;
    default: return lit;
    }
}

using SoilMap = std::initializer_list<std::pair<int, int>>;

// Soil-substitution lists: (soil type, representative), searched in order.
const SoilMap kMapA = {
    {341, 341}, {361, 341}, {391, 341}, {601, 341},
    {342, 342}, {343, 342}, {362, 342}, {392, 342}, {602, 342}, {751, 342}, {752, 342}, {753, 342}, {781, 342},
    {371, 371}, {611, 371}, {731, 371}, {761, 371}, {762, 371}, {782, 371}, {823, 371}, {833, 371}, {834, 371},
    {372, 372}, {612, 372}, {732, 372},
    {711, 711}, {712, 711}, {733, 711}, {763, 711}, {851, 711}};
// List A with 823, 833 and 834 dropped and 821, 822, 831 and 832 added, all to 371.
const SoilMap kMapB = {
    {341, 341}, {361, 341}, {391, 341}, {601, 341},
    {342, 342}, {343, 342}, {362, 342}, {392, 342}, {602, 342}, {751, 342}, {752, 342}, {753, 342}, {781, 342},
    {371, 371}, {611, 371}, {731, 371}, {761, 371}, {762, 371}, {782, 371}, {821, 371}, {822, 371}, {831, 371},
    {832, 371},
    {372, 372}, {612, 372}, {732, 372},
    {711, 711}, {712, 711}, {733, 711}, {763, 711}, {851, 711}};
// List B, except that the soils B sends to 711 go to 372 here, and 711 itself has no entry of its
// own.
const SoilMap kMapC = {
    {341, 341}, {361, 341}, {391, 341}, {601, 341},
    {342, 342}, {343, 342}, {362, 342}, {392, 342}, {602, 342}, {751, 342}, {752, 342}, {753, 342}, {781, 342},
    {371, 371}, {611, 371}, {731, 371}, {761, 371}, {762, 371}, {782, 371}, {821, 371}, {822, 371}, {831, 371},
    {832, 371},
    {372, 372}, {612, 372}, {732, 372}, {711, 372}, {712, 372}, {733, 372}, {763, 372}, {851, 372}};

// Returns 0 when the soil is not listed; no list has 0 as a representative, so callers read 0 as
// no match.
int findIn(const SoilMap& map, int soil) {
    for (const auto& [from, to] : map)
        if (from == soil) return to;
    return 0;
}

// Lithologies 2..6 and 27 and above.
bool waterloggingLithology(int lit) { return in(lit, 2, 6) || lit >= 27; }
bool peatWaterloggingLithology(int lit) { return lit == 12 || lit == 21 || lit == 24; }

// Tables 5.9, 5.13 and 5.16 apply outside the peat lithologies when the soil has a sign B,
// or, without one, for the soil types whose tens part is 18..29, 62, 64, 79 or 80.
bool signBTablesApply(int signB, int pochvaId, int lit) {
    // Lithologies 15..20 are excluded even with a sign B; without one, soil 625 qualifies because
    // its tens part is 62.
    if (in(lit, 15, 20)) return false;
    if (signB != 0) return true;
    const int tens = pochvaId / 10;
    return in(tens, 18, 29) || tens == 62 || tens == 64 || tens == 79 || tens == 80;
}

// Representative of tables 5.15 and 5.17: list A, else from sign A (51, 54 -> 342; 52, 55 -> 371).
int representative15(int signA, int pochvaId) {
    // Unlike table 5.7, signs 53 and 56 give no representative here.
    if (const int r = findIn(kMapA, pochvaId)) return r;
    if (signA == 51 || signA == 54) return 342;
    if (signA == 52 || signA == 55) return 371;
    return 0;
}

bool tables15Apply(int signA, int lit) {
    // Sign 0 passes, so a soil found in list A with no sign A qualifies on lithology 2..4 or 27
    // and above.
    const bool signOk = signA == 0 || signA == 51 || signA == 52 || signA == 54 || signA == 55;
    return signOk && (in(lit, 2, 4) || lit >= 27);
}

// A not-applied factor leaves K4 unchanged and writes no trace; an excluded one counts as applied
// with value 0, so K4 becomes 0 and the trace shows 0.
const K4Factor kNotApplied{false, 1.0};
const K4Factor kExcluded{true, 0.0};

// col("P", 8) gives "P8".
QString col(const char* letter, int n) { return QLatin1String(letter) + QString::number(n); }

}  // namespace

// Copies the four fields calc reads; signs is the row's sign list, walked by calc in its stored
// order.
K4Soil K4Soil::of(const SoilRow& row) {
    K4Soil s;
    s.pochvaId = row.pochvaId;
    s.litologyId = row.litologyId;
    s.heightG = row.heightG;
    s.signs = row.priznId;
    return s;
}

int K4Calculator::soilMapA(int pochvaId) { return findIn(kMapA, pochvaId); }
int K4Calculator::soilMapB(int pochvaId) { return findIn(kMapB, pochvaId); }
int K4Calculator::soilMapC(int pochvaId) { return findIn(kMapC, pochvaId); }

// Order matters: height 41 or more outside lithologies 9..26 gives 2 before any other test (height
// 50, lithology 3 -> 2; height 30, lithology 3 -> 3); lithologies 9..14 and 21..26 ignore height.
int K4Calculator::slopeGroup(int heightG, int lit) {
    if (heightG >= 41 && !in(lit, 9, 26)) return 2;
    if (heightG < 41 && (lit == 2 || lit == 4 || lit == 7 || lit == 8)) return 1;
    if (heightG < 41 && (lit == 3 || lit == 5 || lit == 6)) return 3;
    if (in(lit, 9, 11)) return 4;
    if (lit == 12 || lit == 14 || lit == 21 || lit == 23 || lit == 24 || lit == 26) return 5;
    if (lit == 13 || lit == 22 || lit == 25) return 6;
    return 0;
}

// Applies for sign 0 or 8..14, sign 0 only on soils 771..783; on those soils any qualifying sign
// is replaced by 14. Signs 12 and 13 read column P8.
K4Factor K4Calculator::lookupT5_1(int sign, int pochvaId, int cropNo) {
    currentTable_ = 1;
    const bool saltMarsh = in(pochvaId, 771, 783);
    if (!(sign == 0 || in(sign, 8, 14)) || !(saltMarsh || sign != 0)) return kNotApplied;
    if (saltMarsh) sign = 14;
    const int g = groupM1(cropNo, false);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_1"));
    const int r = t.locate({QStringLiteral("VegetableID")}, {g});
    return {true, t.value(r, col("P", (sign == 12 || sign == 13) ? 8 : sign))};
}

// Same pattern as table 5.1 for soils 741..763 and signs 15..20, with the sign forced to 15 on
// those soils.
K4Factor K4Calculator::lookupT5_2(int sign, int pochvaId, int cropNo) {
    currentTable_ = 2;
    const bool solonetz = in(pochvaId, 741, 763);
    if (!(sign == 0 || in(sign, 15, 20)) || !(solonetz || sign != 0)) return kNotApplied;
    if (solonetz) sign = 15;
    const int g = groupM1(cropNo, true);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_2"));
    const int r = t.locate({QStringLiteral("VegetableID")}, {g});
    return {true, t.value(r, col("P", sign))};
}

K4Factor K4Calculator::lookupT5_3(int sign, int pochvaId, int cropNo) {
    currentTable_ = 3;
    // Reads the record at position sign - 43, so sign 44 reads record 1 and 47 record 4.
    if (!in(pochvaId, 741, 763) || !in(sign, 44, 47)) return kNotApplied;
    const int g = groupM6(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_3"));
    return {true, t.value(t.record(sign - 43), col("V", g))};
}

K4Factor K4Calculator::lookupT5_4_5_6(int lit, int cropNo) {
    currentTable_ = 456;
    // Row keyed by lithology, for lithologies 7..14 and 21..26.
    if (!in(lit, 7, 14) && !in(lit, 21, 26)) return kNotApplied;
    const int g = groupM2(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_4_5_6"));
    const int r = t.locate({QStringLiteral("LitologyID")}, {lit});
    return {true, t.value(r, col("V", g))};
}

K4Factor K4Calculator::lookupT5_7(int signA, int pochvaId, int lit, int cropNo) {
    currentTable_ = 7;
    if (!waterloggingLithology(lit)) return kNotApplied;
    // List A first; only when the soil is not listed does sign A pick a representative, for
    // example sign 55 -> 371 and 56 -> 372.
    int rep = soilMapA(pochvaId);
    if (rep == 0) {
        if (signA == 51 || signA == 54) rep = 342;
        else if (signA == 52 || signA == 55) rep = 371;
        else if (signA == 53 || signA == 56) rep = 372;
    }
    if (rep == 0) return kNotApplied;
    const int g = groupM3(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_7"));
    // The row is keyed by representative and lithology together.
    const int r = t.locate({QStringLiteral("PochvaID"), QStringLiteral("LitologyID")}, {rep, lit});
    return {true, t.value(r, col("V", g))};
}

K4Factor K4Calculator::lookupT5_8(int pochvaId, int lit, int cropNo) {
    currentTable_ = 8;
    const int rep = soilMapB(pochvaId);
    // Needs both a peat waterlogging lithology (12, 21, 24) and a soil in list B.
    if (!peatWaterloggingLithology(lit) || rep == 0) return kNotApplied;
    const int g = groupM3(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_8"));
    const int r = t.locate({QStringLiteral("PochvaID")}, {rep});
    return {true, t.value(r, col("V", g))};
}

K4Factor K4Calculator::lookupT5_9(int signB, int pochvaId, int lit, int cropNo) {
    currentTable_ = 9;
    if (!signBTablesApply(signB, pochvaId, lit)) return kNotApplied;
    const int g = groupM4(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_9"));
    const int r = t.locate({QStringLiteral("VegetableID"), QStringLiteral("PriznakDopID")}, {g, signB});
    // The column comes from the lithology, the row from the crop group and sign B.
    return {true, t.value(r, col("L", lithologyColumn(lit)))};
}

K4Factor K4Calculator::lookupT5_10(int sign, int heightG, int lit, int cropNo) {
    currentTable_ = 10;
    // Reads the record at slope-group position 1..6 and column P plus the sign, for signs 1..5
    // only.
    const int group = slopeGroup(heightG, lit);
    if (!in(sign, 1, 5) || group == 0) return kNotApplied;
    const CoefTable& t = ref_.table(QStringLiteral("T5_10"));
    return {true, t.value(t.record(group), col("P", sign))};
}

K4Factor K4Calculator::lookupT5_11(int sign, int meliorationCode, int cropNo) {
    currentTable_ = 11;
    // Melioration codes 0, 1 and 3 only; the row is keyed by sign and code, potato reads V5 and
    // every other crop VAll.
    const bool codeOk = meliorationCode == 0 || meliorationCode == 1 || meliorationCode == 3;
    const bool signOk = sign == 21 || in(sign, 32, 43) || sign == 57 || sign == 83;
    if (!codeOk || !signOk) return kNotApplied;
    const CoefTable& t = ref_.table(QStringLiteral("T5_11"));
    const int r = t.locate({QStringLiteral("PriznakDopID"), QStringLiteral("PriznakMelioratID")}, {sign, meliorationCode});
    return {true, t.value(r, cropNo == crop::Potato ? QStringLiteral("V5") : QStringLiteral("VAll"))};
}

K4Factor K4Calculator::lookupT5_12(int pochvaId, int lit, int cropNo) {
    currentTable_ = 12;
    // Records by position: lithology 15 reads record 1, up to 20 reading record 6.
    if (!in(lit, 15, 20) || !IsOrganicSoil(pochvaId)) return kNotApplied;
    const int g = groupM5(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_12"));
    return {true, t.value(t.record(lit - 14), col("V", g))};
}

K4Factor K4Calculator::lookupT5_13(int signB, int pochvaId, int lit, int cropNo) {
    currentTable_ = 13;
    if (!signBTablesApply(signB, pochvaId, lit)) return kNotApplied;
    const int g = groupM4(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_13"));
    const int r = t.locate({QStringLiteral("VegetableID"), QStringLiteral("PriznakDopID")}, {g, signB});
    return {true, t.value(r, col("L", lithologyColumn(lit)))};
}

K4Factor K4Calculator::lookupT5_14(int pochvaId, int lit, int cropNo) {
    currentTable_ = 14;
    // As table 5.8 but through list C.
    const int rep = soilMapC(pochvaId);
    if (!peatWaterloggingLithology(lit) || rep == 0) return kNotApplied;
    const int g = groupM3(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_14"));
    const int r = t.locate({QStringLiteral("PochvaID")}, {rep});
    return {true, t.value(r, col("V", g))};
}

K4Factor K4Calculator::lookupT5_15(int signA, int pochvaId, int lit, int cropNo) {
    currentTable_ = 15;
    const int rep = representative15(signA, pochvaId);
    // Both the sign-and-lithology test and a representative are needed.
    if (!tables15Apply(signA, lit) || rep == 0) return kNotApplied;
    const int g = groupM3(cropNo);
    if (g == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_15"));
    const int r = t.locate({QStringLiteral("PochvaID"), QStringLiteral("LitologyID")}, {rep, lit});
    return {true, t.value(r, col("V", g))};
}

K4Factor K4Calculator::lookupT5_16(int signB, int pochvaId, int lit, int cropNo) {
    currentTable_ = 16;
    if (!signBTablesApply(signB, pochvaId, lit)) return kNotApplied;
    // Perennial grasses only; the row is keyed by sign B alone and the column by lithology.
    if (groupM7(cropNo) == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_16"));
    const int r = t.locate({QStringLiteral("PriznakDopID")}, {signB});
    return {true, t.value(r, col("L", lithologyColumn(lit)))};
}

K4Factor K4Calculator::lookupT5_17(int signA, int pochvaId, int lit, int cropNo) {
    currentTable_ = 17;
    const int rep = representative15(signA, pochvaId);
    if (!tables15Apply(signA, lit) || rep == 0) return kNotApplied;
    if (groupM7(cropNo) == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_17"));
    const int r = t.locate({QStringLiteral("PochvaID"), QStringLiteral("LitologyID")}, {rep, lit});
    // Always column V6, the perennial grasses' column.
    return {true, t.value(r, QStringLiteral("V6"))};
}

K4Factor K4Calculator::lookupT5_18(int pochvaId, int lit, int cropNo) {
    currentTable_ = 18;
    const int rep = soilMapB(pochvaId);
    if (!peatWaterloggingLithology(lit) || rep == 0) return kNotApplied;
    if (groupM7(cropNo) == 0) return kExcluded;
    const CoefTable& t = ref_.table(QStringLiteral("T5_18"));
    const int r = t.locate({QStringLiteral("PochvaID")}, {rep});
    return {true, t.value(r, QStringLiteral("V6"))};
}

void K4Calculator::trace(const QString& line, QString* dataText) const {
    WriteCalcLine(QStringLiteral("0"), line, dataText);
}

QString K4Calculator::num(double v) const { return FormatGeneral(v, locale_); }

double K4Calculator::calc(const K4Soil& soil, int cropNo, QString* dataText) {
    // Starts at 1 and multiplies in long double; a soil that no table applies to keeps K4 = 1.
    long double k4 = 1.0L;
    currentTable_ = 0;
    const int soilType = soil.pochvaId;
    const int lit = soil.litologyId;

    auto apply = [&](const K4Factor& f, const QString& line) {
        if (!f.applied) return false;
        k4 *= f.value;
        trace(line + num(f.value), dataText);
        return true;
    };
    auto signLine = [&](int sign) {
        if (sign != 0) trace(QStringLiteral("Код доп. признака: ") + QString::number(sign), dataText);
    };

    // Kinds looked up once per soil: the first sign that applies a kind's table fixes it.
    bool saltMarsh = false, solonetz = false, solonetzThickness = false, slope = false;
    bool stoniness = false, carbonates = false, solonetzCharacter = false;

    // Tried first with sign 0, which applies only on salt-marsh or solonetz soil ranges; a hit
    // marks the kind done, so no sign applies it a second time.
    saltMarsh = apply(lookupT5_1(0, soilType, cropNo), QStringLiteral("Солончаки (Табл. 5.1), K4 = "));
    solonetz = apply(lookupT5_2(0, soilType, cropNo), QStringLiteral("Солонцы (Табл. 5.2), K4 = "));
    // The two lithology tables are read once per soil, independent of signs.
    apply(lookupT5_4_5_6(lit, cropNo), QStringLiteral("Литологическое строение (Табл. 5.4,5,6), K4 = "));
    apply(lookupT5_12(soilType, lit, cropNo), QStringLiteral("Литологическое строение торфяной почвы (Табл. 5.12), K4 = "));

    // Only the first melioration sign (98 and up), first sign A (51..56) and first sign B (25..30)
    // are kept; later signs of the same kind are ignored.
    int melioration = 0, signA = 0, signB = 0, compaction = 0;
    for (const int sign : soil.signs) {
        if (melioration == 0 && sign >= 98) melioration = sign;
        if (signA == 0 && in(sign, 51, 56)) signA = sign;
        if (signB == 0 && in(sign, 25, 30)) signB = sign;

        // The first sign whose lookup applies fixes the kind; its sign code is traced just before
        // the factor.
        auto tryKind = [&](bool& done, const K4Factor& f, const char* line) {
            if (!f.applied) return;
            done = true;
            signLine(sign);
            apply(f, QString::fromUtf8(line));
        };
        if (!saltMarsh) tryKind(saltMarsh, lookupT5_1(sign, soilType, cropNo), "Солончаки (Табл. 5.1), K4 = ");
        if (!solonetz) tryKind(solonetz, lookupT5_2(sign, soilType, cropNo), "Солонцы (Табл. 5.2), K4 = ");
        if (!solonetzThickness)
            tryKind(solonetzThickness, lookupT5_3(sign, soilType, cropNo), "Мощность солонцов (Табл. 5.3), K4 = ");
        if (!slope) tryKind(slope, lookupT5_10(sign, soil.heightG, lit, cropNo), "Крутизна склонов (Табл. 5.10), K4 = ");
        // Table 5.11 serves three kinds told apart by sign: 36..42, 57 or 83, and 21, each read
        // with melioration code 0.
        if (!stoniness && in(sign, 36, 42))
            tryKind(stoniness, lookupT5_11(sign, 0, cropNo), "Каменистость и щебнистость (Табл. 5.11), K4 = ");
        if (!carbonates && (sign == 57 || sign == 83))
            tryKind(carbonates, lookupT5_11(sign, 0, cropNo), "Карбонатность (Табл. 5.11), K4 = ");
        if (!solonetzCharacter && sign == 21)
            tryKind(solonetzCharacter, lookupT5_11(sign, 0, cropNo), "Солонцеватость (Табл. 5.11), K4 = ");

        // The first of signs 32, 33 and 43 is held back and applied after the loop, once the
        // melioration sign is known.
        if (compaction == 0 && (sign == 32 || sign == 33 || sign == 43)) compaction = sign;
    }

    if (compaction != 0) {
        // Code 3 when a melioration sign was seen, else 1: signs 32 and 99 read row (32, 3).
        const int code = melioration != 0 ? 3 : 1;
        const K4Factor f = lookupT5_11(compaction, code, cropNo);
        if (f.applied) {
            signLine(compaction);
            trace(QStringLiteral("Код мелиорат. состояния: ") + QString::number(code), dataText);
            apply(f, QStringLiteral("Уплотнение гумусовых горизонтов (Табл. 5.11), K4 = "));
        }
    }

    // Waterlogging, by the melioration state: the first two tables both count; the third is
    // consulted only when neither applied.
    const QString line = QStringLiteral("Переувлажнение (Табл. 5.%1), K4 = ");
    auto applyWithSign = [&](const K4Factor& f, int sign, int table) {
        if (f.applied) signLine(sign);
        return apply(f, line.arg(table));
    };
    bool any = false;
    // No melioration sign reads 5.7, 5.8 and 5.9; sign 99 reads 5.15, 5.14 and 5.13; any other
    // sign of 98 and up reads 5.17, 5.18 and 5.16. In each branch the first two multiply in when
    // they apply, and the third is read only when neither did.
    if (melioration == 0) {
        any |= applyWithSign(lookupT5_7(signA, soilType, lit, cropNo), signA, 7);
        any |= apply(lookupT5_8(soilType, lit, cropNo), line.arg(8));
        if (!any) applyWithSign(lookupT5_9(signB, soilType, lit, cropNo), signB, 9);
    } else if (melioration == 99) {
        any |= applyWithSign(lookupT5_15(signA, soilType, lit, cropNo), signA, 15);
        any |= apply(lookupT5_14(soilType, lit, cropNo), line.arg(14));
        if (!any) applyWithSign(lookupT5_13(signB, soilType, lit, cropNo), signB, 13);
    } else {
        any |= applyWithSign(lookupT5_17(signA, soilType, lit, cropNo), signA, 17);
        any |= apply(lookupT5_18(soilType, lit, cropNo), line.arg(18));
        if (!any) applyWithSign(lookupT5_16(signB, soilType, lit, cropNo), signB, 16);
    }

    // Cleared so that no table number outlives the calculation.
    currentTable_ = 0;
    return static_cast<double>(k4);
}

}  // namespace velm::agro
