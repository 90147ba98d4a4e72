#include "xml/exchange/LandClassifiers.h"

namespace velm::xml::exchange {

QString ClassifierName(const std::vector<ClassifierEntry>& table, const QString& code)
{
    for (const ClassifierEntry& e : table)
        if (code == QLatin1String(e.code))
            return QString::fromUtf16(e.name);
    return {};
}

QString ParcelKindName(const QString& code)
{
    static const std::vector<ClassifierEntry> kinds = {
        {"01", u"Землепользование"},      {"02", u"Единое землепользование"}, {"03", u"Обособленный участок"},
        {"04", u"Условный участок"},      {"05", u"Многоконтурный участок"},  {"06", u"Значение отсутствует"},
    };
    const QString name = ClassifierName(kinds, code);
    return name.isNull() ? code : name;
}

}  // namespace velm::xml::exchange
