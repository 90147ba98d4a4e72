#include "xml/exchange/ExportText.h"
#include "platform/FileErrorText.h"
#include "platform/WriteTarget.h"
#include <cerrno>

#include "excel/export/ExportFileNames.h"
#include "platform/FigureText.h"

#include <QFile>

#include <cmath>
#include <algorithm>
#include <charconv>
#include <cstring>

namespace velm::xml::exchange {

int FormatValueTo(const QVariant& value, int decimals, char* out)
{
    bool ok = false;
    const double v = value.isNull() ? 0.0 : value.toDouble(&ok);
    return FormatNumberTo(ok ? v : 0.0, decimals, out);
}

std::size_t AppendFormattedNumber(std::string& out, double value, int decimals)
{
    // The shortest text of the figure rounded to its decimals, ties to the even digit as the
    // registers round: never the digits of the double's binary value beyond what it holds
    // (123456789012345.6 is written so, not as 123456789012345.5938).
    const std::size_t before = out.size();
    if (!AppendFixedFigure(out, value, decimals)) {
        out.resize(before);
        out.push_back('0');
    }
    return out.size() - before;
}

int FormatNumberTo(double value, int decimals, char* out)
{
    std::string text;
    AppendFormattedNumber(text, value, decimals);
    const std::size_t length = std::min<std::size_t>(text.size(), 400);
    std::memcpy(out, text.data(), length);
    return int(length);
}

QString FormatValue(const QVariant& value, int decimals)
{
    char buffer[400];
    return QString::fromLatin1(buffer, FormatValueTo(value, decimals, buffer));
}

namespace {
// A character XML 1.0 can carry by itself (surrogate pairs are looked at separately).
bool IsXmlChar(QChar c)
{
    const char16_t u = c.unicode();
    return u >= 0x20 ? u < 0xD800 || (u >= 0xE000 && u < 0xFFFE) : u == 0x09 || u == 0x0A || u == 0x0D;
}
}  // namespace

QString CleanXmlText(const QString& text)
{
    if (std::all_of(text.begin(), text.end(), IsXmlChar))
        return text;  // the common case: nothing to remove, nothing copied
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

namespace {
// What follows a base name in the longest file an export writes: the file number, the extension
// and room for a suffix (names stay as earlier runs made them).
const QLatin1String kLongestTail("_0000.xml.part");

QString FileNameText(const QString& text)
{
    return excel::RemoveInvalidFileChars(excel::PrintableFileNameText(text)).trimmed();
}

// prefix + sender + rest, the sender's name shortened on whole characters so that every file
// of the export fits the longest file name; the other parts are short and always kept (the
// results export finds the region part in the name).
QString BaseName(const QString& prefix, const QString& senderName, const QString& rest)
{
    const QString fixed = prefix + FileNameText(rest);
    const int room = excel::kMaxFileNameBytes - int(fixed.toUtf8().size()) - int(kLongestTail.size());
    return prefix + excel::ShortenToBytes(FileNameText(senderName), room) + FileNameText(rest);
}
}  // namespace

QString ResultsBaseName(const QString& senderName, const QString& recipientKod, const QString& region, const QDate& day)
{
    return BaseName(QStringLiteral("COST_"), senderName,
                    QLatin1Char('_') + FileNameText(recipientKod) + QLatin1Char('_') + region + QLatin1Char('_')
                        + day.toString(QStringLiteral("ddMMyyyy")));
}

QString CostDictionaryBaseName(const QString& senderName, const QDate& day)
{
    return BaseName(QStringLiteral("CCD_"), senderName, QLatin1Char('_') + day.toString(QStringLiteral("ddMMyyyy")));
}

EXMLDocError WriteFailure(const QString& fileName)
{
    return EXMLDocError(FileWriteFailure(fileName, SystemErrorReason(errno)));
}

void RefuseUnwritableTarget(const QString& fileName)
{
    if (const QString refused = WriteTargetRefusal(fileName); !refused.isEmpty())
        throw EXMLDocError(refused);
}

void WriteDocumentFile(const IXMLNode& root, const QString& fileName, bool madeName)
{
    // A file of that name from an earlier run is replaced only once the new one is whole.
    WriteXMLFile(root, fileName, madeName);
}

}  // namespace velm::xml::exchange
