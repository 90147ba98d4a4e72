#include "SqlFunctions.h"
#include "platform/ComputedFigure.h"
#include <algorithm>
#include <bit>
#include <climits>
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

// One character of folded text: two units for a character past the basic plane.
const QChar* nextCharacter(const QChar* t, const QChar* te) {
    return t->isHighSurrogate() && t + 1 < te && t[1].isLowSurrogate() ? t + 2 : t + 1;
}

// The pattern is matched from left to right, and a mismatch goes back only to the last '%' met,
// which then takes one more character of the text. Between two '%' the pattern matches a fixed
// number of characters, so the first place a part matches serves as well as any later one, and a
// '%' before the last is never taken up again: at most (text x pattern) steps, without recursion,
// whatever the pattern a project holds.
bool likeFolded(const QChar* p, const QChar* pe, const QChar* t, const QChar* te, QChar esc) {
    const QChar* afterPercent = nullptr;  // the pattern after the last '%', and where in the text
    const QChar* percentTook = nullptr;   // its match is tried now
    for (;;) {
        if (p < pe) {
            const QChar c = *p;
            if (!esc.isNull() && c == esc && p + 1 < pe) {
                if (t < te && *t == p[1]) {
                    p += 2;
                    ++t;
                    continue;
                }
            } else if (c == QLatin1Char('%')) {
                while (p < pe && *p == QLatin1Char('%')) ++p;
                if (p == pe) return true;
                afterPercent = p;
                percentTook = t;
                continue;
            } else if (t < te && (c == QLatin1Char('_') || c == *t)) {
                ++p;
                t = c == QLatin1Char('_') ? nextCharacter(t, te) : t + 1;
                continue;
            }
        } else if (t == te) {
            return true;
        }
        if (!afterPercent || percentTook >= te) return false;
        percentTook = nextCharacter(percentTook, te);
        p = afterPercent;
        t = percentTook;
    }
}

QString fold(const QString& s) {
    // Case folding maps Ё/ё and every other alphabet's capitals to one form.
    return s.toCaseFolded();
}

void likeFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    // SQLite calls like(pattern, text[, escape]). A pattern longer than the engine's limit is
    // refused in the engine's own words, as its own LIKE refuses it.
    if (sqlite3_value_bytes(argv[0]) >
        sqlite3_limit(sqlite3_context_db_handle(ctx), SQLITE_LIMIT_LIKE_PATTERN_LENGTH, -1)) {
        sqlite3_result_error(ctx, "LIKE or GLOB pattern too complex", -1);
        return;
    }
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

// Qt makes room in the whole text for each character that maps to several ("ß" to "SS"): a text
// of many of them costs the square of its length. The mapping of a character does not depend on
// its neighbours, so the text is mapped a piece at a time, at most a piece's square each.
QString mappedInPieces(const QString& s, QString (*map)(const QString&)) {
    constexpr qsizetype kPiece = 256;
    if (s.size() <= kPiece) return map(s);
    QString out;
    out.reserve(s.size());
    for (qsizetype i = 0; i < s.size();) {
        qsizetype n = std::min(kPiece, s.size() - i);
        if (i + n < s.size() && s.at(i + n - 1).isHighSurrogate()) ++n;
        out += map(s.mid(i, n));
        i += n;
    }
    return out;
}

void upperFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    resultText(ctx, mappedInPieces(argText(argv[0]), [](const QString& piece) { return piece.toUpper(); }));
}

void lowerFunc(sqlite3_context* ctx, int, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    resultText(ctx, mappedInPieces(argText(argv[0]), [](const QString& piece) { return piece.toLower(); }));
}

void roundFunc(sqlite3_context* ctx, int argc, sqlite3_value** argv) {
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) return sqlite3_result_null(ctx);
    int digits = 0;
    if (argc == 2) {
        if (sqlite3_value_type(argv[1]) == SQLITE_NULL) return sqlite3_result_null(ctx);
        // Past the int range every figure rounds as at its end: not wrapped round to another count.
        digits = int(std::clamp<sqlite3_int64>(sqlite3_value_int64(argv[1]), INT_MIN, INT_MAX));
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
