// The correction letters of a land user (`Zors.CalcCor`): a letter followed by a number sets how
// many fields must pass before potato, flax, sugar beet or sunflower may return.
#pragma once

#include "agro/rotation/RotationRules.h"

#include <QString>

namespace velm::agro {

// Resets the return rules of the four slots to 5, then applies each letter of the text: its
// first occurrence followed by at least one character sets the slot to the leading decimal
// digits of the (up to 100) characters after it; no digits give 0 (no rule).
void ApplyCorrectionLetters(RotationRules& rules, const QString& calcCor);

}  // namespace velm::agro
