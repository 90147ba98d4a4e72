/*
 * Values each soil row by its best land use. ChooseLandUse compares the arable rent of the best
 * rotation found by OptimiseRotation with the hayfield and pasture rents, then divides the winner
 * by KK. OptimiseRotation tries every allowed length through SolveRotation. CalcCropRotationsBatch
 * first checks the input. Worker threads then claim row indices from one atomic counter and write
 * each result only into that row's slot. Solver tallies and the first error are merged under a
 * mutex. A shared stop flag ends every worker after a cancel or an error.
 */
#include "LandUse.h"
#include "platform/db/DbErrorText.h"

#include "RotationSearch.h"
#include "SolverBridge.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <mutex>
#include <new>
#include <thread>

namespace velm::agro {

std::atomic<int> CalcUPKSZProgress{0};

namespace {

// Arable value of a row not suitable for arable land, so hayfield or pasture wins unless their
// rents are lower still.
constexpr double kNoArableValue = -100000.0;
constexpr double kNothingTried = -10000000.0;

// Values from the solver carry rounding noise; values this close count as equal, so that the
// tie rules hold for rents that are equal in exact arithmetic.
bool AtLeast(double a, double b) {
    // The margin scales with the larger magnitude and is never below 1e-9. For a = 1000 and b =
    // 1000.0000005 the margin is about 1e-6, so AtLeast(a, b) and AtLeast(b, a) both hold.
    return a >= b - 1e-9 * std::max({1.0, std::fabs(a), std::fabs(b)});
}

// Crop codes the row flags change in the reference structure.
constexpr int kPotatoCode = 4;
constexpr int kAnnualGrassCode = 6;
constexpr int kSilageMaizeCode = 7;
constexpr int kFallowCode = 13;

QString CheckBatch(const std::vector<SubZoneData>& zones, const std::vector<SoilRowData>& rows,
                   const BatchSettings& settings) {
    // Returns the first problem as a message for the user, or an empty string when the batch may
    // run; a NaN or infinite KK fails here too.
    if (!std::isfinite(settings.kk) || settings.kk <= 0.0)
        return QStringLiteral("Коэффициент капитализации KK должен быть больше нуля!!!");
    const auto& search = settings.search;
    if (search.minFields < 1 || search.maxFields > kMaxFields)
        return QStringLiteral("Число полей севооборота должно быть от 1 до %1!!!").arg(kMaxFields);
    QStringList badRows;
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const int zone = rows[i].subZoneNo;
        // Every row is checked, including rows the run will skip for their suitability, and each
        // bad row is listed by its 1-based number: row 3 with zone 0 gives "3 (подзона 0)".
        if (zone < 1 || std::size_t(zone) > zones.size())
            badRows << QStringLiteral("%1 (подзона %2)").arg(i + 1).arg(zone);
    }
    if (!badRows.isEmpty())
        return QStringLiteral("Почвенные разности с несуществующей агроклиматической подзоной: ") +
               badRows.join(QStringLiteral(", "));
    return {};
}

}  // namespace

RotationCropData RowRotationData(const SoilRowData& row, const SubZoneData& zone, double pp) {
    RotationCropData data;
    data.structure = zone.structure;
    if (row.flagA) {
        data.structure[kPotatoCode] = 7.0;
        data.structure[kPerennialGrassCode] = 73.0;
        data.structure[kAnnualGrassCode] = 20.0;
    }
    // Runs after flag A, so with both flags the 7 of potato moves to annual grasses, which then
    // hold 27 plus whatever codes 7 to 13 held.
    if (row.flagB) {
        double moved = data.structure[kPotatoCode];
        data.structure[kPotatoCode] = 0.0;
        for (int k = kSilageMaizeCode; k <= kFallowCode; ++k) {
            moved += data.structure[k];
            data.structure[k] = 0.0;
        }
        data.structure[kAnnualGrassCode] += moved;
    }
    data.costs = row.costs;
    // Liming and drainage are added to every code from 0 to 13; the hayfield code also gets
    // drainage plus half the liming in addition.
    for (int k = 0; k <= kFallowCode; ++k) data.costs[k] += row.zi + row.zo;
    data.costs[kHayfieldCode] += row.zo + row.zi / 2.0;
    data.prices = zone.prices;
    data.yields = row.yields;
    data.humus = row.humus;
    data.manureCost = zone.manureCost;
    data.pp = pp;
    return data;
}

