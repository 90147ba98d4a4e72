#include "SqlFunctions.h"
#include "platform/ComputedFigure.h"
#include <bit>
#include <cmath>
#include <cfenv>
#include <cstdint>
#include <cstring>

namespace velm::db {

namespace {

QString argText(sqlite3_value* v) {
    const auto* p = reinterpret_cast<const char*>(sqlite3_value_text(v));
    return p ? QString::fromUtf8(p, sqlite3_value_bytes(v)) : QString();
}

void resultText(sqlite3_context* ctx, const QString& s) {
    const QByteArray b = s.toUtf8();
    sqlite3_result_text(ctx, b.constData(), int(b.size()), SQLITE_TRANSIENT);
}

bool likeFolded(const QChar* p, const QChar* pe, const QChar* t, const QChar* te, QChar esc) {
    while (p < pe) {
        QChar c = *p;
        if (!esc.isNull() && c == esc && p + 1 < pe) {
            if (t >= te || *t != p[1]) return false;
            p += 2;
            ++t;
            continue;
        }
        if (c == QLatin1Char('%')) {
            while (p < pe && *p == QLatin1Char('%')) ++p;
            if (p == pe) return true;
            for (const QChar* s = t; s <= te; ++s)
                if (likeFolded(p, pe, s, te, esc)) return true;
            return false;
        }
        if (t >= te) return false;
        if (c != QLatin1Char('_') && c != *t) return false;
        ++p;
        ++t;
    }
    return t == te;
}

QString fold(const QString& s) {
    // Case folding maps Ё/ё and every other alphabet's capitals to one form.
    return s.toCaseFolded();
}

void likeFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // SQLite calls like(pattern, text[, escape]).
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
        sqlite3_result_null(ctx);
        return;
    }
    QChar esc;
    if (argc == 3) {
        const QString e = argText(argv[2]);
        if (e.size() != 1) {
            sqlite3_result_error(ctx, "ESCAPE expression must be a single character", -1);
            return;
        }
        esc = e[0];
    }
    sqlite3_result_int(ctx, likeMatch(argText(argv[0]), argText(argv[1]), esc) ? 1 : 0);
}

void upperFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toUpper());
}

void lowerFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    resultText(ctx, argText(argv[0]).toLower());
}

void roundFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int digits = 0;
    if (argc == 2) {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
        digits = sqlite3_value_int(argv[1]);
    }
    sqlite3_result_double(ctx, roundHalfEven(sqlite3_value_double(argv[0]), digits));
}

// Texts of ASCII only (cadastral numbers, address codes: most keys of the indexes) fold and
// compare byte by byte, with the same order the general path gives them.
bool asciiCompare(int n1, const unsigned char* a, int n2, const unsigned char* b, int& result) {
    const int n = n1 < n2 ? n1 : n2;
    // Keys sorted for an index share long starts (a district's cadastral numbers, address codes):
    // eight bytes that are the same and all ASCII fold the same, and are passed over at once. The
    // loop below decides from the first byte that differs (or from the first eight holding a byte
    // that is not ASCII) as it always did.
    constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        std::uint64_t wa, wb;
        std::memcpy(&wa, a + i, 8);
        std::memcpy(&wb, b + i, 8);
        if (((wa | wb) & kHighBits) != 0) break;
        if (wa != wb) {
            // All ASCII, so the bytes before the first that differs are equal letters.
            static_assert(std::endian::native == std::endian::little, "the first byte is the lowest");
            i += std::countr_zero(wa ^ wb) / 8;
            break;
        }
    }
    for (; i < n; ++i) {
        if ((a[i] | b[i]) & 0x80) return false;
        const int ca = a[i] >= 'A' && a[i] <= 'Z' ? a[i] + 32 : a[i];
        const int cb = b[i] >= 'A' && b[i] <= 'Z' ? b[i] + 32 : b[i];
        if (ca != cb) {
            result = ca - cb;
            return true;
        }
    }
    for (int i = n; i < n1; ++i)
        if (a[i] & 0x80) return false;
    for (int i = n; i < n2; ++i)
        if (b[i] & 0x80) return false;
    result = n1 - n2;
    return true;
}

int nocaseCompare(void*, int n1, const void* s1, int n2, const void* s2) {
    int ascii = 0;
    if (asciiCompare(n1, static_cast<const unsigned char*>(s1), n2, static_cast<const unsigned char*>(s2), ascii))
        return ascii;
    const QString a = fold(QString::fromUtf8(static_cast<const char*>(s1), n1));
    const QString b = fold(QString::fromUtf8(static_cast<const char*>(s2), n2));
    // Russian alphabetical order files "ё" with "е" (code points would put it after "я");
    // the two still differ, so that keys that differ only there stay distinct.
    QString pa = a, pb = b;
    pa.replace(QChar(0x0451), QChar(0x0435));
    pb.replace(QChar(0x0451), QChar(0x0435));
    const int primary = pa.compare(pb);
    return primary != 0 ? primary : a.compare(b);
}

}  // namespace

bool likeMatch(const QString& pattern, const QString& text, QChar escape) {
    const QString p = fold(pattern);
    const QString t = fold(text);
    const QChar e = escape.isNull() ? QChar() : fold(QString(escape)).at(0);
    return likeFolded(p.constData(), p.constData() + p.size(), t.constData(), t.constData() + t.size(), e);
}

int compareNoCase(const char* a, int aBytes, const char* b, int bBytes) {
    return nocaseCompare(nullptr, aBytes, a, bBytes, b);
}

double roundHalfEven(double value, int digits) { return RoundFigure(value, digits); }

void registerSqlFunctions(sqlite3* db) {
    // Each depends on its arguments alone and changes nothing: the project's own views and
    // triggers (the currency rounding) may call them where the schema is not trusted.
    const int flags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS;
    sqlite3_create_function(db, "like", 2, flags, nullptr, likeFunc, nullptr, nullptr);
    sqlite3_create_function(db, "like", 3, flags, nullptr, likeFunc, nullptr, nullptr);
    sqlite3_create_function(db, "upper", 1, flags, nullptr, upperFunc, nullptr, nullptr);
    sqlite3_create_function(db, "lower", 1, flags, nullptr, lowerFunc, nullptr, nullptr);
    sqlite3_create_function(db, "round", 1, flags, nullptr, roundFunc, nullptr, nullptr);
    sqlite3_create_function(db, "round", 2, flags, nullptr, roundFunc, nullptr, nullptr);
    sqlite3_create_collation(db, "NOCASE", SQLITE_UTF8, nullptr, nocaseCompare);
    velm::RegisterValueRangeFunction(db);
}

}  // namespace velm::db
