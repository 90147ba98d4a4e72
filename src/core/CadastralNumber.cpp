#include "CadastralNumber.h"
#include <cstdio>
#include <limits>

namespace velm {

std::optional<CadastralParts> ParseCadastralNo(const QString& text) {
    // Four unsigned numbers, each after optional blanks (ASCII white space) and separated by
    // ":"; whatever follows the fourth number's digits (a sign included) is ignored. A sign
    // inside the four numbers does not match. Read by hand: lists of 10^5 plots read a number
    // each.
    const auto isBlank = [](char16_t c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); };
    const char16_t* at = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* const end = at + text.size();
    CadastralParts p{};
    for (int i = 0; i < 4; ++i) {
        if (i > 0) {
            if (at == end || *at != u':') return std::nullopt;
            ++at;
        }
        while (at != end && isBlank(*at)) ++at;
        const char16_t* const digits = at;
        quint64 n = 0;
        for (; at != end && *at >= u'0' && *at <= u'9'; ++at) {
            n = n * 10 + unsigned(*at - u'0');
            if (n > std::numeric_limits<unsigned>::max()) return std::nullopt;
        }
        if (at == digits) return std::nullopt;
        p[size_t(i)] = unsigned(n);
    }
    return p;
}

QString FormatCadastralNo(const CadastralParts& p) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%02u:%02u:%07u:%04u", p[0], p[1], p[2], p[3]);
    return QString::fromLatin1(buf);
}

QString NormalCadastralNo(const QString& text) {
    const auto p = ParseCadastralNo(text);
    return p ? FormatCadastralNo(*p) : QString();
}

}  // namespace velm
