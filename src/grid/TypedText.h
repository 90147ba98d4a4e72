#pragma once
// What a bound field takes from the keyboard or the clipboard: the digits and sign its edit
// format allows ("+######.##": no sign, six integer and two fraction digits), a number of its
// kind with either decimal separator, a text within its size. A field whose column has a range
// (GridField::range) holds a figure to it as every other way into the column does, in the same
// words: ""10000000000000000": значение поля "КС (руб.)" должно быть меньше 10000000000000000".
#include <QString>

namespace velm::grid {

class GridField;

// Why `text` cannot stand in the field, as the user is told; empty when it can. While typing
// (`partial`) a text may be the start of a number ("", "-" or "12,"); a complete text must be
// a whole number of the field's kind. Fields that are not numbers or texts take anything.
QString RefusalOfText(const GridField& field, const QString& text, bool partial);

// The typing rule: would `candidate` (the editor text with the key applied) be accepted?
inline bool AcceptsTypedText(const GridField& field, const QString& candidate) {
    return RefusalOfText(field, candidate, true).isEmpty();
}

}  // namespace velm::grid
