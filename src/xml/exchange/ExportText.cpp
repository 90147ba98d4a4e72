#include "xml/exchange/ExportText.h"
#include "platform/FileErrorText.h"
#include "platform/WriteTarget.h"
#include <cerrno>

#include "excel/export/ExportFileNames.h"
#include "platform/db/SqlFunctions.h"

#include <QFile>

#include <cmath>
#include <algorithm>
#include <charconv>

namespace velm::xml::exchange {

int FormatValueTo(const QVariant& value, int decimals, char* out)
{
    bool ok = false;
    const double v = value.isNull() ? 0.0 : value.toDouble(&ok);
    return FormatNumberTo(ok ? v : 0.0, decimals, out);
}

namespace {

// A value rounded to `decimals` (at most 8) whose scaled figure stays below 2^50 is the double
// nearest to an integer over 10^decimals, and lies far closer to that decimal than half its last
// place: its exact decimal expansion rounds to that integer's digits, which are printed here
// directly (the results export prints two values for each of a million plots). Returns 0 when
// the value is out of that range.
int FixedDigitsTo(double rounded, int decimals, char* out)
{
    if (decimals < 0 || decimals > 8)
        return 0;
    // Within a quarter of the integer: std::round finds it whatever the thread's rounding mode.
    const double scaled = std::round(rounded * db::roundingScale(decimals));
    if (!(std::fabs(scaled) < 0x1p50))
        return 0;
    const long long whole = static_cast<long long>(scaled);
    unsigned long long digits = static_cast<unsigned long long>(whole < 0 ? -whole : whole);
    char reversed[24];
    int n = 0;
    do {
        reversed[n++] = char('0' + digits % 10);
        digits /= 10;
    } while (digits != 0);
    while (n <= decimals)  // at least one digit before the point
        reversed[n++] = '0';
    int length = 0;
    if (whole < 0)
        out[length++] = '-';
    for (int i = n - 1; i >= 0; --i) {
        out[length++] = reversed[i];
        if (i == decimals && decimals > 0)
            out[length++] = '.';
    }
    return length;
}

}  // namespace

int FormatNumberTo(double value, int decimals, char* out)
{
    const double rounded = std::isfinite(value) ? db::roundHalfEven(value, decimals) : 0.0;
    if (rounded == 0.0) {
        out[0] = '0';
        return 1;
    }
    if (const int length = FixedDigitsTo(rounded, decimals, out))
        return length;
    // to_chars follows no locale: the decimal point is always ".".
    const auto result = std::to_chars(out, out + 400, rounded, std::chars_format::fixed, decimals);
    return int(result.ptr - out);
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

void WriteDocumentFile(const IXMLNode& root, const QString& fileName)
{
    // A file of that name from an earlier run is replaced only once the new one is whole.
    WriteXMLFile(root, fileName);
}

}  // namespace velm::xml::exchange
