#include "PlotScan.h"
#include "DistrictStatistics.h"
#include "PlotValuesStamp.h"
#include "TextWords.h"
#include "platform/db/Connection.h"
#include "platform/db/SqlFunctions.h"
#include "registers/calc/SqlArithmetic.h"
#include <QHash>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <tuple>
#include <utility>

namespace velm::registers {

namespace {

constexpr double kNull = std::numeric_limits<double>::quiet_NaN();

// SQL's division: by zero it is NULL.
double divide(double a, double b) { return b == 0.0 ? kNull : a / b; }
bool nonZero(double a) { return !std::isnan(a) && a != 0.0; }
std::optional<double> orNull(double a) { return std::isnan(a) ? std::nullopt : std::optional<double>(a); }

}  // namespace

PlotValueChain::PlotValueChain(const RegisterSettings& s, const MinCostRule& rule, bool beforeCap, Percent percent)
    : s_(s), rule_(rule), beforeCap_(beforeCap), percent_(percent), sd_(db::roundingScale(s.lenSCCost)),
      vd_(db::roundingScale(s.lenCost)) {}

bool PlotValueChain::byValue(const PlotInputs& p) const {
    if (!p.calcNo) return false;
    const qint64 t = *p.calcNo;
    return t == 2 || t == 4 || t == 7 || (t == 6 && s_.typeCost6 != 1);
}

PlotTotals PlotValueChain::operator()(const PlotInputs& p) const {
    // Every rounding is the database's ROUND, which keeps a NaN.
    const auto roundSC = [this](double v) { return db::roundHalfEvenAtScale(v, sd_); };
    const auto roundValue = [this](double v) { return db::roundHalfEvenAtScale(v, vd_); };
    const bool value = byValue(p);
    const double scCost2 = roundSC(value ? divide(p.cost, p.area) : p.scCost);
    const double cost2 = roundValue(value ? p.cost : scCost2 * p.area);
    double servitutCost;
    if (nonZero(p.servitut))
        servitutCost = cost2 + p.servitut;
    else if (!nonZero(p.servitutPercent))
        servitutCost = cost2;
    else if (percent_ == Percent::OnSpecificValue)
        servitutCost = p.area * roundSC(scCost2 + scCost2 * p.servitutPercent / 100.0);
    else
        servitutCost = cost2 + cost2 * p.servitutPercent / 100.0;
    // The adjusted value, its specific value and the totals are figures in range or none, as in
    // the registers' lists (CostColumns).
    servitutCost = sqlreal::inValueRange(roundValue(servitutCost));
    double column = servitutCost;
    if (!beforeCap_) {
        const double servitutSCCost = sqlreal::inValueRange(roundSC(divide(servitutCost, p.area)));
        // A comparison with NULL is not true.
        column = roundValue(p.avSCCost < servitutSCCost ? p.avSCCost * p.area : servitutCost);
    }
    PlotTotals t;
    t.totalCost = sqlreal::inValueRange(roundValue(rule_.apply(orNull(column), orNull(p.area)).value_or(kNull)));
    t.totalSCCost = sqlreal::inValueRange(roundSC(divide(t.totalCost, p.area)));
    return t;
}

namespace {

// A column's value is taken once (sqlite3_column_value) and its type and number read from it:
// each of the column functions finds the column afresh, enters the connection and checks for a
// failed allocation on its way out, twice a column where the value is read once. The value is
// one the statement does not protect with the connection's mutex: the scans read it on a
// connection that is their thread's own or that they hold for their loop (HeldConnection).
double realOrNull(sqlite3_value* v) {
    if (sqlite3_value_type(v) == SQLITE_NULL) return kNull;
    return sqlite3_value_double(v);
}
double realOrNull(sqlite3_stmt* st, int i) { return realOrNull(sqlite3_column_value(st, i)); }

std::optional<qint64> intOrNull(sqlite3_stmt* st, int i) {
    sqlite3_value* v = sqlite3_column_value(st, i);
    if (sqlite3_value_type(v) == SQLITE_NULL) return {};
    return sqlite3_value_int64(v);
}

// A text column: its bytes (null for NULL) and their count. The text first: reading it may
// convert the value, and the count is that of the text.
std::pair<const unsigned char*, int> textOf(sqlite3_stmt* st, int i) {
    sqlite3_value* v = sqlite3_column_value(st, i);
    const unsigned char* text = sqlite3_value_text(v);
    return {text, sqlite3_value_bytes(v)};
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
    std::optional<double> min, max;
    void add(const PlotInputs& p, const PlotTotals& t) {
        ++count;
        if (!std::isnan(p.area)) area += p.area;
        if (!std::isnan(t.totalCost)) value += t.totalCost;
        if (!std::isnan(t.totalSCCost)) {
            if (!min || t.totalSCCost < *min) min = t.totalSCCost;
            if (!max || t.totalSCCost > *max) max = t.totalSCCost;
        }
    }
};

// The groups of one scan: per district code, the slots. Small slots (the segments, types and
// subgroups) are an array; any other number goes to a map. The codes are found through a small
// open-addressing table keyed by the code's bytes: plots of neighbouring districts alternate in
// most projects, and a string hash map paid for a string per plot.
class Groups {
public:
    // The code of the next plot: its KLADR as stored (null for NULL).
    void setCode(const unsigned char* text, int bytes) {
        if (text == nullptr) {
            if (!nullCode_) nullCode_ = std::make_unique<Code>();
            current_ = nullCode_.get();
            currentNull_ = true;
            return;
        }
        // An address code is digits: its first 11 characters are its first 11 bytes. Other
        // text is counted character by character.
        Key key = keyOf(text, std::min(bytes, 11));
        if ((key.w0 | key.w1) & 0x8080808080808080ull) key = keyOf(text, prefixBytes(text, bytes, 11));
        // Neighbouring plots often share their district: the same code needs no look-up.
        if (current_ && !currentNull_ && current_->is(key, text)) return;
        currentNull_ = false;
        current_ = find(key, text);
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
        std::vector<const Code*> order;
        for (const auto& code : codes_) order.push_back(code.get());
        std::sort(order.begin(), order.end(), [](const Code* a, const Code* b) { return a->key < b->key; });
        for (const Code* code : order)
            append(out, QString::fromUtf8(code->key.data(), qsizetype(code->key.size())), *code);
        return out;
    }

private:
    static constexpr qint64 kSmall = 64;
    // A code's bytes, at most 16 of them (an address code in digits: 11) also as two words,
    // which compare and hash without a loop over the bytes.
    struct Key {
        quint64 w0 = 0, w1 = 0;
        int n = 0;
    };
    static Key keyOf(const unsigned char* text, int n) {
        Key k;
        k.n = n;
        if (n <= 16) {
            const TextWords words = FirstWords(text, n);
            k.w0 = words.w0;
            k.w1 = words.w1;
        }
        return k;
    }
    struct Code {
        std::string key;
        Key words;
        Sums nullSlot;
        Sums small[kSmall];
        bool used[kSmall] = {};
        std::map<qint64, Sums> other;
        bool is(const Key& k, const unsigned char* text) const {
            if (k.n != words.n) return false;
            if (k.n <= 16) return k.w0 == words.w0 && k.w1 == words.w1;
            return std::memcmp(key.data(), text, size_t(k.n)) == 0;
        }
    };

