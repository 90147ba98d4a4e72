#pragma once
// The text of a data-fund file, assembled as UTF-8 bytes element by element: no line breaks or
// indentation between elements, no byte-order mark. Every text and attribute value is cleaned of
// the characters XML cannot carry and escaped, so that no value from the project can break the
// document.

#include <QByteArray>
#include <QString>

#include <initializer_list>
#include <utility>

namespace velm::xml::exchange {

using FdAttributes = std::initializer_list<std::pair<const char*, QString>>;

class FdXmlText {
public:
    // <?xml version="1.0" encoding="UTF-8"?>
    void Declaration();
    // <tag a="v" ...>
    void Open(const char* tag, FdAttributes attributes = {});
    // </tag>
    void Close(const char* tag);
    // <tag a="v" ... />
    void Empty(const char* tag, FdAttributes attributes = {});
    // <tag>text</tag>
    void Element(const char* tag, const QString& text);
    // Text that is already markup (fixed descriptions, the rating-model formula is escaped first).
    void Markup(const QByteArray& markup) { m_bytes += markup; }

    qsizetype size() const { return m_bytes.size(); }
    const QByteArray& bytes() const { return m_bytes; }
    void clear() { m_bytes.clear(); }

private:
    void StartTag(const char* tag, FdAttributes attributes);
    QByteArray m_bytes;
};

// <FIO><Surname/><First/><Patronymic/></FIO>, trimmed; an empty patronymic is left out unless
// `patronymicAlways`.
void WriteFio(FdXmlText& text, const QString& surname, const QString& first, const QString& patronymic,
              bool patronymicAlways);

// The text without XML-illegal characters, with < > & ' " as entities.
QByteArray FdEscape(const QString& text);
// The shortest text that reads back to the same double ("0.1", "1234.5", "-2.5e-07").
QString ShortestNumber(double value);
// The value's shortest text rounded half to even, or padded, to exactly `decimals` decimals, with
// "." (FixedFigure, platform/FigureText.h); a figure past any number as 0.
QString FixedNumber(double value, int decimals);

}  // namespace velm::xml::exchange
