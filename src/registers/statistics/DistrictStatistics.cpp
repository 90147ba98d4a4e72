/*
 * Builds per-district statistics tables from plot scans: by segment (optionally writing district
 * mean caps back to the plots), by calculation type, and by subgroup. Each scan yields groups
 * keyed by code and slot; fillRows maps each group to the row whose node code starts with it,
 * fills that row's slot cell and totals, sums the region into row 0, and collects groups whose
 * code matches no row. While queries run, a SQLite progress handler reports progress and can
 * interrupt on cancel; the Cancelled exception unwinds to result.cancelled and leaves the table
 * unchanged. The cap writes run only after that handler is removed, inside one transaction.
 */
#include "DistrictStatistics.h"
#include "platform/db/DbErrorText.h"
#include "PlotScan.h"
#include "PlotValuesStamp.h"
#include "StatisticsSql.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlFunctions.h"
#include <QHash>
#include <cmath>
#include <functional>
#include <optional>

namespace velm::registers {

// A function-local static: one shared table, created on the first call.
StatTable<DISTRICT_STAT>& SegmentStatistics() {
    static StatTable<DISTRICT_STAT> table;
    return table;
}

// Copies at most size - 1 UTF-16 units and always ends with a 0, so size must be at least 1; with
// size 4, "Район" is stored as "Рай".
void SetStatText(char16_t* field, int size, const QString& text) {
    const int n = std::min<int>(int(text.size()), size - 1);
    for (int i = 0; i < n; ++i) field[i] = text.at(i).unicode();
    field[n] = 0;
}

QString StatText(const char16_t* field) {
    int n = 0;
    while (n < kStatNameChars && field[n]) ++n;
    return QString(reinterpret_cast<const QChar*>(field), n);
}

namespace {

using Group = StatGroup;

// While a grouped query runs, SQLite calls back every few thousand steps: the run's progress
// callback is given the chance to repaint and take a cancel, and a cancel interrupts the query.
class CancelWhileQuerying {
public:
    CancelWhileQuerying(const db::Connection& c, const RunControl& control) : db_(c.handle()), control_(control) {
        // The handler is installed only when there is a cancel or progress to serve; SQLite calls
        // it after roughly that many virtual-machine instructions.
        if (control_.cancel || control_.progress) sqlite3_progress_handler(db_, 200000, &CancelWhileQuerying::tick, this);
    }
    // Removes the handler so SQLite never calls back into this object after it is gone, also when
    // an exception unwinds the run.
    ~CancelWhileQuerying() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }
    void at(int done, int total) { done_ = done, total_ = total; }
    // The writes that follow are not interrupted: they end in one commit or one rollback.
    void stop() { sqlite3_progress_handler(db_, 0, nullptr, nullptr); }

private:
    static int tick(void* self) {
        auto* me = static_cast<CancelWhileQuerying*>(self);
        me->control_.report(me->done_, me->total_);
        // A nonzero return makes SQLite interrupt the running statement; the scan then throws, and
        // scanOrCancel turns that into Cancelled.
        return me->control_.cancelled() ? 1 : 0;
    }
    sqlite3* db_;
    const RunControl& control_;
    // total_ starts at 1, so a report before any at() shows 0 of 1 rather than 0 of 0.
    int done_ = 0, total_ = 1;
};

struct Cancelled {};

// Runs one scan, stopped by a cancel (also in the middle of the scan).
template <class Scan>
ScanResult scanOrCancel(const RunControl& control, Scan&& scan) {
    ScanResult result;
    try {
        result = scan();
    } catch (const std::exception&) {
        // An error raised while a cancel is pending is taken as the interrupt; any other error is
        // rethrown unchanged.
        if (control.cancelled()) throw Cancelled{};
        throw;
    }
    // A cancel that arrives after the scan finished also ends the run.
    if (control.cancelled()) throw Cancelled{};
    return result;
}

struct Sums {
    qint64 count = 0;
    double area = 0, value = 0;
    std::optional<double> min, max;

