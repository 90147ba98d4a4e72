#include "CadastralNumber.h"
#include <QRegularExpression>
#include <cstdio>
#include <limits>

namespace velm {

std::optional<CadastralParts> ParseCadastralNo(const QString& text) {
    // Four unsigned numbers, each after optional blanks; whatever follows the fourth number's
    // digits (a sign included) is ignored. A sign inside the four numbers does not match.
    static const QRegularExpression four(
        QStringLiteral("^\\s*([0-9]+):\\s*([0-9]+):\\s*([0-9]+):\\s*([0-9]+)"));
    const QRegularExpressionMatch m = four.match(text);
    if (!m.hasMatch()) return std::nullopt;
    CadastralParts p{};
    for (int i = 0; i < 4; ++i) {
        bool ok = false;
        const qulonglong n = m.captured(i + 1).toULongLong(&ok);
        if (!ok || n > std::numeric_limits<unsigned>::max()) return std::nullopt;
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
