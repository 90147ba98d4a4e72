#include "PlotValuesStamp.h"
#include "TextWords.h"
#include "platform/db/Connection.h"
#include <cstring>

namespace velm::registers {

namespace {

quint64 bitsOf(double v) {
    quint64 w;
    std::memcpy(&w, &v, sizeof w);
    return w;
}

// A word of a column: each column has its own odd multiplier, so that a row's words hash
// independently of one another (a change of one word always changes the row's hash: each step
// is a bijection of the word).
inline quint64 word(quint64 w, quint64 key, quint64 multiplier) { return (w + key) * multiplier; }

// The bytes of a text (its length too). Up to 16 bytes (an address code) as two words
// multiplied side by side; longer texts eight bytes at a time.
quint64 textWord(const unsigned char* text, int bytes) {
    if (!text) return 0x8000000000000001ull;  // NULL
    if (bytes <= 16) {
        const TextWords w = FirstWords(text, bytes);
        return word(w.w0, 0x6A09E667F3BCC908ull, 0xFF51AFD7ED558CCDull) +
               word(w.w1, 0xBB67AE8584CAA73Bull, 0xC4CEB9FE1A85EC53ull) + quint64(bytes);
    }
    quint64 h = quint64(bytes) * 0x9E3779B97F4A7C15ull;
    int at = 0;
    for (; at + 8 <= bytes; at += 8) {
        quint64 w;
        std::memcpy(&w, text + at, 8);
        h = (h ^ w) * 0xFF51AFD7ED558CCDull;
        h ^= h >> 32;
    }
    if (at < bytes) {
        quint64 tail = 0;
        std::memcpy(&tail, text + at, size_t(bytes - at));
        h = (h ^ tail) * 0xC4CEB9FE1A85EC53ull;
        h ^= h >> 29;
    }
    return h;
}

}  // namespace

void PlotValuesHash::add(const ScannedPlot& row) {
    const PlotInputs& p = row.inputs;
    // The words of the row are independent of each other: the processor multiplies them side by
    // side, and only the row's sum goes through the chain of the digest.
    // The plot's ID is left out: no figure depends on it, and a plot added or deleted changes
    // the sequence of rows.
    quint64 h = word(textWord(row.kladr, row.kladrBytes), 0x3C6EF372FE94F82Bull, 0x94D049BB133111EBull);
    const quint64 segment = row.segmentType == SQLITE_INTEGER ? quint64(row.segmentInt)
                            : row.segmentType == SQLITE_FLOAT ? bitsOf(row.segmentReal)
                                                              : 0;
    h += word(segment ^ (quint64(row.segmentType) << 61), 0xA54FF53A5F1D36F1ull, 0xD6E8FEB86659FD93ull);
    h += word(p.calcNo ? quint64(*p.calcNo) : 0x8000000000000000ull, 0x510E527FADE682D1ull, 0x9FB21C651E98DF25ull);
    // NULL is a NaN of the scan's own (SQLite keeps no NaN), the same bits for every NULL.
    h += word(bitsOf(p.area), 0x9B05688C2B3E6C1Full, 0xFF51AFD7ED558CCDull);
    h += word(bitsOf(p.cost), 0x1F83D9ABFB41BD6Bull, 0xC4CEB9FE1A85EC53ull);
    h += word(bitsOf(p.scCost), 0x5BE0CD19137E2179ull, 0x87C37B91114253D5ull);
    h += word(bitsOf(p.servitut), 0xCBBB9D5DC1059ED8ull, 0x4CF5AD432745937Full);
    h += word(bitsOf(p.servitutPercent), 0x629A292A367CD507ull, 0x2127599BF4325C37ull);
    h += word(bitsOf(p.avSCCost), 0x9159015A3070DD17ull, 0x880355F21E6D1965ull);
    fold(h);
}

void PlotValuesHash::fold(quint64 row) {
    // Two chains of the rows in their order, each step a bijection of the state.
    a_ = (a_ ^ row) * 0x9E3779B97F4A7C15ull;
    a_ ^= a_ >> 32;
    b_ = (b_ + row) * 0xD6E8FEB86659FD93ull;
    b_ ^= b_ >> 29;
    ++rows_;
}

QString PlotValuesHash::result() const {
    return QStringLiteral("%1%2-%3")
        .arg(a_, 16, 16, QLatin1Char('0'))
        .arg(b_, 16, 16, QLatin1Char('0'))
        .arg(rows_);
}

QString PlotValuesStamp(const db::Connection& connection) {
    PlotValuesHash hash;
    db::Statement rows = connection.prepare(ScannedPlotsSql());
    sqlite3_stmt* st = rows.handle();
    const db::HeldConnection held(connection);
    while (rows.step()) hash.add(ReadScannedPlot(st));
    return hash.result();
}

}  // namespace velm::registers
