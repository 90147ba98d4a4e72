/*
 * Holds the plot-kind classifier: six two-digit codes with their names, built once on first use
 * and returned by reference.
 */
#include "xml/exchange/LandClassifiers.h"

namespace velm::xml::exchange {

const std::vector<ClassifierEntry>& ParcelKindClassifier()
{
    static const std::vector<ClassifierEntry> kinds = {
        {"01", u"Землепользование"},      {"02", u"Единое землепользование"}, {"03", u"Обособленный участок"},
        {"04", u"Условный участок"},      {"05", u"Многоконтурный участок"},  {"06", u"Значение отсутствует"},
    };
    return kinds;
}

}  // namespace velm::xml::exchange