void SolveTally::add(const RotationProgramOutcome& outcome) {
    ++programs;
    if (outcome.status != 0) {
        ++notSolved;
        if (outcome.tooLarge()) ++tooLarge;
    }
}

void SolveTally::add(const SolveTally& other) {
    programs += other.programs;
    notSolved += other.notSolved;
    tooLarge += other.tooLarge;
}

RotationResult SolveRotation(int b, const RotationRules& rules, const RotationCropData& data,
                             SolverLibrary* library) {
    return library ? BuildRotationMip(b, rules, data, *library) : SearchRotation(b, rules, data);
}

double OptimiseRotation(const SoilRowData& row, const SubZoneData& zone,
                        const RotationSearchSettings& settings, FieldCodes& crops, SolveTally& tally,
                        SolverLibrary* library) {
    const RotationCropData data = RowRotationData(row, zone, settings.pp);
    crops.fill(-1);
    double best = kNothingTried;
    for (int b = settings.minFields; b <= settings.maxFields; ++b) {
        const RotationResult result = SolveRotation(b, settings.rules, data, library);
        tally.add(result.outcome);
        // Replaced only when the new value is higher beyond the margin, and lengths rise, so 500
        // at 3 fields against 500.0000001 at 4 keeps the 3-field rotation.
        if (!AtLeast(best, result.value)) {  // equal values keep the shorter rotation
            crops = result.crops;
            best = result.value;
        }
    }
    return best;
}

LandUseResult ChooseLandUse(const SoilRowData& row, const SubZoneData& zone, double kk,
                            const RotationSearchSettings& settings, SolveTally& tally,
                            SolverLibrary* library) {
    FieldCodes rotation;
    rotation.fill(-1);
    // Only rows of suitability 1 get a rotation; for the others the rotation stays at -1 and
    // arable takes kNoArableValue.
    const double arable = row.suitability == kSuitableArable
                              ? OptimiseRotation(row, zone, settings, rotation, tally, library)
                              : kNoArableValue;
    const double grassPrice = zone.prices[kPerennialGrassCode];
    const double hayfield = RentValue(grassPrice, row.yields[kHayfieldCode],
                                      row.zi / 2.0 + row.costs[kHayfieldCode] + row.zo, settings.pp);
    const double pasture = RentValue(grassPrice, row.yields[kPastureCode], row.costs[kPastureCode], settings.pp);

    LandUseResult result;
    result.valued = true;
    result.landUse = kArable;
    result.value = arable / kk;
    auto onlyCrop = [&rotation](int code) {
        rotation.fill(-1);
        rotation[0] = code;
    };
    // The checks run in this order and each later one overwrites the earlier. With arable 1000,
    // hayfield 1000 and pasture 900, the first two checks both hold and hayfield is taken.
    if (AtLeast(arable, hayfield) && AtLeast(arable, pasture)) {
        result.landUse = kArable;
        result.value = arable / kk;
    }
    if (AtLeast(hayfield, arable) && AtLeast(hayfield, pasture)) {
        result.landUse = kHayfield;
        result.value = hayfield / kk;
        onlyCrop(kHayfieldCode);
    }
    if (AtLeast(pasture, arable) && AtLeast(pasture, hayfield)) {
        result.landUse = kPasture;
        result.value = pasture / kk;
        onlyCrop(kPastureCode);
    }
    result.shares = CropShares(rotation);
    for (int i = 0; i < kMaxFields; ++i) result.cropNumbers[i] = rotation[i] + 1;
    // A grassland code lies above the fallow code and would give a number above 14, so it is shown
    // as 0.
    if (result.cropNumbers[0] > kFallowCode + 1) result.cropNumbers[0] = 0;  // no crop for grassland
    return result;
}

