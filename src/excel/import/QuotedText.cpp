#include "QuotedText.h"

namespace velm::excel {

QString CutForLine(const QString& text) {
    if (text.size() <= kQuotedChars) return text;
    // A pair of UTF-16 units is not split.
    const qsizetype cut = text.at(kQuotedChars - 1).isHighSurrogate() ? kQuotedChars - 1 : kQuotedChars;
    return text.left(cut) + QChar(0x2026);
}

}  // namespace velm::excel
