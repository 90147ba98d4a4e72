/*
 * Turns user text into file names. It strips characters some desktops refuse, removes invisible
 * marks, shortens names by UTF-8 bytes to fit kMaxFileNameBytes, and counts the .xls parts that a
 * long list is cut into.
 */
#include "ExportFileNames.h"

namespace velm::excel {

// Only these nine characters are refused; every other character passes, control characters
// included.
bool IsInvalidFileChar(QChar c) {
    switch (c.unicode()) {
    case u'\\': case u'/': case u':': case u'*': case u'?': case u'"': case u'<': case u'>': case u'|': return true;
    default: return false;
    }
}

QString ReplaceInvalidFileChars(const QString& text) {
    QString out = text;
    for (QChar& c : out)
        if (IsInvalidFileChar(c)) c = QLatin1Char('_');
    return out;
}

QString RemoveInvalidFileChars(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!IsInvalidFileChar(c)) out += c;
    return out;
}

QString PrintableFileNameText(const QString& text) {
    QString out;
    out.reserve(text.size());
    for (QChar c : text) {
        if (c.category() == QChar::Other_Control) out += QLatin1Char(' ');
        else if (c.category() != QChar::Other_Format) out += c;   // direction marks, zero-width joiners
    }
    return out;
}

// Drops characters from the end and subtracts their UTF-8 bytes. For example, "ab€" with room 3 is
// 5 bytes; dropping € (3 bytes) leaves "ab". A room of 0 or less gives an empty text.
QString ShortenToBytes(const QString& text, int room) {
    QString kept = text;
    int bytes = int(kept.toUtf8().size());
    while (bytes > room && !kept.isEmpty()) {
        // Drop whole characters: a surrogate pair goes together.
        int cut = 1;
        if (kept.size() >= 2 && kept.back().isLowSurrogate() && kept.at(kept.size() - 2).isHighSurrogate()) cut = 2;
        bytes -= int(kept.right(cut).toUtf8().size());
        kept.chop(cut);
    }
    return kept;
}

QString ExportFileName(const QString& stem, int part, const QString& extension) {
    // Part 2 of an .xls export gives the tail " 2.xls", which is 6 bytes, so the stem keeps at
    // most 249 bytes.
    const QString tail = (part > 0 ? QStringLiteral(" %1").arg(part) : QString()) + extension;
    return ShortenToBytes(stem, kMaxFileNameBytes - int(tail.toUtf8().size())) + tail;
}

int RowLimitOf(const QString& extension) { return extension == QLatin1String(".xls") ? kXlsRowLimit : 0; }

bool IsNumberedExport(int records, const QString& extension) {
    return RowLimitOf(extension) > 0 && records >= kXlsRowLimit;
}

int ExportPartCount(int records, const QString& extension) {
    if (records <= 0) return 0;
    const int limit = RowLimitOf(extension);
    // Rounds up: 130,001 records make 3 .xls files, while any other extension makes 1.
    return limit > 0 ? (records + limit - 1) / limit : 1;
}

}  // namespace velm::excel
