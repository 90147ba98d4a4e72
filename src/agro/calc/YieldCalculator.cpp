/*
 * Computes each soil row's crop yields, incomes and costs, and writes a data trace and an error
 * protocol. calcYields sizes every record, clears the coefficient cache and walks the rows. For
 * each row, calcSoilYields zeroes the records and runs computeRow. A RowStop means computeRow has
 * already logged the line. A CalcError is logged there, drops the cache and is remembered as the
 * missing coefficient. The cache is shared state: computeRow reuses coefficients while soil
 * variety and sub-zone repeat, and marks them valid only after a row finishes every crop.
 */
#include "YieldCalculator.h"
#include "CalcText.h"
#include <algorithm>
#include <cmath>

namespace velm::agro {

namespace {

// A row stopped with a line in the error protocol.
struct RowStop {};

// The code column for lines not tied to a row's code. Only the row's banner line and its own stop
// lines carry row.code.
const QString kNoPrefix = QStringLiteral("0");

}  // namespace

// ref_ is kept as a reference, so the AgroReference must outlive the calculator.
YieldCalculator::YieldCalculator(const AgroReference& ref, const QLocale& locale)
    : ref_(ref), locale_(locale), k4_(ref, locale) {}

QString YieldCalculator::num(double v) const { return FormatGeneral(v, locale_); }

YieldResults YieldCalculator::calcYields(const std::vector<SoilRow>& rows, const std::function<bool(int)>& proceed,
                                         YieldTrace trace) {
    YieldResults r;
    // With YieldTrace::Dropped this pointer is null and is passed as such to every data line. The
    // error protocol still goes to r.errorText.
    QString* const data = trace == YieldTrace::Kept ? &r.dataText : nullptr;
    const size_t n = rows.size();
    // All records are sized before the loop, so a cancelled run still has one zeroed entry per
    // row, with complete false.
    r.yields.assign(n, CropValues{});
    r.income.assign(n, CropValues{});
    r.expense.assign(n, CropValues{});
    r.complete.assign(n, false);
    // A fresh run never reuses coefficients from an earlier call, so its first row always
    // recomputes.
    clearCache();
    for (size_t j = 0; j < n; ++j) {
        // The cancel is checked before each row. For example, false at j = 2 leaves rows 2 onward
        // at 0 and not complete.
        if (proceed && !proceed(static_cast<int>(j))) {
            r.cancelled = true;
            break;
        }
        const SoilRow& row = rows[j];
        const int recNo = static_cast<int>(j) + 1;
        WriteCalcLine(kNoPrefix, QString(), data);
        WriteCalcLine(row.code, QStringLiteral("Данные для расчета урожайности культур ****************"), data);
        WriteCalcLine(kNoPrefix, QStringLiteral("Номер строки: ") + QString::number(recNo), data);
        WriteCalcLine(kNoPrefix, QStringLiteral("Тип почвы: ") + QString::number(row.pochvaId), data);
        WriteCalcLine(kNoPrefix, QStringLiteral("Код литологического строения: ") + QString::number(row.litologyId),
                      data);
        // Cleared per row, so only a CalcError of this row is reported. A RowStop never sets it.
        lastCalcError_.clear();
        r.complete[j] = calcSoilYields(row, r.yields[j], r.income[j], r.expense[j], data, &r.errorText);
        // Only the first failing row is kept. If rows 3 and 5 both fail, the text is row 3's code,
        // a colon and its message.
        if (r.missingCoefficient.isEmpty() && !lastCalcError_.isEmpty())
            r.missingCoefficient = row.code + QStringLiteral(": ") + lastCalcError_;
    }
    return r;
}

bool YieldCalculator::calcSoilYields(const SoilRow& row, CropValues& yields, CropValues& income,
                                     CropValues& expense, QString* dataText, QString* errorText) {
    // Every result of the row starts at 0, so that a row stopped early never shows figures
    // of an earlier run.
    yields.fill(0);
    income.fill(0);
    expense.fill(0);
    try {
        computeRow(row, yields, income, expense, dataText, errorText);
        return true;
    } catch (const RowStop&) {
    } catch (const CalcError& e) {
        // A CalcError can come from a lookup even while coefficients are being reused, so the
        // cache is dropped in every case.
        cacheValid_ = false;
        QString line = e.message();
        lastCalcError_ = e.message();
        if (k4_.currentTable() != 0)
            line += QStringLiteral(". Ошибка при определении К4 по таблице №") + QString::number(k4_.currentTable());
        WriteCalcLine(row.code, line, errorText);
    }
    return false;
}

void YieldCalculator::computeRow(const SoilRow& row, CropValues& yields, CropValues& income,
                                 CropValues& expense, QString* dataText, QString* errorText) {
    // Writes the error line and then throws, so the row ends with exactly one protocol line.
    auto stop = [&](const QString& code, const QString& line) {
        WriteCalcLine(code, line, errorText);
        throw RowStop{};
    };
    auto data = [&](const QString& line) { WriteCalcLine(kNoPrefix, line, dataText); };

    // These checks come before the cache is touched, so stopping here keeps the previous row's
    // coefficients valid.
    if (row.notValuedByType1())
        stop(row.code, QStringLiteral("По 1 ВР расчитываются почвы, пригодные для выращивания сельскохозяйственных "
                                      "культур. Измените пригодность почвы в землепользовании: ") + row.zorName);

    const int z = row.agroZoneNo;
    if (ref_.subZones.empty()) stop(kNoPrefix, QStringLiteral("Не заполнена таблица климатических агроподзон."));
    const SubZone* zone = ref_.subZone(z);
    if (!zone)
        stop(row.code, QStringLiteral("агроклиматическая подзона № %1 отсутствует в таблице агроклиматических подзон.").arg(z));
    const double ap = zone->ap;
    if (ap == 0) stop(kNoPrefix, QStringLiteral("Введите данные в таблицу агроклиматических подзон!!!"));

    const bool organic = row.isOrganic();
    data(organic ? QStringLiteral("Торфяная почва") : QStringLiteral("Гумусовая почва"));
    data(QStringLiteral("Агроподзона: ") + QString::number(z));
    data(QStringLiteral("АП: ") + num(ap));

    // The coefficients depend on the soil variety alone; rows of the same variety and sub-zone
    // take them from the row before. A row that fails while recomputing leaves no cache behind.
    const bool recompute = !(cacheValid_ && cacheVariety_ == row.regPochvaId && cacheZone_ == z);
    if (recompute) {
        cacheValid_ = false;
        cacheVariety_ = row.regPochvaId;
        cacheZone_ = z;
        // A reset keeps the previous variety's values out of crops that copy from a shared entry.
        cache_ = Coefficients{};
    }
    Coefficients& c = cache_;

    if (organic) {
        if (recompute) c.k6 = calcK6(row);
        if (c.k6 < 0)
            stop(row.code, QStringLiteral("содержит дополнительный признак, отсутствующий в таблице \"Приложение 7\" "
                                          "или не указана степень разложения торфа."));
        data(QStringLiteral("K6 = ") + num(c.k6));
    } else {
        if (recompute) c.k2 = calcK2(row.heightG);
        if (c.k2 < 0)
            stop(row.code, QStringLiteral("мощность гумусового горизонта выходит за рамки расчетного диапазона "
                                          "(от 1 до 160 см)."));
        data(QStringLiteral("K2 = ") + num(c.k2));
        if (recompute) c.k3 = calcK3(row.percentGl);
        if (c.k3 < 0)
            stop(row.code, QStringLiteral("содержание глины выходит за рамки расчетного диапазона (от 1% до 80%)."));
        data(QStringLiteral("K3 = ") + num(c.k3));
    }

    const K4Soil soil = K4Soil::of(row);
    // Humus in tenths of a percent; calcK1 holds it to its range.
    const int h = static_cast<int>(std::clamp(std::trunc(row.percentG * 10 + 0.5), -1e6, 1e6));
    // Crops 2..4 share the coefficients of crop 1, hayfield and pasture those of perennial grasses.
    auto sharedFrom = [](int k) {
        if (k >= 2 && k <= 4) return 1;
        if (k == crop::Hayfield || k == crop::Pasture) return crop::PerennialGrasses;
        return k;
    };

    for (int k = 1; k <= crop::kCount; ++k) {
        // Bare fallow has no yield or income, only its fixed cost zv, and needs no crop record.
        if (k == crop::BareFallow) {
            expense[k] = row.zv[k];
            continue;
        }
        const CropRef* cr = ref_.crop(k);
        // This is a CalcError, not a stop, so it counts as a missing coefficient and refuses the
        // whole calculation.
        if (!cr) throw CalcError(QStringLiteral("В таблице Vegetables нет записи № %1").arg(k));
        data(QStringLiteral("\r\n      ") + cr->name);

        const int own = sharedFrom(k);
        // A crop that owns its coefficient keeps the cached value when not recomputing. A sharing
        // crop copies from its owner; crops 2..4 copy crop 1, which the loop filled at k = 1.
        if (own == k && recompute) c.k4[k] = k4_.calc(soil, k, dataText);
        else if (own != k) c.k4[k] = c.k4[own];
        data(QStringLiteral("K4 (окончательно) = ") + num(c.k4[k]));

        long double base;
        if (organic) {
            if (own == k && recompute) c.k5[k] = calcK5(k);
            else if (own != k) c.k5[k] = c.k5[own];
            data(QStringLiteral("K5 = ") + num(c.k5[k]));
            // The product is taken in long double and narrowed only when stored in yields.
            base = 24.64L * ap * c.k4[k] * c.k5[k] * c.k6 * 0.1L;
        } else {
            if (own == k && recompute) c.k1[k] = calcK1(h, row.litologyId, k);
            else if (own != k) c.k1[k] = c.k1[own];
            if (c.k1[k] < 0) {
                // The coefficients of the later crops were not reached.
                cacheValid_ = false;
                stop(row.code, QStringLiteral("указано литологическое строение для торфяных почв."));
            }
            data(QStringLiteral("K1 = ") + num(c.k1[k]));
            base = 46.48L * ap * c.k1[k] * c.k2 * c.k3 * c.k4[k] * 0.1L;
        }

        long double y = 0;
        // Hayfield and pasture get yields even on grassland-only rows, while every other crop is 0
        // there. Crops up to Rye take base whenever the sub-zone's vp entry is nonzero. The rest
        // scale base by the sub-zone's vk ratio.
        if (k == crop::Hayfield) y = zone->vk[crop::PerennialGrasses] * base * 0.8L;
        else if (k == crop::Pasture) y = zone->vk[crop::PerennialGrasses] * base * 0.256L;
        else if (row.grasslandOnly()) y = 0;
        else if (k <= crop::Rye) y = zone->vp[k] != 0 ? base : 0;
        else y = zone->vk[k] * base;
        yields[k] = static_cast<double>(y);

        // Crops beyond PricedCrops are priced as perennial grasses.
        const int priceCrop = k <= crop::PricedCrops ? k : crop::PerennialGrasses;
        income[k] = static_cast<double>(static_cast<long double>(yields[k]) * ref_.prices.price(z, priceCrop));
        // A zero yield costs nothing. Otherwise the cost is zv + zu × yield; for example, zv 100,
        // zu 2 and yield 30 give 160.
        expense[k] = yields[k] == 0 ? 0.0
                                    : static_cast<double>(row.zv[k] + static_cast<long double>(row.zu[k]) * yields[k]);
    }
    // Only a row that completed every crop makes the cache reusable.
    cacheValid_ = true;
}

double YieldCalculator::calcK1(int h, int lit, int cropNo) const {
    int q = cropNo;
    // Crops 1–4, 7, 10 and 13 read column V1, and crop 11 reads V5. Other crops read their own
    // number.
    if (cropNo <= 4 || cropNo == 7 || cropNo == 10 || cropNo == 13) q = 1;
    else if (cropNo == 11) q = 5;
    // For example, h = 3 becomes 5 and h = 95 becomes 80. h = 23 reads KoefK1 record 14, and h = 7
    // reads KoefK11 record 3.
    h = std::clamp(h, 5, 80);
    if (h >= 10) {
        const CoefTable& t = ref_.table(QStringLiteral("KoefK1"));
        return t.value(t.record(h - 9), QStringLiteral("VAll"));
    }
    const CoefTable& t = ref_.table(QStringLiteral("KoefK11"));
    // Below 10 tenths the lithology decides: ids 2..11 or 27 and above read the crop's column, and
    // 12..14 or 21..26 read VAll. Any other id returns -1, which computeRow turns into a row stop.
    // q = 8 gives 0 in both cases.
    if ((lit >= 2 && lit <= 11) || lit >= 27) {
        if (q == 8) return 0;
        return t.value(t.record(h - 4), QStringLiteral("V") + QString::number(q));
    }
    if ((lit >= 12 && lit <= 14) || (lit >= 21 && lit <= 26)) {
        if (q == 8) return 0;
        return t.value(t.record(h - 4), QStringLiteral("VAll"));
    }
    return -1;
}

double YieldCalculator::calcK2(int heightG) const {
    const CoefTable& t = ref_.table(QStringLiteral("KoefK2"));
    // Clamping keeps the record number within 1..160; for example, 0 reads record 1.
    return t.value(t.record(std::clamp(heightG, 1, 160)), QStringLiteral("VAll"));
}

double YieldCalculator::calcK3(int percentGl) const {
    const CoefTable& t = ref_.table(QStringLiteral("KoefK3"));
    return t.value(t.record(std::clamp(percentGl, 1, 80)), QStringLiteral("VAll"));
}

double YieldCalculator::calcK5(int cropNo) const {
    // Crops outside 1..PricedCrops get K5 = 0, which makes their base and yield 0.
    if (cropNo < 1 || cropNo > crop::PricedCrops) return 0;
    const CoefTable& t = ref_.table(QStringLiteral("KoefK5"));
    return t.value(t.record(cropNo), QStringLiteral("VAll"));
}

double YieldCalculator::calcK6(const SoilRow& row) const {
    // For example, pochvaId 853 looks up 85, while 852 looks up 87.
    const int g = row.pochvaId == 852 ? 87 : row.pochvaId / 10;
    int decomposition = 0;
    // The first of these ids in the row's list is taken. With none of them the result is -1, a row
    // stop.
    for (const int s : row.priznId)
        if (s == 48 || s == 49 || s == 50) {
            decomposition = s;
            break;
        }
    if (decomposition == 0) return -1;
    const CoefTable& t = ref_.table(QStringLiteral("KoefK6"));
    try {
        const int r = t.locate({QStringLiteral("PochvaID"), QStringLiteral("PriznakDopID")}, {g, decomposition});
        return t.value(r, QStringLiteral("VAll"));
    } catch (const CalcError&) {
        // A missing key pair gives -1 and stops only this row. A table lacking either key column
        // rethrows, so the CalcError refuses the calculation.
        if (t.columnIndex(QStringLiteral("PochvaID")) < 0 || t.columnIndex(QStringLiteral("PriznakDopID")) < 0) throw;
        return -1;  // no coefficient for this peat and degree of decomposition
    }
}

}  // namespace velm::agro