    void add(const Group& g) {
        count += g.count;
        area += g.area;
        value += g.value;
        // A group without values has no extreme: it must not pull the region's to 0.
        if (g.min && (!min || *g.min < *min)) min = g.min;
        if (g.max && (!max || *g.max > *max)) max = g.max;
    }
};

// Areas at or below this count as zero, so no mean is taken over an almost empty area.
constexpr double kMinArea = 0.001;

double meanOf(const Sums& s, int digits) {
    // The mean is weighted by area: value 5000 over area 100 gives 50, rounded half-to-even to
    // `digits` places.
    return s.area > kMinArea ? db::roundHalfEven(s.value / s.area, digits) : 0.0;
}

template <class Row>
void setCell(Row& row, int slot, const Sums& s, int digits) {
    // Slots are numbered from 1; the arrays from 0.
    row.Mean[slot - 1] = meanOf(s, digits);
    row.Min[slot - 1] = s.min.value_or(0.0);
    row.Max[slot - 1] = s.max.value_or(0.0);
    row.Count[slot - 1] = double(s.count);
}

// Fills the rows from the groups. `blocks` receives each row's own totals (before row 0 is
// overwritten with the region's figures).
template <class Row>
void fillRows(const QList<StatNode>& nodes, const std::vector<Group>& groups, int slotCount, int digits,
              std::vector<Row>& rows, std::vector<Sums>& blocks, UnplacedPlots& unknown) {
    rows.assign(size_t(nodes.size()), Row{});
    blocks.assign(size_t(nodes.size()), Sums{});
    QHash<QString, int> rowOfCode;
    for (int i = 0; i < nodes.size(); ++i) {
        SetStatText(rows[size_t(i)].Name, kStatNameChars, nodes[i].name);
        // Rows are keyed by the first 11 characters of the node code; when two nodes share a key,
        // the first one takes the groups.
        const QString key = nodes[i].code.left(11);
        SetStatText(rows[size_t(i)].KladrCode, kStatCodeChars, key);
        if (!rowOfCode.contains(key)) rowOfCode.insert(key, i);
    }
    // Indexed by slot, so index 0 stays unused.
    std::vector<Sums> region(size_t(slotCount) + 1);
    Sums regionTotal;
    for (const Group& g : groups) {
        const auto it = rowOfCode.constFind(g.code);
        if (it == rowOfCode.constEnd()) {
            // Each unknown code is listed once, while every such group adds its plots.
            if (!unknown.codes.contains(g.code)) unknown.codes << g.code;
            unknown.plots += g.count;
            continue;
        }
        Row& row = rows[size_t(*it)];
        blocks[size_t(*it)].add(g);
        regionTotal.add(g);
        // Plots without a slot or with one out of range count only in the totals.
        if (g.slot && *g.slot >= 1 && *g.slot <= slotCount) {
            // The cell is set from this one group alone, with its mean, extremes and count.
            Sums one;
            one.add(g);
            setCell(row, int(*g.slot), one, digits);
            region[size_t(*g.slot)].add(g);
        }
    }
    for (size_t i = 0; i < rows.size(); ++i) {
        // Rows without plots keep zero totals.
        if (blocks[i].count == 0) continue;
        rows[i].TotalCount = double(blocks[i].count);
        rows[i].TotalMean = meanOf(blocks[i], digits);
    }
    if (rows.empty()) return;
    Row& top = rows.front();
    // Row 0's slot cells are replaced by the region's figures for every slot, including empty
    // ones.
    for (int k = 1; k <= slotCount; ++k) setCell(top, k, region[size_t(k)], digits);
    if (regionTotal.count != 0) {
        top.TotalCount = double(regionTotal.count);
        top.TotalMean = meanOf(regionTotal, digits);
    }
}

StatRunResult noNodes() {
    StatRunResult r;
    r.reason = QStringLiteral("Дерево адресов проекта пусто: показатели не рассчитаны.");
    return r;
}

}  // namespace

QString UnplacedPlotsMessage(const UnplacedPlots& unplaced) {
    // Empty when every group found its row, so the caller can skip the message.
    if (unplaced.codes.isEmpty()) return {};
    return QStringLiteral("Статистика некорректная. Обнаружен непонятный КЛАДР участка: %1. "
                          "Участков, не вошедших в статистику: %2.")
        .arg(unplaced.codes.join(QStringLiteral(", ")))
        .arg(unplaced.plots);
}

QString DistrictCapsMessage(const StatRunResult& result) {
    // Empty when no plot was capped and none was left without a mean.
    if (result.plotsCapped == 0 && result.plotsLeftUncapped == 0) return {};
    QString text = QStringLiteral("Средние значения по районам записаны участкам с кодами расчета \"%1\": %2.")
                       .arg(CappedUseCodes().join(QStringLiteral(", ")))
                       .arg(result.plotsCapped);
    if (result.plotsLeftUncapped > 0)
        text += QStringLiteral("\r\nУчастков этих кодов без среднего значения (в районе нет участков эталонных кодов "
                               "расчета): %1.")
                    .arg(result.plotsLeftUncapped);
    return text;
}

