#include "CorrectionLetters.h"

#include <algorithm>

namespace velm::agro {

namespace {

constexpr int kDefaultReturn = 5;
// A longer wait than this already forbids any return within the longest rotation; the cap only
// keeps an absurd number of digits from overflowing.
constexpr int kLongestReturn = 9999;

int LeadingNumber(const QString& text) {
    qint64 value = 0;
    for (const QChar ch : text) {
        if (ch < QLatin1Char('0') || ch > QLatin1Char('9')) break;
        value = std::min<qint64>(value * 10 + (ch.unicode() - '0'), kLongestReturn);
    }
    return int(value);
}

}  // namespace

void ApplyCorrectionLetters(RotationRules& rules, const QString& calcCor) {
    struct Letter {
        char16_t letter;
        int slot;
    };
    static constexpr Letter kLetters[] = {
        {u'к', kPotatoSlot}, {u'л', kFlaxSlot}, {u'с', kSugarBeetSlot}, {u'п', kSunflowerSlot}};
    for (const Letter& l : kLetters) rules.iarrReturn[l.slot] = kDefaultReturn;
    const QString text = calcCor.toLower();
    for (const Letter& l : kLetters) {
        const int p = text.indexOf(QChar(l.letter)) + 1;  // 1-based, 0 = absent
        if (p != 0 && p < text.size()) rules.iarrReturn[l.slot] = LeadingNumber(text.mid(p, 100));
    }
}

}  // namespace velm::agro
