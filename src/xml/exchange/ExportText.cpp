#include "xml/exchange/ExportText.h"

#include "platform/db/SqlFunctions.h"

#include <QFile>

#include <cmath>
#include <cstdio>

namespace velm::xml::exchange {

QString FormatValue(const QVariant& value, int decimals)
{
    bool ok = false;
    const double v = value.isNull() ? 0.0 : value.toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return QStringLiteral("0");
    const double rounded = db::roundHalfEven(v, decimals);
    if (rounded == 0.0)
        return QStringLiteral("0");
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.*f", decimals, rounded);
    // printf follows the C library's locale; the decimal point must be "." whatever it says.
    for (char* c = buffer; *c; ++c)
        if (*c == ',')
            *c = '.';
    return QString::fromLatin1(buffer);
}

QString CleanXmlText(const QString& text)
{
    QString clean;
    clean.reserve(text.size());
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            clean += c;
            clean += text[++i];
            continue;
        }
        if (c.isSurrogate() || u == 0xFFFE || u == 0xFFFF)
            continue;
        if (u < 0x20 && u != 0x09 && u != 0x0A && u != 0x0D)
            continue;
        clean += c;
    }
    return clean;
}

QString QtDateFormat(const QString& maskFormat)
{
    QString format = maskFormat;
    format.replace(QLatin1Char('m'), QLatin1Char('M'));
    return format;
}

void WriteDocumentFile(const IXMLNode& root, const QString& fileName)
{
    const QString temporary = fileName + QStringLiteral(".part");
    try {
        WriteXMLFile(root, temporary);
    } catch (...) {
        QFile::remove(temporary);
        throw;
    }
    // rename() replaces an existing file in one step: the old file stays whole until then.
    if (std::rename(QFile::encodeName(temporary).constData(), QFile::encodeName(fileName).constData()) != 0) {
        QFile::remove(temporary);
        throw EXMLDocError(QStringLiteral("Cannot write file \"%1\"").arg(fileName));
    }
}

}  // namespace velm::xml::exchange