void WriteDistrictCaps(db::Connection& c, const std::vector<DistrictCap>& caps, StatRunResult* result) {
    try {
        db::Transaction t(c);
        c.exec(CapsTableSql());
        c.exec(QStringLiteral("DELETE FROM temp.StatCaps"));
        // The caps are staged in the temp table and then applied to the plots by one rewrite
        // statement, all before the single commit.
        db::Statement insert = c.prepare(CapsInsertSql());
        for (const DistrictCap& cap : caps) {
            insert.reset();
            insert.bind(1, cap.code);
            insert.bind(2, KeyRangeEnd(cap.code));
            insert.bind(3, cap.mean);
            insert.exec();
        }
        c.exec(CapsRewriteSql());
        // The temp table is emptied again, so no caps linger for a later run.
        c.exec(QStringLiteral("DELETE FROM temp.StatCaps"));
        if (result) {
            db::Statement counts = c.prepare(CappedPlotsCountSql());
            if (counts.step()) {
                result->plotsCapped = counts.int64(0);
                // The second count minus the first gives the plots of those codes that got no
                // mean: 120 and 100 give 20.
                result->plotsLeftUncapped = counts.int64(1) - counts.int64(0);
            }
        }
        t.commit();
    } catch (const std::exception& e) {
        // Any failure in these steps is rethrown as CapsWriteError with text meant for the user.
        throw CapsWriteError(db::UserErrorText(e).toStdString());
    }
}

const QStringList& CappedUseCodes() {
    static const QStringList codes = {"01:182", "03:012", "03:093", "06:091", "06:093", "07:041", "07:051"};
    return codes;
}

const QStringList& ReferenceUseCodes() {
    static const QStringList codes = {"01:087", "01:088", "01:090", "01:091", "01:092", "01:100", "01:101",
                                      "01:102", "01:110", "01:111", "01:112", "01:122", "01:132", "01:150",
                                      "01:172", "01:180", "01:181", "06:020", "06:021", "06:030", "06:031",
                                      "06:040", "06:050", "06:060", "06:090", "06:092", "06:101", "06:110",
                                      "06:111", "07:012", "07:013", "07:042", "08:010", "08:012", "10:011"};
    return codes;
}

int ReferencePlotsWithoutValue(const db::Connection& c, const RegisterSettings& s) {
    // Types 2, 4, 7 (and 6 unless its rule is one specific value) carry a value, the others a
    // specific value; only the fixed codes and the type numbers go into the text.
    const QString byValue = s.typeCost6 == 1 ? QStringLiteral("2, 4, 7") : QStringLiteral("2, 4, 6, 7");
    QStringList quoted;
    // Each fixed code is quoted for the IN list; only constants enter the SQL text.
    for (const QString& code : ReferenceUseCodes()) quoted << QLatin1Char('\'') + code + QLatin1Char('\'');
    // Counts the plots of reference codes whose chosen column is NULL: Cost for the listed
    // calculation types, SCCost for the others.
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels JOIN Segments ON Parcels.SegmentID = Segments.ID "
                                   "WHERE Segments.CodeCalcVRI IN (%1) AND "
                                   "(CASE WHEN Parcels.CalcNo IN (%2) THEN Parcels.Cost ELSE Parcels.SCCost END) IS NULL")
                        .arg(quoted.join(QStringLiteral(", ")), byValue))
        .toInt();
}

StatRunResult BuildSegmentStatistics(db::Connection& c, const RegisterSettings& s, const QList<StatNode>& nodes,
                                     bool withoutCorrection, StatTable<DISTRICT_STAT>& table,
                                     const RunControl& control) {
    // An empty address tree returns at once with a reason and no computed figures.
    if (nodes.isEmpty()) return noNodes();
    StatRunResult result;
    // The guard spans the whole run, so the handler is removed on success, on cancel and on error.
    CancelWhileQuerying guard(c, control);
    try {
    control.report(0, 3, QStringLiteral("Показатели по сегментам"));
    // A run that writes nothing stamps the plot values in its own scan: the figures and the
    // stamp describe the same read, and the plots are not read a second time.
    const ScanResult scan = scanOrCancel(control, [&] {
        return ScanPlots(c, s, ScanSlot::Segment, withoutCorrection, withoutCorrection, !withoutCorrection);
    });
    result.bandsMissing = scan.bandsMissing;
    const std::vector<Group>& groups = scan.groups;

    std::vector<DISTRICT_STAT> rows;
    std::vector<Sums> blocks;
    fillRows(nodes, groups, kStatSegments, s.lenSCCost, rows, blocks, result.unplaced);

    if (withoutCorrection) {
        control.report(1, 3, QStringLiteral("Средние значения по районам"));
        const std::vector<Group>& reference = scan.reference;
        QHash<QString, const Group*> referenceOf;
        for (const Group& g : reference) referenceOf.insert(g.code, &g);
        std::vector<DistrictCap> caps;
        for (size_t i = 0; i < rows.size(); ++i) {
            // Only districts with plots and a real area get a cap, taken from the reference groups
            // of the same code: value 300000 over area 1500 gives 200.
            if (blocks[i].count == 0 || blocks[i].area <= kMinArea) continue;
            const QString code = StatText(rows[i].KladrCode);
            const Group* ref = referenceOf.value(code);
            if (!ref || ref->area <= kMinArea) continue;
            // Written with six decimals, as the means have always been stored.
            caps.push_back({code, db::roundHalfEven(ref->value / ref->area, 6)});
        }
        control.report(2, 3, QStringLiteral("Запись средних значений"));
        // The last point where a cancel is honoured; after guard.stop the writes cannot be
        // interrupted.
        if (control.cancelled()) throw Cancelled{};
        guard.stop();
        WriteDistrictCaps(c, caps, &result);
        result.districtsCapped = int(caps.size());
    }
    // After the caps are written: the cost-dictionary export compares the stamp with the plot
    // values it finds when it starts.
    table.valuesStamp = withoutCorrection ? PlotValuesStamp(c) : scan.valuesStamp;
    // The table is replaced only on success; a cancel leaves its previous rows.
    table.Stats = std::move(rows);
    result.computed = true;
    control.report(3, 3);
    } catch (const Cancelled&) {
        result.cancelled = true;
    }
    return result;
}

