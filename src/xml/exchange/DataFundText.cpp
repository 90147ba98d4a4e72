/*
 * Builds the bytes of a data-fund XML file and formats its numbers. FdXmlText appends each tag to
 * one buffer and does not check nesting, so callers must pair Open and Close themselves. Every
 * text and attribute value goes through FdEscape.
 */
#include "xml/exchange/DataFundText.h"

#include "xml/exchange/ExportText.h"

#include "platform/FigureText.h"

#include <charconv>
#include <cmath>

namespace velm::xml::exchange {

// Working byte by byte on UTF-8 is enough here, because no byte of a multi-byte sequence is an
// ASCII byte, so only the five markup characters are replaced.
QByteArray FdEscape(const QString& text)
{
    const QByteArray utf8 = CleanXmlText(text).toUtf8();
    QByteArray out;
    out.reserve(utf8.size());
    for (const char c : utf8) {
        switch (c) {
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '&': out += "&amp;"; break;
        case '\'': out += "&apos;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// std::to_chars without a precision gives the shortest text that reads back exactly: 0.1 gives
// "0.1". NaN and infinities become "0", and 64 bytes hold any double.
QString ShortestNumber(double value)
{
    if (!std::isfinite(value))
        return QStringLiteral("0");
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value);
    return QString::fromLatin1(buffer, int(result.ptr - buffer));
}

QString FixedNumber(double value, int decimals)
{
    // The shortest text rounded to the decimals as every figure is (RoundFigure) or padded: no digit
    // of the double's binary value past what it holds. C's "%.2lf" would round the binary double
    // (8.345 held as 8.3449999... to 8.34, 2.675 to 2.67); the page shows the figure as written.
    return FixedFigure(std::isfinite(value) ? value : 0.0, decimals);
}

void FdXmlText::Declaration() { m_bytes += "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"; }

// Attribute names are written as given; only values are escaped.
void FdXmlText::StartTag(const char* tag, FdAttributes attributes)
{
    m_bytes += '<';
    m_bytes += tag;
    for (const auto& [name, value] : attributes) {
        m_bytes += ' ';
        m_bytes += name;
        m_bytes += "=\"";
        m_bytes += FdEscape(value);
        m_bytes += '"';
    }
}

void FdXmlText::Open(const char* tag, FdAttributes attributes)
{
    StartTag(tag, attributes);
    m_bytes += '>';
}

void FdXmlText::Close(const char* tag)
{
    m_bytes += "</";
    m_bytes += tag;
    m_bytes += '>';
}

void FdXmlText::Empty(const char* tag, FdAttributes attributes)
{
    StartTag(tag, attributes);
    m_bytes += " />";
}

void FdXmlText::Element(const char* tag, const QString& text)
{
    Open(tag);
    m_bytes += FdEscape(text);
    Close(tag);
}

void WriteFio(FdXmlText& text, const QString& surname, const QString& first, const QString& patronymic,
              bool patronymicAlways)
{
    text.Open("FIO");
    text.Element("Surname", surname.trimmed());
    text.Element("First", first.trimmed());
    if (patronymicAlways || !patronymic.trimmed().isEmpty())
        text.Element("Patronymic", patronymic.trimmed());
    text.Close("FIO");
}

}  // namespace velm::xml::exchange