QString BatchResult::refusalReport() const {
    if (tally.notSolved == 0) return {};
    return QStringLiteral("Программ севооборота, не решенных решателем: %1 из %2, из них больше предела "
                          "N + M > 2000: %3. Для них взят доход многолетних трав.")
        .arg(tally.notSolved)
        .arg(tally.programs)
        .arg(tally.tooLarge);
}

BatchResult CalcCropRotationsBatch(const std::vector<SubZoneData>& zones,
                                   const std::vector<SoilRowData>& rows, const BatchSettings& settings) {
    BatchResult batch;
    batch.error = CheckBatch(zones, rows, settings);
    if (!batch.error.isEmpty()) return batch;
    SolverLibrary* library = settings.library;
    const bool anyArable = std::any_of(rows.begin(), rows.end(),
                                       [](const SoilRowData& r) { return r.suitability == kSuitableArable; });
    // The library is checked only when some program would use it: a library is given, at least one
    // row is arable, and the range of lengths is not empty.
    if (library && anyArable && settings.search.minFields <= settings.search.maxFields && !library->entry()) {
        batch.error = library->error();
        return batch;
    }
    // Sized in advance so that each worker writes only its own index without a lock; rows that are
    // never reached stay not valued.
    batch.rows.resize(rows.size());

    std::atomic<std::size_t> nextRow{0};
    std::atomic<bool> stop{false};
    std::mutex merge;
    auto work = [&] {
        SolveTally tally;
        QString error;
        try {
            for (;;) {
                // Cancel is polled before each row is claimed, and stop makes the other workers
                // leave before their next row.
                if (settings.cancel && settings.cancel->load(std::memory_order_relaxed)) {
                    stop = true;
                    break;
                }
                if (stop.load(std::memory_order_relaxed)) break;
                const std::size_t i = nextRow.fetch_add(1);
                if (i >= rows.size()) break;
                if (settings.progress) settings.progress->store(int(i) + 1, std::memory_order_relaxed);
                const SoilRowData& row = rows[i];
                if (row.suitability > kSuitableGrassland) continue;  // not valued by type 1
                // subZoneNo - 1 stays in range because CheckBatch rejected every row whose zone
                // lies outside 1 to zones.size().
                batch.rows[i] = ChooseLandUse(row, zones[std::size_t(row.subZoneNo) - 1], settings.kk,
                                              settings.search, tally, library);
            }
        } catch (const std::bad_alloc&) {
            error = QStringLiteral("Для работы нет свободной памяти!!!");
        } catch (const std::exception& e) {
            error = db::UserErrorText(e);
        }
        std::lock_guard lock(merge);
        batch.tally.add(tally);
        if (!error.isEmpty()) {
            stop = true;
            if (batch.error.isEmpty()) batch.error = error;
        }
    };

    // hardware_concurrency may report 0, hence the floor of one. With 8 cores, threads set to 0
    // and 3 rows, 3 workers run; a single worker runs on the calling thread.
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const std::size_t threads =
        std::min<std::size_t>(settings.threads > 0 ? std::size_t(settings.threads) : cores,
                              std::max<std::size_t>(rows.size(), 1));
    if (threads <= 1) {
        work();
    } else {
        std::vector<std::thread> pool;
        for (std::size_t t = 0; t < threads; ++t) pool.emplace_back(work);
        for (auto& thread : pool) thread.join();
    }
    // Cancelled only when the flag is set and some row was never claimed; a cancel that comes
    // after the last row was taken leaves a complete result.
    batch.cancelled = settings.cancel && settings.cancel->load() && nextRow.load() < rows.size();
    return batch;
}

}  // namespace velm::agro
