#pragma once
#include <QString>
#include <array>
#include <optional>

namespace velm {

// A cadastral number: region, district, block and plot.
using CadastralParts = std::array<unsigned, 4>;

// Reads four unsigned numbers separated by ":" ("61:44:50702:12"); text after the fourth
// number is ignored, a sign there too. A sign inside the four numbers is refused (a "-1" would
// otherwise wrap into a huge number).
std::optional<CadastralParts> ParseCadastralNo(const QString& text);

// The normal form "%02d:%02d:%07d:%04d" ("61:44:0050702:0012"); empty when unreadable.
QString NormalCadastralNo(const QString& text);
QString FormatCadastralNo(const CadastralParts& parts);

}  // namespace velm