    // Longer codes (non-ASCII text) hash their bytes eight at a time.
    static quint64 hash(const Key& k, const unsigned char* text) {
        quint64 h = 0x9E3779B97F4A7C15ull ^ quint64(k.n);
        if (k.n <= 16) {
            h = (h ^ k.w0) * 0xFF51AFD7ED558CCDull;
            h = (h ^ k.w1) * 0xC4CEB9FE1A85EC53ull;
            return h ^ (h >> 29);
        }
        int at = 0;
        for (; at + 8 <= k.n; at += 8) {
            quint64 word;
            std::memcpy(&word, text + at, 8);
            h = (h ^ word) * 0xFF51AFD7ED558CCDull;
        }
        quint64 tail = 0;
        std::memcpy(&tail, text + at, size_t(k.n - at));
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
        return h ^ (h >> 29);
    }

    Code* find(const Key& k, const unsigned char* text) {
        if (slots_.empty()) slots_.assign(64, nullptr);
        const size_t mask = slots_.size() - 1;
        for (size_t i = size_t(hash(k, text)) & mask;; i = (i + 1) & mask) {
            Code* code = slots_[i];
            if (!code) break;
            if (code->is(k, text)) return code;
        }
        codes_.push_back(std::make_unique<Code>());
        Code* added = codes_.back().get();
        added->key.assign(reinterpret_cast<const char*>(text), size_t(k.n));
        added->words = k;
        if (codes_.size() * 2 > slots_.size()) {
            slots_.assign(slots_.size() * 2, nullptr);
            for (const auto& code : codes_) place(code.get());
        } else {
            place(added);
        }
        return added;
    }
    void place(Code* code) {
        const size_t mask = slots_.size() - 1;
        size_t i = size_t(hash(code->words, reinterpret_cast<const unsigned char*>(code->key.data()))) & mask;
        while (slots_[i]) i = (i + 1) & mask;
        slots_[i] = code;
    }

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
    std::vector<std::unique_ptr<Code>> codes_;
    std::vector<Code*> slots_;  // a power of two, at most half full
    std::unique_ptr<Code> nullCode_;
    Code* current_ = nullptr;
    bool currentNull_ = false;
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

// The segments by ID: the usual small IDs in an array, any other in a hash.
class Segments {
public:
    void insert(qint64 id, const SegmentOfPlot& s) {
        if (id >= 0 && id < kDirect) {
            if (size_t(id) >= direct_.size()) direct_.resize(size_t(id) + 1);
            direct_[size_t(id)] = s;
        } else {
            others_.insert(id, s);
        }
    }
    const SegmentOfPlot* find(qint64 id) const {
        if (id >= 0 && id < kDirect) return size_t(id) < direct_.size() && direct_[size_t(id)] ? &*direct_[size_t(id)] : nullptr;
        const auto it = others_.constFind(id);
        return it == others_.constEnd() ? nullptr : &*it;
    }

private:
    static constexpr qint64 kDirect = 65536;
    std::vector<std::optional<SegmentOfPlot>> direct_;
    QHash<qint64, SegmentOfPlot> others_;
};

Segments readSegments(const db::Connection& c) {
    Segments segments;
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
const SegmentOfPlot* joinedSegment(const ScannedPlot& row, const Segments& segments) {
    qint64 id = 0;
    if (row.segmentType == SQLITE_INTEGER) {
        id = row.segmentInt;
    } else if (row.segmentType == SQLITE_FLOAT) {
        const double v = row.segmentReal;
        if (v != std::floor(v) || std::fabs(v) > 9e18) return nullptr;
        id = qint64(v);
    } else {
        return nullptr;
    }
    return segments.find(id);
}

}  // namespace

const QString& ScannedPlotsSql() {
    static const QString sql =
        QStringLiteral("SELECT Parcels.KLADR, Parcels.SegmentID, %1 FROM Parcels ORDER BY Parcels.ID")
            .arg(kChainColumns);
    return sql;
}

ScannedPlot ReadScannedPlot(sqlite3_stmt* st) {
    ScannedPlot row;
    std::tie(row.kladr, row.kladrBytes) = textOf(st, 0);
    sqlite3_value* segment = sqlite3_column_value(st, 1);
    row.segmentType = sqlite3_value_type(segment);
    if (row.segmentType == SQLITE_INTEGER)
        row.segmentInt = sqlite3_value_int64(segment);
    else if (row.segmentType == SQLITE_FLOAT)
        row.segmentReal = sqlite3_value_double(segment);
    row.inputs = readInputs(st, 2);
    return row;
}

ScanResult ScanPlots(const db::Connection& c, const RegisterSettings& s, ScanSlot slot, bool beforeCap,
                     bool withReference, bool withStamp) {
    const MinCostRule rule = MinCostRule::Read(c, s);
    ScanResult result;
    result.bandsMissing = rule.bandsMissing();
    const PlotValueChain chain(s, rule, beforeCap, PlotValueChain::Percent::OnSpecificValue);
    const PlotValueChain referenceChain(s, rule, true, PlotValueChain::Percent::OnValue);
    const bool bySegment = slot == ScanSlot::Segment;
    const Segments segments = bySegment || withReference ? readSegments(c) : Segments();

    // The plots in the order of their IDs: the table's own order, in which the stamp hashes them.
    db::Statement st = c.prepare(ScannedPlotsSql());
    sqlite3_stmt* h = st.handle();
    Groups groups, reference;
    PlotValuesHash stamp;
    const db::HeldConnection held(c);  // some ten calls a plot, each would take the mutex afresh
    while (st.step()) {
        const ScannedPlot row = ReadScannedPlot(h);
        const PlotInputs& p = row.inputs;
        if (withStamp) stamp.add(row);
        const SegmentOfPlot* segment = bySegment || withReference ? joinedSegment(row, segments) : nullptr;
        groups.setCode(row.kladr, row.kladrBytes);
        const std::optional<qint64> key = bySegment ? (segment ? segment->number : std::nullopt) : p.calcNo;
        groups.at(key).add(p, chain(p));
        if (withReference && segment && segment->reference) {
            reference.setCode(row.kladr, row.kladrBytes);
            reference.at(std::nullopt).add(p, referenceChain(p));
        }
    }
    result.groups = groups.sorted();
    if (withReference) result.reference = reference.sorted();
    if (withStamp) result.valuesStamp = stamp.result();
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
    const db::HeldConnection held(c);
    while (st.step()) {
        const PlotInputs p = readInputs(h, 2);
        const auto [kladr, kladrBytes] = textOf(h, 0);
        groups.setCode(kladr, kladrBytes);
        groups.at(qint64(slot)).add(p, chain(p));
    }
    result.groups = groups.sorted();
    return result;
}

}  // namespace velm::registers
