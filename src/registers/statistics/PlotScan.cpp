#include "PlotScan.h"
#include "DistrictStatistics.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlFunctions.h"
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>
#include <string>
#include <unordered_map>

namespace velm::registers {

namespace {

using Num = std::optional<double>;

// SQLite's arithmetic on REAL values: a NULL operand, a division by zero or a NaN result is NULL.
Num checked(double r) { return std::isnan(r) ? Num() : Num(r); }
Num add(Num a, Num b) { return a && b ? checked(*a + *b) : Num(); }
Num mul(Num a, Num b) { return a && b ? checked(*a * *b) : Num(); }
Num div(Num a, Num b) { return a && b && *b != 0.0 ? checked(*a / *b) : Num(); }
Num round(Num a, int digits) { return a ? Num(db::roundHalfEven(*a, digits)) : Num(); }
// A comparison with NULL is not true.
bool less(Num a, Num b) { return a && b && *a < *b; }
bool nonZero(Num a) { return a && *a != 0.0; }

}  // namespace

PlotValueChain::PlotValueChain(const RegisterSettings& s, const MinCostRule& rule, bool beforeCap, Percent percent)
    : s_(s), rule_(rule), beforeCap_(beforeCap), percent_(percent) {}

bool PlotValueChain::byValue(const PlotInputs& p) const {
    if (!p.calcNo) return false;
    const qint64 t = *p.calcNo;
    return t == 2 || t == 4 || t == 7 || (t == 6 && s_.typeCost6 != 1);
}

PlotTotals PlotValueChain::operator()(const PlotInputs& p) const {
    const int sd = s_.lenSCCost, vd = s_.lenCost;
    const bool value = byValue(p);
    const Num scCost2 = round(value ? div(p.cost, p.area) : p.scCost, sd);
    const Num cost2 = round(value ? p.cost : mul(scCost2, p.area), vd);
    Num servitutCost;
    if (nonZero(p.servitut))
        servitutCost = add(cost2, p.servitut);
    else if (!nonZero(p.servitutPercent))
        servitutCost = cost2;
    else if (percent_ == Percent::OnSpecificValue)
        servitutCost = mul(p.area, round(add(scCost2, div(mul(scCost2, p.servitutPercent), 100.0)), sd));
    else
        servitutCost = add(cost2, div(mul(cost2, p.servitutPercent), 100.0));
    servitutCost = round(servitutCost, vd);
    Num column = servitutCost;
    if (!beforeCap_) {
        const Num servitutSCCost = round(div(servitutCost, p.area), sd);
        column = round(p.avSCCost && less(p.avSCCost, servitutSCCost) ? mul(p.avSCCost, p.area) : servitutCost, vd);
    }
    PlotTotals t;
    t.totalCost = round(rule_.apply(column, p.area), vd);
    t.totalSCCost = round(div(t.totalCost, p.area), sd);
    return t;
}

namespace {

Num realOrNull(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return {};
    return sqlite3_column_double(st, i);
}

std::optional<qint64> intOrNull(sqlite3_stmt* st, int i) {
    if (sqlite3_column_type(st, i) == SQLITE_NULL) return {};
    return sqlite3_column_int64(st, i);
}

// The bytes of the first `chars` characters of UTF-8 text (SUBSTR(text, 1, chars)).
int prefixBytes(const unsigned char* text, int bytes, int chars) {
    int at = 0;
    for (int n = 0; n < chars && at < bytes; ++n) {
        ++at;
        while (at < bytes && (text[at] & 0xC0) == 0x80) ++at;
    }
    return at;
}

// One group's sums, added in the order of the plots as SQLite's TOTAL, MIN and MAX add them.
struct Sums {
    qint64 count = 0;
    double area = 0, value = 0;
    Num min, max;
    void add(const PlotInputs& p, const PlotTotals& t) {
        ++count;
        if (p.area) area += *p.area;
        if (t.totalCost) value += *t.totalCost;
        if (t.totalSCCost) {
            if (!min || *t.totalSCCost < *min) min = t.totalSCCost;
            if (!max || *t.totalSCCost > *max) max = t.totalSCCost;
        }
    }
};

// The groups of one scan: per district code, the slots. Small slots (the segments, types and
// subgroups) are an array; any other number goes to a map.
class Groups {
public:
    // The code of the next plot: its KLADR as stored (null for NULL).
    void setCode(const unsigned char* text, int bytes) {
        const bool isNull = text == nullptr;
        const int n = isNull ? 0 : prefixBytes(text, bytes, 11);
        // Neighbouring plots mostly share their district: the same code needs no look-up.
        if (current_ && isNull == currentNull_ &&
            (isNull || (key_.size() == size_t(n) && std::memcmp(key_.data(), text, size_t(n)) == 0)))
            return;
        currentNull_ = isNull;
        key_.assign(isNull ? "" : reinterpret_cast<const char*>(text), size_t(n));
        auto& slot = isNull ? nullCode_ : codes_[key_];
        if (!slot) slot = std::make_unique<Code>();
        current_ = slot.get();
    }
    Sums& at(std::optional<qint64> slot) {
        if (!slot) return current_->nullSlot;
        if (*slot >= 0 && *slot < kSmall) {
            current_->used[size_t(*slot)] = true;
            return current_->small[size_t(*slot)];
        }
        return current_->other[*slot];
    }

