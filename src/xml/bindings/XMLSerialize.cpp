#include "xml/bindings/XMLSerialize.h"

#include "xml/bindings/XMLErrorGuard.h"

#include <libxml/xmlsave.h>

namespace velm::xml {

namespace {

using WriteFn = int (*)(void* context, const char* buffer, int len);

// Runs libxml2's serialiser over the node with our own sink; no encoder, no formatting.
bool Dump(xmlNodePtr node, WriteFn write, void* context)
{
    XMLErrorGuard guard;
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(write, nullptr, context, nullptr);
    if (!out)
        return false;
    xmlNodeDumpOutput(out, node->doc, node, 0, 0, "UTF-8");
    return xmlOutputBufferClose(out) >= 0;
}

int AppendBytes(void* context, const char* buffer, int len)
{
    static_cast<QByteArray*>(context)->append(buffer, len);
    return len;
}

int CountUtf16Units(void* context, const char* buffer, int len)
{
    qint64 n = 0;
    for (int i = 0; i < len; ++i) {
        const auto b = static_cast<unsigned char>(buffer[i]);
        if ((b & 0xC0) != 0x80)
            ++n;  // a character begins here
        if (b >= 0xF0)
            ++n;  // outside the basic plane: a surrogate pair
    }
    *static_cast<qint64*>(context) += n;
    return len;
}

int WriteDevice(void* context, const char* buffer, int len)
{
    return static_cast<QIODevice*>(context)->write(buffer, len) == len ? len : -1;
}

}  // namespace

QByteArray SerializeNode(xmlNodePtr node)
{
    QByteArray text;
    Dump(node, AppendBytes, &text);
    return text;
}

qint64 SerializedLength(xmlNodePtr node)
{
    qint64 n = 0;
    Dump(node, CountUtf16Units, &n);
    return n;
}

bool SerializeNodeTo(xmlNodePtr node, QIODevice& device) { return Dump(node, WriteDevice, &device); }

}  // namespace velm::xml
