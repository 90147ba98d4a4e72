#include "xml/exchange/XmlFileKind.h"
#include "platform/FilesHeldOpen.h"

#include <QFile>
#include <QStringDecoder>

#include <optional>

namespace velm::xml::exchange {

namespace {
constexpr int kHeadBytes = 200;

// A document in UTF-16, with a byte-order mark or (as the XML rules allow) without one, as its
// first characters in UTF-8; any other document as it is. A list saved in UTF-16 is read by the
// loader as well, so its kind must be seen through the encoding.
QByteArray AsUtf8(const QByteArray& raw)
{
    std::optional<QStringConverter::Encoding> encoding;
    qsizetype skip = 0;
    if (raw.startsWith("\xFF\xFE")) {
        encoding = QStringConverter::Utf16LE;
        skip = 2;
    } else if (raw.startsWith("\xFE\xFF")) {
        encoding = QStringConverter::Utf16BE;
        skip = 2;
    } else if (raw.size() >= 4 && raw[0] == '<' && raw[1] == '\0' && raw[2] != '\0' && raw[3] == '\0') {
        encoding = QStringConverter::Utf16LE;
    } else if (raw.size() >= 4 && raw[0] == '\0' && raw[1] == '<' && raw[2] == '\0' && raw[3] != '\0') {
        encoding = QStringConverter::Utf16BE;
    }
    if (!encoding)
        return raw;
    QStringDecoder decode(*encoding);
    return QString(decode(raw.mid(skip))).toUtf8();
}
}

int DetectXmlKindOf(const QByteArray& head)
{
    const int zero = head.indexOf('\0');
    const QByteArray text = zero < 0 ? head : head.left(zero);
    if (text.contains("Ground_Rating"))
        return XmlKindGroundRating;
    if (!text.contains("ListForRating"))
        return XmlKindUnknown;
    if (text.contains("Version=\"01\""))
        return XmlKindList01;
    if (text.contains("Version=\"01.1\""))
        return XmlKindList011;
    if (text.contains("Version=\"02\"") || text.contains("Version=\"03\"") || text.contains("Version=\"04\""))
        return XmlKindList;
    return XmlKindUnknown;
}

int DetectXmlKind(const QString& path)
{
    // The open project or one of its files picked by mistake is no list, and reading it here would
    // drop the program's locks on it when the read closes.
    if (HeldOpenByThisProcess(path))
        return XmlKindUnknown;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return XmlKindUnknown;
    // Read as text: a CR LF pair counts as one LF, so the limit is on the converted bytes.
    QByteArray head;
    head.reserve(kHeadBytes);
    // Enough for 200 characters of UTF-16 with a byte-order mark and CR LF line ends.
    const QByteArray raw = AsUtf8(file.read(4 * kHeadBytes + 2));
    for (int i = 0; i < raw.size() && head.size() < kHeadBytes; ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        head.append(raw[i]);
    }
    return DetectXmlKindOf(head);
}

}  // namespace velm::xml::exchange
