#include "KeyOrder.h"
#include "Connection.h"
#include "DbError.h"
#include <sqlite3.h>
#include <algorithm>
#include <cstring>

namespace velm::db {

namespace {

// A row's order value with its key, one kind of value each. A text's sort key is a stretch of
// the shared buffer.
struct IntegerEntry {
    qint64 value, key;
};
struct RealEntry {
    double value;
    qint64 key;
};
struct TextEntry {
    quint32 offset, length;
    qint64 key;
};
// A number of either kind, for a column that holds both.
struct NumberEntry {
    union {
        qint64 i;
        double r;
    };
    qint64 key;
    bool real;
};

// An integer against a real, exactly (a double cannot hold every 64-bit integer).
int compareIntReal(qint64 i, double r) {
    if (r < -9223372036854775808.0) return 1;
    if (r >= 9223372036854775808.0) return -1;
    const qint64 whole = qint64(r);
    if (i != whole) return i < whole ? -1 : 1;
    const double fraction = r - double(whole);
    return fraction > 0 ? -1 : fraction < 0 ? 1 : 0;
}

template <typename V>
int threeWay(V a, V b) {
    return a < b ? -1 : b < a ? 1 : 0;
}

int compareNumbers(const NumberEntry& a, const NumberEntry& b) {
    if (a.real && b.real) return threeWay(a.r, b.r);
    if (!a.real && !b.real) return threeWay(a.i, b.i);
    return a.real ? -compareIntReal(b.i, a.r) : compareIntReal(a.i, b.r);
}

// UTF-16 code units as bytes that compare as the units do: below 0x7F one byte (the unit plus
// one, so that the zero byte stays below every unit), the others three.
void appendUnit(QByteArray& out, char16_t u) {
    if (u < 0x7F) {
        out.append(char(u + 1));
        return;
    }
    out.append(char(0x80 + (u >> 12)));
    out.append(char((u >> 6) & 0x3F));
    out.append(char(u & 0x3F));
}

void appendUnits(QByteArray& out, const QString& s) {
    for (const QChar c : s) appendUnit(out, c.unicode());
}

}  // namespace

TextOrder TextOrderOfCollation(const QString& name) {
    if (name.isEmpty() || name.compare(QLatin1String("BINARY"), Qt::CaseInsensitive) == 0) return TextOrder::Binary;
    if (name.compare(QLatin1String("NOCASE"), Qt::CaseInsensitive) == 0) return TextOrder::NoCase;
    return TextOrder::None;
}

namespace {

void appendNoCaseSortKey(QByteArray& key, const char* utf8, int bytes) {
    bool ascii = true;  // and no DEL, whose unit takes three bytes
    for (int i = 0; i < bytes && ascii; ++i) ascii = static_cast<unsigned char>(utf8[i]) < 0x7F;
    if (ascii) {
        // The collation folds ASCII capitals and compares bytes: each unit plus one, written in place.
        const qsizetype at = key.size();
        key.resize(at + bytes);
        char* out = key.data() + at;
        for (int i = 0; i < bytes; ++i) {
            const char c = utf8[i];
            out[i] = char((c >= 'A' && c <= 'Z' ? c + 32 : c) + 1);
        }
        return;
    }
    // The collation compares the case-folded texts with "ё" filed as "е" first, then as they are:
    // the second only where the first differs from it. A text without "ё" is then ordered
    // before the same text with it, as the comparison of the folded texts orders them.
    const QString folded = QString::fromUtf8(utf8, bytes).toCaseFolded();
    QString primary = folded;
    primary.replace(QChar(0x0451), QChar(0x0435));
    appendUnits(key, primary);
    if (primary != folded) {
        key.append('\0');
        appendUnits(key, folded);
    }
}

}  // namespace

void SortRankedKeys(std::vector<RankedKey>& run) {
    // Rank and key as one unsigned 128-bit number (the key's sign bit flipped so that negative
    // keys come first): one comparison, no branch on ties.
    const auto joined = [](const RankedKey& e) {
        return (static_cast<unsigned __int128>(e.rank) << 64) | (quint64(e.key) ^ (quint64(1) << 63));
    };
    std::sort(run.begin(), run.end(), [joined](const RankedKey& a, const RankedKey& b) { return joined(a) < joined(b); });
}

QByteArray NoCaseSortKey(const char* utf8, int bytes) {
    QByteArray key;
    appendNoCaseSortKey(key, utf8, bytes);
    return key;
}

namespace {

// Whether a run read in its order already is in it, checked in one pass (`compare` negative,
// zero or positive). Equal values come from an index walked backwards by descending key: each
// such stretch is put in ascending key order on the way. False at the first pair out of order;
// the run is then still whole, for a sort.
template <typename T, typename Compare>
bool settledInOrder(std::vector<T>& run, bool descending, Compare compare) {
    const auto byKey = [](const T& a, const T& b) { return a.key < b.key; };
    size_t equalFrom = 0;
    for (size_t i = 1; i < run.size(); ++i) {
        const int c = compare(run[i - 1], run[i]);
        if (c == 0) continue;
        if (descending ? c < 0 : c > 0) return false;
        if (i - equalFrom > 1) std::sort(run.begin() + qsizetype(equalFrom), run.begin() + qsizetype(i), byKey);
        equalFrom = i;
    }
    if (run.size() - equalFrom > 1) std::sort(run.begin() + qsizetype(equalFrom), run.end(), byKey);
    return true;
}

// Sorts entries of one kind by `compare` on their values (negative, zero or positive, worked out
// once for each pair), equal values by key; a run read in order as a rule is only checked.
template <typename T, typename Compare>
void sortRun(std::vector<T>& run, bool descending, bool readInOrder, Compare compare) {
    if (readInOrder && settledInOrder(run, descending, compare)) return;
    if (descending)
        std::sort(run.begin(), run.end(), [compare](const T& a, const T& b) {
            const int c = compare(a, b);
            return c != 0 ? c > 0 : a.key < b.key;
        });
    else
        std::sort(run.begin(), run.end(), [compare](const T& a, const T& b) {
            const int c = compare(a, b);
            return c != 0 ? c < 0 : a.key < b.key;
        });
}

template <typename T>
void appendKeys(std::vector<qint64>& out, const std::vector<T>& run) {
    for (const T& e : run) out.push_back(e.key);
}

}  // namespace

std::optional<std::vector<qint64>> KeysOrderedByValue(sqlite3_stmt* st, bool descending, TextOrder text,
                                                      size_t expectedRows, bool readInOrder) {
    // Each kind of value apart, as SQLite orders them: nulls, then numbers, then texts; a column
    // of one kind, the usual case, compares nothing else.
    std::vector<qint64> nulls;
    std::vector<IntegerEntry> integers;
    std::vector<RealEntry> reals;
    std::vector<TextEntry> texts;
    QByteArray keys;  // the texts' sort keys, one after another
    bool sized = false;
    // Held once for the whole read rather than by each call on the statement.
    const HeldConnection held(sqlite3_db_handle(st));
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) return std::nullopt;
        const qint64 key = sqlite3_column_int64(st, 0);
        const int type = sqlite3_column_type(st, 1);
        if (type == SQLITE_FLOAT) {
            if (!sized) reals.reserve(expectedRows), sized = true;
            reals.push_back({sqlite3_column_double(st, 1), key});
        } else if (type == SQLITE_INTEGER) {
            if (!sized) integers.reserve(expectedRows), sized = true;
            integers.push_back({sqlite3_column_int64(st, 1), key});
        } else if (type == SQLITE_NULL) {
            nulls.push_back(key);
        } else if (type == SQLITE_TEXT && text != TextOrder::None) {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const int n = sqlite3_column_bytes(st, 1);
            if (!sized) {
                texts.reserve(expectedRows);
                keys.reserve(qsizetype(expectedRows) * (n + 2));
                sized = true;
            }
            const qsizetype at = keys.size();
            if (text == TextOrder::Binary) keys.append(p, n);
            else appendNoCaseSortKey(keys, p, n);
            if (keys.size() > qsizetype(0xFFFFFFFFu)) return std::nullopt;
            texts.push_back({quint32(at), quint32(keys.size() - at), key});
        } else {
            return std::nullopt;
        }
    }
    if (rc != SQLITE_DONE) throw DbError(sqlite3_errmsg(sqlite3_db_handle(st)), rc);

    std::sort(nulls.begin(), nulls.end());
    std::vector<NumberEntry> mixed;
    if (!integers.empty() && !reals.empty()) {
        mixed.reserve(integers.size() + reals.size());
        for (const IntegerEntry& e : integers) mixed.push_back({{e.value}, e.key, false});
        for (const RealEntry& e : reals) {
            NumberEntry m{{0}, e.key, true};
            m.r = e.value;
            mixed.push_back(m);
        }
        integers.clear();
        reals.clear();
        sortRun(mixed, descending, readInOrder, compareNumbers);
    }
    sortRun(integers, descending, readInOrder, [](const IntegerEntry& a, const IntegerEntry& b) { return threeWay(a.value, b.value); });
    sortRun(reals, descending, readInOrder, [](const RealEntry& a, const RealEntry& b) { return threeWay(a.value, b.value); });
    const char* k = keys.constData();
    sortRun(texts, descending, readInOrder, [k](const TextEntry& a, const TextEntry& b) {
        const int c = std::memcmp(k + a.offset, k + b.offset, std::min(a.length, b.length));
        return c != 0 ? c : threeWay(a.length, b.length);
    });

    std::vector<qint64> sorted;
    sorted.reserve(nulls.size() + integers.size() + reals.size() + mixed.size() + texts.size());
    const auto appendNumbers = [&] {
        appendKeys(sorted, integers);
        appendKeys(sorted, reals);
        appendKeys(sorted, mixed);
    };
    if (descending) {
        appendKeys(sorted, texts);
        appendNumbers();
        sorted.insert(sorted.end(), nulls.begin(), nulls.end());
    } else {
        sorted.insert(sorted.end(), nulls.begin(), nulls.end());
        appendNumbers();
        appendKeys(sorted, texts);
    }
    return sorted;
}

}  // namespace velm::db
