#include "xml/exchange/XmlFileKind.h"

#include <QFile>

namespace velm::xml::exchange {

namespace {
constexpr int kHeadBytes = 200;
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
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return XmlKindUnknown;
    // Read as text: a CR LF pair counts as one LF, so the limit is on the converted bytes.
    QByteArray head;
    head.reserve(kHeadBytes);
    const QByteArray raw = file.read(2 * kHeadBytes + 1);
    for (int i = 0; i < raw.size() && head.size() < kHeadBytes; ++i) {
        if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n')
            continue;
        head.append(raw[i]);
    }
    return DetectXmlKindOf(head);
}

}  // namespace velm::xml::exchange
