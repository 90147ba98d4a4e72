#include "CadastralNumber.h"
#include <cstdio>

namespace velm {

std::optional<CadastralParts> ParseCadastralNo(const QString& text) {
    if (text.contains(QLatin1Char('-')) || text.contains(QLatin1Char('+'))) {
        // Only signs inside the four numbers matter; text after the fourth is ignored.
        const QString head = text.section(QLatin1Char(':'), 0, 3);
        if (head.contains(QLatin1Char('-')) || head.contains(QLatin1Char('+'))) return std::nullopt;
    }
    CadastralParts p{};
    const QByteArray utf8 = text.toUtf8();
    if (std::sscanf(utf8.constData(), "%u:%u:%u:%u", &p[0], &p[1], &p[2], &p[3]) != 4) return std::nullopt;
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
