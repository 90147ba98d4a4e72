/*
 * Prepares, values, writes and reports the specific value of soil rows. Prepare reads the project
 * coefficients and the soil rows in groups of 1024 and turns each group into rotation inputs. It
 * collects the rows by land user and then into batches of land users with identical rotation
 * rules. compute values each batch in groups through CalcCropRotationsBatch, and write stores the
 * results in ZorPochvy in one transaction. RunSpecificValue chains these steps, publishing the
 * stage for the progress dialog, and ReportSpecificValue turns the finished work into an outcome,
 * messages and the operation record.
 */
#include "SpecificValueRun.h"
#include "platform/FigureText.h"
#include "platform/db/DbErrorText.h"

#include "CorrectionLetters.h"

#include "agro/calc/AgroReader.h"
#include "agro/calc/MethodTables.h"
#include "agro/calc/RotationInputs.h"
#include "agro/calc/YieldCalculator.h"
#include "agro/rotation/SolverBridge.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "platform/AppMessageBox.h"
#include "platform/FigureLimits.h"
#include "platform/db/Statement.h"

#include <QDateTime>
#include <QStringList>

#include <algorithm>
#include <exception>
#include <cmath>
#include <cstring>
#include <map>
#include <new>

namespace velm::agro {

namespace {

// A project variable as stored (numbers with "."); the empty text when it is missing.
QString ProjectVariable(const db::Connection& c, const char* name) {
    // COLLATE BINARY matches the variable name case-sensitively. LIMIT 1 takes a single value when
    // the name is stored more than once.
    return c.scalar(QStringLiteral("SELECT VarValue FROM ProjectData2 WHERE VarName = ?1 COLLATE BINARY LIMIT 1"),
                    {QString::fromLatin1(name)})
        .toString()
        .trimmed();
}

bool ParseNumber(QString text, double& value) {
    // A comma is accepted as the decimal separator, so "0,08" reads as 0.08.
    text.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    value = text.toDouble(&ok);
    // Infinite and NaN results are rejected, as is text that is not a number.
    return ok && std::isfinite(value);
}

// The capitalisation coefficient divides every rent: it must be a positive number.
QString ReadCoefficients(const db::Connection& c, double& kk, double& pp) {
    const QString kkText = ProjectVariable(c, "KK");
    if (kkText.isEmpty())
        return QStringLiteral("Не задан коэффициент капитализации KK!!!\r\nВведите его в настройках проекта.");
    if (!ParseNumber(kkText, kk) || kk <= 0.0)
        return QStringLiteral("Коэффициент капитализации KK должен быть больше нуля (задано: %1)!!!").arg(kkText);
    const QString ppText = ProjectVariable(c, "PP");
    // PP is optional: missing text leaves 0, but text that is present must parse.
    pp = 0.0;
    if (!ppText.isEmpty() && !ParseNumber(ppText, pp))
        return QStringLiteral("Неверное значение прибыли предпринимателя PP: %1!!!").arg(ppText);
    return {};
}

// Rows whose sub-zone exists but lacks its thirteen prices, one line each.
QStringList RowsWithoutPrices(const std::vector<SoilRow>& rows, const AgroReference& ref) {
    QStringList lines;
    for (const SoilRow& row : rows)
        if (ref.subZone(row.agroZoneNo) && !ref.prices.isComplete(row.agroZoneNo))
            lines << QStringLiteral("Почва с кодом %1: подзона № %2").arg(row.code).arg(row.agroZoneNo);
    return lines;
}

SoilRowData ToRowData(const RowRotationInputs& in) {
    SoilRowData row;
    for (int k = 0; k < kCropCount; ++k) {
        row.yields[k] = in.yields[k];
        row.humus[k] = in.humus[k];
        row.costs[k] = in.costs[k];
    }
    row.zi = in.zi;
    row.zo = in.zo;
    row.flagA = in.flagA;
    row.flagB = in.flagB;
    row.suitability = in.suitability;
    // The inputs number sub-zones from 0 and the row data from 1, so index 0 becomes sub-zone 1.
    row.subZoneNo = in.subZoneIndex + 1;
    return row;
}

SubZoneData ToZoneData(const SubZoneRotationInputs& in) {
    SubZoneData zone;
    for (int k = 0; k < kCropCount; ++k) {
        zone.structure[k] = in.structure[k];
        zone.prices[k] = in.prices[k];
    }
    zone.manureCost = in.manureCost;
    return zone;
}

// Six decimals, rounded as every figure is.
double SixDecimals(double v) { return RoundFigure(v, 6); }

}  // namespace

// This is the value as stored. "%g" keeps six significant digits, so 1234567.8 becomes
// "1.23457e+06" and is stored as 1234570. The range and sign checks use this form, so they judge
// the figure that is actually written.
double StoredSpecificValue(double value) { return QString::asprintf("%g", value).toDouble(); }

SpecificValueRun SpecificValueRun::Prepare(const db::Connection& c, const SpecificValueRequest& request,
                                           const std::atomic<bool>* cancel) {
    SpecificValueRun run;
    // Reading a region takes seconds: "Отмена" is heard between its steps.
    const auto stopped = [&run, cancel] {
        if (cancel && cancel->load()) run.cancelled_ = true;
        return run.cancelled_;
    };
    // PP goes straight into the search settings and KK into the run.
    run.refusal_ = ReadCoefficients(c, run.kk_, run.search_.pp);
    if (!run.refusal_.isEmpty()) return run;
    run.search_.minFields = nMinFields;
    run.search_.maxFields = nMaxFields;
    // The configured field counts are checked before any soil row is read.
    if (nMinFields < 1 || nMaxFields > kMaxFields) {
        run.refusal_ = QStringLiteral("Число полей севооборота должно быть от 1 до %1 (задано: %2 - %3)!!!")
                           .arg(kMaxFields)
                           .arg(nMinFields)
                           .arg(nMaxFields);
        return run;
    }

    const SoilRowsCondition condition = BuildSoilRowsCondition(request.zorId, request.addressCode);
    const int count = CountSoilRows(c, condition);
    // No soil rows gives a run with no rows and no refusal, which RunSpecificValue then leaves
    // unvalued.
    if (count == 0 || stopped()) return run;
    const AgroReference ref = ReadAgroReference(c);
    run.refusal_ = MissingMethodTable(ref);
    if (!run.refusal_.isEmpty() || stopped()) return run;

    // The rows are read, given their yields and turned into the inputs of the search a group at
    // a time: the run keeps the inputs, the key and the code of a row, not the row as read, its
    // yield-data text (the yields page's) or its intermediate arrays.
    YieldCalculator calculator(ref);
    RotationInputs inputs;
    QStringList problems, missingZone, unpriced;
    AddSubZoneRotationInputs(inputs, ref, problems);
    run.rows_.reserve(std::size_t(count));
    run.keys_.reserve(std::size_t(count));
    run.codes_.reserve(std::size_t(count));
    run.yieldsComputed_.reserve(std::size_t(count));
    run.withoutCostSet_.reserve(std::size_t(count));
    std::map<qint64, std::size_t> landUserOf;
    std::vector<SoilRow> group;
    // Values one read group: its yields, then its search inputs, then the run's parallel arrays,
    // which keep one entry per row at the same index i. It returns false to stop the reading, on a
    // cancel or a refusal.
    const auto takeGroup = [&]() {
        if (stopped()) return false;
        const YieldResults yields = calculator.calcYields(group, {}, YieldTrace::Dropped);
        run.protocol_ += yields.errorText;
        // A row valued without one of its coefficients would carry a made-up value: refuse instead.
        if (!yields.missingCoefficient.isEmpty()) {
            run.refusal_ = MissingCoefficientRefusal(yields.missingCoefficient);
            return false;
        }
        // The rows are cleared for each group so that inputs.rows[j] corresponds to group[j]
        // below.
        inputs.rows.clear();
        AddRowRotationInputs(inputs, group, yields, ref, missingZone);
        unpriced << RowsWithoutPrices(group, ref);
        for (std::size_t j = 0; j < group.size(); ++j) {
            const SoilRow& row = group[j];
            const int i = int(run.rows_.size());
            run.rows_.push_back(ToRowData(inputs.rows[j]));
            run.keys_.push_back({row.zorId, row.regPochvaId, row.agroZoneNo});
            run.codes_.push_back(row.code);
            run.yieldsComputed_.push_back(yields.complete[j]);
            run.withoutCostSet_.push_back(!row.hasCostSet);
            // landUserOf maps a land user to its index in landUsers_. The first row of a user
            // creates its entry and reads its correction letters once.
            auto [it, added] = landUserOf.try_emplace(row.zorId, run.landUsers_.size());
            if (added) {
                LandUserRows user;
                user.zorId = row.zorId;
                user.name = row.zorName;
                ApplyCorrectionLetters(
                    user.rules,
                    c.scalar(QStringLiteral("SELECT CalcCor FROM Zors WHERE ID = ?1"), {user.zorId}).toString());
                run.landUsers_.push_back(std::move(user));
            }
            run.landUsers_[it->second].rows.push_back(i);
        }
        group.clear();
        return true;
    };
    constexpr std::size_t kReadGroup = 1024;
    bool whole = true;
    ForEachSoilRow(c, condition, [&](SoilRow& row) {
        group.push_back(std::move(row));
        // The reading stops when the callback returns false. A group is valued only when it
        // reaches 1024 rows, and a failed group ends the loop.
        whole = group.size() < kReadGroup || takeGroup();
        return whole;
    });
    // The last, partial group is valued after the reading ends, unless the reading was already
    // stopped.
    if (whole && !group.empty()) whole = takeGroup();
    // Refused or cancelled while reading: the run has no rows to value or write.
    const auto forget = [&run] {
        run.rows_ = {};
        run.keys_ = {};
        run.codes_ = {};
        run.yieldsComputed_ = {};
        run.withoutCostSet_ = {};
        run.landUsers_ = {};
        run.batches_ = {};
        return std::move(run);
    };
    if (!whole) return forget();
    QStringList refusal;
    // All the reasons are joined into one refusal, so the user sees every problem at once.
    if (const QString zones = RotationInputsError(problems, missingZone); !zones.isEmpty()) refusal << zones;
    if (!unpriced.isEmpty())
        refusal << QStringLiteral("Почвенные разности подзон без цен на продукцию:\r\n") +
                       unpriced.join(QStringLiteral("\r\n"));
    run.refusal_ = refusal.join(QStringLiteral("\r\n"));
    if (!run.refusal_.isEmpty()) return forget();
    for (const SubZoneRotationInputs& z : inputs.subZones) run.zones_.push_back(ToZoneData(z));
    for (const LandUserRows& user : run.landUsers_) {
        // Land users whose rules are equal byte for byte share one batch, so each distinct set of
        // rules is searched once for each row group.
        auto same = std::find_if(run.batches_.begin(), run.batches_.end(), [&](const RulesBatch& b) {
            return std::memcmp(&b.rules, &user.rules, sizeof(RotationRules)) == 0;
        });
        if (same == run.batches_.end()) same = run.batches_.insert(run.batches_.end(), RulesBatch{user.rules, {}});
        same->rows.insert(same->rows.end(), user.rows.begin(), user.rows.end());
    }
    // Batch rows are sorted by run index, so a batch is valued in reading order.
    for (RulesBatch& b : run.batches_) std::sort(b.rows.begin(), b.rows.end());
    if (stopped()) return forget();
    return run;
}

void SpecificValueRun::compute(const ComputeOptions& options) {
    error_.clear();
    cancelled_ = false;
    tally_ = {};
    try {
        // Every row starts unvalued, so a row that a cancelled run does not reach keeps valued
        // false and is not written.
        results_.assign(rows_.size(), LandUseResult{});
        // A batch is valued in groups of rows, so that the copies of its inputs and results stay
        // the same size however many rows a district has.
        const std::size_t group =
            std::max<std::size_t>(1, options.rowsPerGroup > 0 ? std::size_t(options.rowsPerGroup) : rows_.size());
        int before = 0;
        std::vector<SoilRowData> rows;
        for (const RulesBatch& user : batches_) {
            for (std::size_t from = 0; from < user.rows.size() && !cancelled_ && error_.isEmpty(); from += group) {
                if (options.cancel && options.cancel->load()) {
                    cancelled_ = true;
                    break;
                }
                const std::size_t to = std::min(user.rows.size(), from + group);
                // before counts rows across all batches, so the stored progress keeps rising from
                // one batch to the next.
                if (options.rowsBefore) options.rowsBefore->store(before);
                before += int(to - from);
                rows.clear();
                for (std::size_t j = from; j < to; ++j) rows.push_back(rows_[std::size_t(user.rows[j])]);
                BatchSettings settings;
                settings.search = search_;
                settings.search.rules = user.rules;
                settings.kk = kk_;
                settings.threads = options.threads;
                settings.cancel = options.cancel;
                settings.progress = options.rowProgress;
                settings.library = options.library;
                BatchResult batch = CalcCropRotationsBatch(zones_, rows, settings);
                tally_.add(batch.tally);
                if (!batch.error.isEmpty()) {
                    error_ = batch.error;
                    break;
                }
                // batch.rows is indexed from the group's start, hence j - from.
                for (std::size_t j = from; j < to; ++j) results_[std::size_t(user.rows[j])] = batch.rows[j - from];
                // The results of a cancelled group are still stored for the rows it returned, and
                // the loop condition then ends the valuing.
                if (batch.cancelled) cancelled_ = true;
            }
            if (cancelled_ || !error_.isEmpty()) break;
        }
    } catch (const std::bad_alloc&) {
        error_ = QStringLiteral("Для работы нет свободной памяти!!!");
    } catch (const std::exception& e) {
        error_ = db::UserErrorText(e);
    }
    // After an error no row keeps a result, and write stores nothing.
    if (!error_.isEmpty()) results_.assign(rows_.size(), LandUseResult{});
}

QString SpecificValueRun::refusalReport() const {
    // A BatchResult is built only to reuse its report of the tally.
    BatchResult b;
    b.tally = tally_;
    return b.refusalReport();
}

bool SpecificValueRun::noUsableValue(int i) const {
    const LandUseResult& r = results_[std::size_t(i)];
    // A row lacks a usable value only when it is valued, valued by type 1, has yields and has
    // arable use, and all its crop numbers are 0.
    if (!r.valued || !valuedByType1(i) || noYields(i) || r.landUse != kArable) return false;
    return std::all_of(r.cropNumbers.begin(), r.cropNumbers.end(), [](int crop) { return crop == 0; });
}

bool SpecificValueRun::valueOutOfRange(int i) const {
    const LandUseResult& r = results_[std::size_t(i)];
    if (!r.valued || !valuedByType1(i) || noYields(i) || noUsableValue(i)) return false;
    const double stored = StoredSpecificValue(r.value);
    // The comparison is negated so that a NaN, which fails every comparison, counts as out of
    // range.
    return !(std::fabs(stored) < kValueCeiling);
}

bool SpecificValueRun::negativeValue(int i) const {
    const LandUseResult& r = results_[std::size_t(i)];
    return r.valued && !storedWithoutValue(i) && StoredSpecificValue(r.value) < 0;
}

QString SpecificValueRun::rowsReport() const {
    QStringList lines;
    for (int i = 0; i < int(results_.size()); ++i) {
        const QString& code = codes_[std::size_t(i)];
        // Each row gets at most one line, for the first reason that applies in this order.
        if (noYields(i))
            lines << QStringLiteral("Почва с кодом %1: урожайность культур не рассчитана - не оценена").arg(code);
        else if (noUsableValue(i))
            lines << QStringLiteral("Почва с кодом %1: нет допустимого использования (севооборот не найден, сенокос и "
                                    "пастбище невозможны) - не оценена")
                         .arg(code);
        else if (valueOutOfRange(i))
            lines << QStringLiteral("Почва с кодом %1: удельный показатель не вычисляется в допустимых пределах "
                                    "(по модулю меньше 10^16) - не оценена")
                         .arg(code);
        else if (withoutCostSet(i) && valuedByType1(i) && results_[std::size_t(i)].valued)
            lines << QStringLiteral("Почва с кодом %1: не указан набор затрат - оценена без затрат на возделывание "
                                    "культур")
                         .arg(code);
    }
    return lines.join(QStringLiteral("\r\n"));
}

int SpecificValueRun::write(db::Connection& c) const {
    if (!error_.isEmpty() || results_.size() != rows_.size()) return 0;
    // The SET list holds 2 + 14 + kMaxFields placeholders, and the three key columns follow in the
    // WHERE clause. The binds below must follow exactly this order.
    QStringList sets{QStringLiteral("CalcPrigodn = ?"), QStringLiteral("SCCost = ?")};
    for (int k = 1; k <= 14; ++k) sets << QStringLiteral("VP%1 = ?").arg(k);
    for (int f = 1; f <= kMaxFields; ++f) sets << QStringLiteral("VY%1 = ?").arg(f);
    db::Transaction transaction(c);
    db::Statement update = c.prepare(QStringLiteral("UPDATE ZorPochvy SET ") + sets.join(QStringLiteral(", ")) +
                                     QStringLiteral(" WHERE ZorID = ? AND RegPochvaID = ? AND AgroZoneNo = ?"));
    int written = 0;
    for (std::size_t i = 0; i < rows_.size(); ++i) {
        const LandUseResult& r = results_[i];
        // Rows stored without a value are written as not computed, with an empty SCCost and zero
        // shares and crops. They are not counted as written.
        const bool notValued = storedWithoutValue(int(i));
        if (!r.valued && !notValued) continue;  // not reached by a cancelled run
        int p = 1;
        update.bind(p++, notValued ? kNotComputed : r.landUse);
        update.bind(p++, notValued ? QVariant() : QVariant(StoredSpecificValue(r.value)));
        for (int k = 0; k < 14; ++k) update.bind(p++, notValued ? 0.0 : SixDecimals(r.shares[std::size_t(k)]));
        for (int f = 0; f < kMaxFields; ++f) update.bind(p++, notValued ? 0 : r.cropNumbers[std::size_t(f)]);
        update.bind(p++, keys_[i].zorId);
        update.bind(p++, keys_[i].regPochvaId);
        update.bind(p++, keys_[i].agroZoneNo);
        update.exec();
        if (!notValued) ++written;
    }
    // All the updates are committed together.
    transaction.commit();
    return written;
}

void RunSpecificValue(db::Connection& c, const SpecificValueRequest& request, const ComputeStep& compute,
                      SpecificValueWork& work, const std::atomic<bool>* cancel) {
    struct Ended {
        SpecificValueWork& w;
        // The destructor runs on every return and on an exception alike, so the dialog always
        // reaches the Ended stage.
        ~Ended() { w.stage.store(SpecificValueWork::Ended); }
    } ended{work};
    try {
        work.run = SpecificValueRun::Prepare(c, request, cancel);
    } catch (const std::exception&) {
        // read stays false, which the report turns into a database failure.
        work.dbError = std::current_exception();
        return;
    }
    work.read = true;
    // Cancelled while the inputs were read: the run values no row and writes none.
    if (work.run.cancelled() || !work.run.refusal().isEmpty() || work.run.rowCount() == 0) return;
    work.stage.store(SpecificValueWork::Computing);
    compute(work.run);
    // A failed valuation writes nothing.
    if (!work.run.error().isEmpty()) return;
    work.stage.store(SpecificValueWork::Writing);
    try {
        work.rowsWritten = work.run.write(c);
    } catch (const std::exception&) {
        work.dbError = std::current_exception();
    }
}

SpecificValueOutcome ReportSpecificValue(const SpecificValueWork& work, const QDateTime& start) {
    SpecificValueOutcome outcome;
    auto record = [&] {
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbCalcSpecificCost"), 1, start);
    };
    // The stored exception is rethrown only to hand it to the data module's error display. This is
    // reached only after RunSpecificValue or the worker stored dbError.
    auto failedInDatabase = [&] {
        outcome.status = SpecificValueOutcome::Failed;
        try {
            std::rethrow_exception(work.dbError);
        } catch (const std::exception& e) {
            dm->ShowDbError(e);
        }
        record();
        return outcome;
    };
    // The order of the checks decides the status: database failure, refusal, cancel while reading,
    // no rows, valuation error, write error, and then done or cancelled.
    if (!work.read) return failedInDatabase();
    const SpecificValueRun& run = work.run;
    outcome.protocol = run.protocol();
    if (!run.refusal().isEmpty()) {
        outcome.status = SpecificValueOutcome::Refused;
        AppMessageBox(run.refusal(), MB_ERROR);
        record();
        return outcome;
    }
    if (run.cancelled() && run.rowCount() == 0) {  // cancelled while reading: nothing written
        outcome.status = SpecificValueOutcome::Cancelled;
        record();
        return outcome;
    }
    // The outcome is left default-constructed, and no operation is recorded.
    if (run.rowCount() == 0) return outcome;  // no soil rows: nothing happens, nothing recorded

    outcome.solverReport = run.refusalReport();
    if (!run.error().isEmpty()) {
        outcome.status = SpecificValueOutcome::Failed;
        AppMessageBox(run.error(), MB_ERROR);
        record();
        return outcome;
    }
    if (work.dbError) return failedInDatabase();
    outcome.rowsWritten = work.rowsWritten;
    if (const QString rows = run.rowsReport(); !rows.isEmpty())
        outcome.protocol += (outcome.protocol.isEmpty() || outcome.protocol.endsWith(QLatin1Char('\n'))
                                 ? QString()
                                 : QStringLiteral("\r\n")) +
                            rows;
    outcome.status = run.cancelled() ? SpecificValueOutcome::Cancelled : SpecificValueOutcome::Done;
    outcome.rows = run.rowCount();
    // Each row is counted under the first reason that applies. Only rows reaching the last branch
    // can count as without a cost set or negative, and both may apply to one row.
    for (int i = 0; i < run.rowCount(); ++i) {
        if (!run.valuedByType1(i)) ++outcome.notByType1;
        else if (run.noYields(i)) ++outcome.noYields;
        else if (run.noUsableValue(i)) ++outcome.noUsableUse;
        else if (!run.result(i).valued) ++outcome.notReached;
        else if (run.valueOutOfRange(i)) ++outcome.outOfRange;
        else {
            if (run.withoutCostSet(i)) ++outcome.withoutCostSet;
            if (run.negativeValue(i)) ++outcome.negative;
        }
    }
    record();
    // This is set only when at least one row was written.
    if (outcome.rowsWritten > 0) SoilCostsCalculated = true;
    if (!outcome.solverReport.isEmpty()) AppMessageBox(outcome.solverReport, MB_INFO);
    return outcome;
}

QString SpecificValueSummary(const SpecificValueOutcome& o) {
    switch (o.status) {
    case SpecificValueOutcome::NothingToDo: return QStringLiteral("Расчет УПКСЗ не выполнен: нет почвенных разностей для расчета.");
    case SpecificValueOutcome::Refused:
    case SpecificValueOutcome::Failed: return {};
    default: break;
    }
    const bool cancelled = o.status == SpecificValueOutcome::Cancelled;
    // With no rows counted, the run ended before any row was valued.
    if (o.rows == 0) return QStringLiteral("Расчет УПКСЗ прерван до начала: ни одна почвенная разность не оценена.");
    QString text = cancelled ? QStringLiteral("Расчет УПКСЗ прерван.") : QStringLiteral("Расчет УПКСЗ завершен.");
    text += QStringLiteral("\nОценено почвенных разностей: %1 из %2.").arg(o.rowsWritten).arg(o.rows);
    if (o.withoutCostSet > 0)
        text += QStringLiteral("\nИз них оценено без набора затрат (затраты на возделывание культур приняты равными "
                               "нулю): %1.").arg(o.withoutCostSet);
    if (o.negative > 0)
        text += QStringLiteral("\nИз них с отрицательным удельным показателем (записан как рассчитан): %1.").arg(o.negative);
    // These are the rows not written: for example, 100 rows with 90 written leave 10, broken down
    // by the counters below.
    const int left = o.rows - o.rowsWritten;
    if (left > 0) {
        text += QStringLiteral("\nНе оценено: %1, из них:").arg(left);
        if (o.notByType1 > 0)
            text += QStringLiteral("\n - не оцениваются по 1 ВР (почва или признак пригодности): %1").arg(o.notByType1);
        if (o.noYields > 0)
            text += QStringLiteral("\n - урожайность культур не рассчитана (причина - в протоколе ошибок): %1").arg(o.noYields);
        if (o.noUsableUse > 0)
            text += QStringLiteral("\n - нет допустимого использования (севооборот не найден, сенокос и пастбище "
                                   "невозможны): %1").arg(o.noUsableUse);
        if (o.outOfRange > 0)
            text += QStringLiteral("\n - удельный показатель не вычисляется в допустимых пределах (см. протокол ошибок): %1")
                        .arg(o.outOfRange);
        if (o.notReached > 0)
            text += (cancelled ? QStringLiteral("\n - расчет прерван до них, прежние значения сохранены: %1")
                               : QStringLiteral("\n - расчет не дал значения, прежние значения сохранены: %1"))
                        .arg(o.notReached);
    }
    if (!o.protocol.isEmpty()) text += QStringLiteral("\nПодробности - в протоколе ошибок.");
    return text;
}

SpecificValueOutcome CalcSpecificCost(const SpecificValueRequest& request, const ComputeStep& compute) {
    // Without a connection, a default outcome is returned and nothing is recorded.
    if (!dm || !dm->Connected()) return {};
    CurrentOperation.Begin(QDateTime::currentDateTime());
    const QDateTime start = CurrentOperation.Start;
    SpecificValueWork work;
    // Every step runs on the calling thread, on the shared connection and without a cancel flag.
    RunSpecificValue(dm->ADOConnection, request, compute, work);
    return ReportSpecificValue(work, start);
}

SpecificValueOutcome CalcSpecificCost(const SpecificValueRequest& request, const ComputeOptions& options) {
    // The options are captured by reference, which holds because the step runs before this call
    // returns.
    return CalcSpecificCost(request, [&options](SpecificValueRun& run) { run.compute(options); });
}

}  // namespace velm::agro