StatRunResult RunSegmentStatistics(db::Connection& c, const QList<StatNode>& nodes, bool withoutCorrection,
                                   StatTable<DISTRICT_STAT>& table, const RunControl& control) {
    // The settings are read afresh from the connection on every run.
    return BuildSegmentStatistics(c, ReadRegisterSettings(c), nodes, withoutCorrection, table, control);
}

namespace {

// A run that only reads: each scan's groups are read in turn (its label shown), then the
// rows are filled; the table is replaced only when every scan has been read.
using LabelledScan = std::pair<QString, std::function<ScanResult()>>;

template <class Row>
StatRunResult readOnlyRun(db::Connection& c, const QList<StatNode>& nodes, const std::vector<LabelledScan>& scans,
                          int slotCount, int digits, StatTable<Row>& table, const RunControl& control) {
    StatRunResult result;
    CancelWhileQuerying guard(c, control);
    std::vector<Group> groups;
    const int total = int(scans.size());
    try {
        for (int i = 0; i < total; ++i) {
            // Tells the guard which scan is running, so SQLite's callback reports this scan's
            // place among all of them.
            guard.at(i, total);
            control.report(i, total, scans[size_t(i)].first);
            const ScanResult scan = scanOrCancel(control, scans[size_t(i)].second);
            // Set if any scan reports missing bands.
            result.bandsMissing = result.bandsMissing || scan.bandsMissing;
            groups.insert(groups.end(), scan.groups.begin(), scan.groups.end());
        }
    } catch (const Cancelled&) {
        // Returns before fillRows, so the table keeps its previous contents.
        result.cancelled = true;
        return result;
    }
    std::vector<Row> rows;
    std::vector<Sums> blocks;
    fillRows(nodes, groups, slotCount, digits, rows, blocks, result.unplaced);
    table.Stats = std::move(rows);
    result.computed = true;
    control.report(total, total);
    return result;
}

}  // namespace

StatRunResult BuildCalcTypeStatistics(db::Connection& c, const RegisterSettings& s, const QList<StatNode>& nodes,
                                      StatTable<DISTRICT_STAT>& table, const RunControl& control) {
    if (nodes.isEmpty()) return noNodes();
    const std::vector<LabelledScan> scans = {
        {QStringLiteral("Показатели по видам расчетов"), [&] { return ScanPlots(c, s, ScanSlot::CalcType, false, false); }}};
    return readOnlyRun(c, nodes, scans, kStatCalcTypes, s.lenSCCost, table, control);
}

StatRunResult BuildSubgroupStatistics(db::Connection& c, const RegisterSettings& s, const QList<StatNode>& nodes,
                                      const QList<StatSubgroup>& subgroups, StatTable<SUBGROUP_STAT>& table,
                                      const RunControl& control) {
    if (nodes.isEmpty()) return noNodes();
    // Subgroups beyond kStatMaxSubgroups are ignored, and the slot count equals the number of
    // scans.
    const int count = std::min<int>(int(subgroups.size()), kStatMaxSubgroups);
    std::vector<LabelledScan> scans;
    for (int k = 1; k <= count; ++k) {
        const QString where = subgroups[k - 1].where;
        // Subgroup k becomes slot k; `where` and k are captured by value, while c and s are
        // captured by reference and only need to last until readOnlyRun returns.
        scans.emplace_back(subgroups[k - 1].name, [&c, &s, k, where] { return ScanSubgroup(c, s, k, where); });
    }
    return readOnlyRun(c, nodes, scans, count, s.lenSCCost, table, control);
}

}  // namespace velm::registers