    // The groups in the order of GROUP BY code, slot (NULL first, texts byte by byte).
    std::vector<StatGroup> sorted() const {
        std::vector<StatGroup> out;
        if (nullCode_) append(out, QString(), *nullCode_);
        std::vector<const std::pair<const std::string, std::unique_ptr<Code>>*> order;
        for (const auto& entry : codes_) order.push_back(&entry);
        std::sort(order.begin(), order.end(), [](auto* a, auto* b) { return a->first < b->first; });
        for (auto* entry : order) append(out, QString::fromUtf8(entry->first.data(), qsizetype(entry->first.size())), *entry->second);
        return out;
    }

private:
    static constexpr qint64 kSmall = 64;
    struct Code {
        Sums nullSlot;
        Sums small[kSmall];
        bool used[kSmall] = {};
        std::map<qint64, Sums> other;
    };
    static void append(std::vector<StatGroup>& out, const QString& code, const Code& c) {
        const auto push = [&](std::optional<qint64> slot, const Sums& s) {
            if (s.count == 0) return;
            out.push_back({code, slot, s.count, s.area, s.value, s.min, s.max});
        };
        push(std::nullopt, c.nullSlot);
        for (const auto& [slot, s] : c.other)
            if (slot < 0) push(slot, s);
        for (qint64 i = 0; i < kSmall; ++i)
            if (c.used[i]) push(i, c.small[i]);
        for (const auto& [slot, s] : c.other)
            if (slot >= kSmall) push(slot, s);
    }
    std::unordered_map<std::string, std::unique_ptr<Code>> codes_;
    std::unique_ptr<Code> nullCode_;
    Code* current_ = nullptr;
    bool currentNull_ = false;
    std::string key_;
};

// The columns every scan reads, in this order, after KLADR and the slot.
const QString kChainColumns = QStringLiteral(
    "Parcels.CalcNo, Parcels.Area, Parcels.Cost, Parcels.SCCost, Parcels.Servitut, Parcels.ServitutPercent, "
    "Parcels.AvSCCost");

PlotInputs readInputs(sqlite3_stmt* st, int first) {
    PlotInputs p;
    p.calcNo = intOrNull(st, first);
    p.area = realOrNull(st, first + 1);
    p.cost = realOrNull(st, first + 2);
    p.scCost = realOrNull(st, first + 3);
    p.servitut = realOrNull(st, first + 4);
    p.servitutPercent = realOrNull(st, first + 5);
    p.avSCCost = realOrNull(st, first + 6);
    return p;
}

// A plot's segment as the join with Segments gives it: its number and whether its use code is
// one of the reference codes.
struct SegmentOfPlot {
    std::optional<qint64> number;
    bool reference = false;
};

QHash<qint64, SegmentOfPlot> readSegments(const db::Connection& c) {
    QHash<qint64, SegmentOfPlot> segments;
    db::Statement st = c.prepare(QStringLiteral("SELECT ID, SegmentNo, CodeCalcVRI FROM Segments WHERE ID IS NOT NULL"));
    while (st.step()) {
        SegmentOfPlot s;
        if (!st.isNull(1)) s.number = st.int64(1);
        const QString code = st.isNull(2) ? QString() : st.text(2);
        // The column compares without case, as the database's IN over it does.
        s.reference = !st.isNull(2) && ReferenceUseCodes().contains(code, Qt::CaseInsensitive);
        segments.insert(st.int64(0), s);
    }
    return segments;
}

// The segment a plot's SegmentID joins (none for NULL, a missing ID or a value that is not a
// whole number).
const SegmentOfPlot* joinedSegment(sqlite3_stmt* st, int i, const QHash<qint64, SegmentOfPlot>& segments) {
    const int type = sqlite3_column_type(st, i);
    qint64 id = 0;
    if (type == SQLITE_INTEGER) {
        id = sqlite3_column_int64(st, i);
    } else if (type == SQLITE_FLOAT) {
        const double v = sqlite3_column_double(st, i);
        if (v != std::floor(v) || std::fabs(v) > 9e18) return nullptr;
        id = qint64(v);
    } else {
        return nullptr;
    }
    const auto it = segments.constFind(id);
    return it == segments.constEnd() ? nullptr : &*it;
}

}  // namespace

ScanResult ScanPlots(const db::Connection& c, const RegisterSettings& s, ScanSlot slot, bool beforeCap,
                     bool withReference) {
    const MinCostRule rule = MinCostRule::Read(c, s);
    ScanResult result;
    result.bandsMissing = rule.bandsMissing();
    const PlotValueChain chain(s, rule, beforeCap, PlotValueChain::Percent::OnSpecificValue);
    const PlotValueChain referenceChain(s, rule, true, PlotValueChain::Percent::OnValue);
    const bool bySegment = slot == ScanSlot::Segment;
    const QHash<qint64, SegmentOfPlot> segments =
        bySegment || withReference ? readSegments(c) : QHash<qint64, SegmentOfPlot>();

    db::Statement st = c.prepare(QStringLiteral("SELECT Parcels.KLADR, Parcels.SegmentID, %1 FROM Parcels").arg(kChainColumns));
    sqlite3_stmt* h = st.handle();
    Groups groups, reference;
    while (st.step()) {
        const auto* kladr = sqlite3_column_text(h, 0);
        const int bytes = sqlite3_column_bytes(h, 0);
        const PlotInputs p = readInputs(h, 2);
        const SegmentOfPlot* segment = bySegment || withReference ? joinedSegment(h, 1, segments) : nullptr;
        groups.setCode(kladr, bytes);
        const std::optional<qint64> key = bySegment ? (segment ? segment->number : std::nullopt) : p.calcNo;
        groups.at(key).add(p, chain(p));
        if (withReference && segment && segment->reference) {
            reference.setCode(kladr, bytes);
            reference.at(std::nullopt).add(p, referenceChain(p));
        }
    }
    result.groups = groups.sorted();
    if (withReference) result.reference = reference.sorted();
    return result;
}

ScanResult ScanSubgroup(const db::Connection& c, const RegisterSettings& s, int slot, const QString& where) {
    const MinCostRule rule = MinCostRule::Read(c, s);
    ScanResult result;
    result.bandsMissing = rule.bandsMissing();
    const PlotValueChain chain(s, rule, false, PlotValueChain::Percent::OnSpecificValue);
    db::Statement st = c.prepare(
        QStringLiteral("SELECT Parcels.KLADR, NULL, %1 FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID = Parcels.ID %2")
            .arg(kChainColumns, where));
    sqlite3_stmt* h = st.handle();
    Groups groups;
    while (st.step()) {
        const PlotInputs p = readInputs(h, 2);
        const auto* kladr = sqlite3_column_text(h, 0);  // before its length: it may convert the value
        groups.setCode(kladr, sqlite3_column_bytes(h, 0));
        groups.at(qint64(slot)).add(p, chain(p));
    }
    result.groups = groups.sorted();
    return result;
}

}  // namespace velm::registers
