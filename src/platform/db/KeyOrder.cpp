#include "KeyOrder.h"
#include "DbError.h"
#include <sqlite3.h>
#include <algorithm>
#include <cstring>

namespace velm::db {

namespace {

// A row's order value with its key. A text's sort key is a stretch of the shared buffer.
struct Entry {
    union {
        qint64 i;
        double r;
        struct {
            quint32 offset, length;
        } t;
    };
    qint64 key;
    int type;  // SQLITE_NULL, SQLITE_INTEGER, SQLITE_FLOAT or SQLITE_TEXT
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

int typeClass(int type) { return type == SQLITE_NULL ? 0 : type == SQLITE_TEXT ? 2 : 1; }

// SQLite's order of nulls, numbers and texts (by their sort keys in `keys`).
int compareValues(const Entry& a, const Entry& b, const char* keys) {
    const int ca = typeClass(a.type), cb = typeClass(b.type);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
    if (ca == 2) {
        const int c = std::memcmp(keys + a.t.offset, keys + b.t.offset, std::min(a.t.length, b.t.length));
        if (c != 0) return c;
        return a.t.length < b.t.length ? -1 : a.t.length > b.t.length ? 1 : 0;
    }
    if (a.type == SQLITE_INTEGER && b.type == SQLITE_INTEGER) return a.i < b.i ? -1 : a.i > b.i ? 1 : 0;
    if (a.type == SQLITE_FLOAT && b.type == SQLITE_FLOAT) return a.r < b.r ? -1 : a.r > b.r ? 1 : 0;
    return a.type == SQLITE_INTEGER ? compareIntReal(a.i, b.r) : -compareIntReal(b.i, a.r);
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

QByteArray NoCaseSortKey(const char* utf8, int bytes) {
    QByteArray key;
    appendNoCaseSortKey(key, utf8, bytes);
    return key;
}

std::optional<std::vector<qint64>> KeysOrderedByValue(sqlite3_stmt* st, bool descending, TextOrder text,
                                                      size_t expectedRows) {
    std::vector<Entry> entries;
    entries.reserve(expectedRows);
    QByteArray keys;  // the texts' sort keys, one after another
    int rc;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        if (sqlite3_column_type(st, 0) != SQLITE_INTEGER) return std::nullopt;
        Entry e;
        e.key = sqlite3_column_int64(st, 0);
        e.type = sqlite3_column_type(st, 1);
        if (e.type == SQLITE_INTEGER) {
            e.i = sqlite3_column_int64(st, 1);
        } else if (e.type == SQLITE_FLOAT) {
            e.r = sqlite3_column_double(st, 1);
        } else if (e.type == SQLITE_NULL) {
            e.i = 0;
        } else if (e.type == SQLITE_TEXT && text != TextOrder::None) {
            const char* p = reinterpret_cast<const char*>(sqlite3_column_text(st, 1));
            const int n = sqlite3_column_bytes(st, 1);
            if (keys.isEmpty() && expectedRows > 0) keys.reserve(qsizetype(expectedRows) * (n + 2));
            const qsizetype at = keys.size();
            if (text == TextOrder::Binary) keys.append(p, n);
            else appendNoCaseSortKey(keys, p, n);
            if (keys.size() > qsizetype(0xFFFFFFFFu)) return std::nullopt;
            e.t.offset = quint32(at);
            e.t.length = quint32(keys.size() - at);
        } else {
            return std::nullopt;
        }
        entries.push_back(e);
    }
    if (rc != SQLITE_DONE) throw DbError(sqlite3_errmsg(sqlite3_db_handle(st)), rc);
    const char* k = keys.constData();
    std::sort(entries.begin(), entries.end(), [descending, k](const Entry& a, const Entry& b) {
        const int c = compareValues(a, b, k);
        if (c != 0) return descending ? c > 0 : c < 0;
        return a.key < b.key;
    });
    std::vector<qint64> sorted;
    sorted.reserve(entries.size());
    for (const Entry& e : entries) sorted.push_back(e.key);
    return sorted;
}

}  // namespace velm::db
