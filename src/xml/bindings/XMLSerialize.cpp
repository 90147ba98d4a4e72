/*
 * Writes DOM nodes as UTF-8 XML text, directly for plain elements and text and through libxml2's
 * serialiser for everything else, and counts the UTF-16 length of what libxml2 writes. Append
 * recurses over the tree into a std::string and, when given a device, flushes to it every 64 KiB.
 * SerializeNode collects the whole text, while SerializeNodeTo streams it. EscapeOf and
 * EscapedLengths hold the escaping rules that both this writer and the length count in XMLLength
 * follow, so those rules and the direct writer must change together.
 */
#include "xml/bindings/XMLSerialize.h"

#include "xml/bindings/XMLErrorGuard.h"

#include <libxml/xmlsave.h>

#include <cstring>

namespace velm::xml {

namespace {

using WriteFn = int (*)(void* context, const char* buffer, int len);

// Runs libxml2's serialiser over the node with our own sink; no encoder, no formatting.
bool Dump(xmlNodePtr node, WriteFn write, void* context)
{
    XMLErrorGuard guard;
    // With no encoding handler and no close callback, the bytes reach the sink as libxml2 makes
    // them, and the sink's context stays with the caller.
    xmlOutputBufferPtr out = xmlOutputBufferCreateIO(write, nullptr, context, nullptr);
    if (!out)
        return false;
    // Level 0 and format 0 write the node with no indentation or added line breaks.
    xmlNodeDumpOutput(out, node->doc, node, 0, 0, "UTF-8");
    // Closing flushes what is still buffered to the sink; a negative result marks a failure.
    return xmlOutputBufferClose(out) >= 0;
}

int AppendBytes(void* context, const char* buffer, int len)
{
    static_cast<QByteArray*>(context)->append(buffer, len);
    return len;
}

// Counts what goes by without keeping it. Each byte that is not a continuation byte (10xxxxxx)
// starts a character, and a lead byte of 0xF0 or above adds one more for the surrogate pair. For
// example, F0 9F 98 80 counts 2 and C3 A9 counts 1.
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

const char* C(const xmlChar* s) { return reinterpret_cast<const char*>(s); }

// Copies each run of bytes that needs no escaping in one append. The test lengths > 2 separates
// entities, the shortest being 4 (&#9;), from plain bytes, which weigh 0, 1 or 2. Every escaped
// byte is ASCII, so a multi-byte character is never split.
void AppendEscaped(const xmlChar* s, bool attribute, std::string& out)
{
    if (!s)
        return;
    const unsigned char* lengths = EscapedLengths(attribute);
    const xmlChar* run = s;
    for (; *s; ++s)
        if (lengths[*s] > 2) {  // an entity: every one is longer than two characters
            const char* entity = EscapeOf(*s, attribute);
            out.append(C(run), size_t(s - run));
            out += entity;
            run = s + 1;
        }
    out.append(C(run), size_t(s - run));
}

void AppendQualifiedName(xmlNodePtr node, std::string& out)
{
    if (node->ns && node->ns->prefix) {
        out += C(node->ns->prefix);
        out += ':';
    }
    out += C(node->name);
}

// Writes the node into out; when a device is given, passes out to it whenever it has grown.
bool Append(xmlNodePtr node, std::string& out, QIODevice* device)
{
    // A no-escape text node fails this test and reaches libxml2 below, as does any node that is
    // not a plain element.
    if (IsPlainText(node)) {
        AppendEscaped(node->content, false, out);
    } else if (!IsPlainElement(node)) {
        const QByteArray text = LibxmlSerializeNode(node);
        out.append(text.constData(), size_t(text.size()));
    } else {
        out += '<';
        AppendQualifiedName(node, out);
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            out += ' ';
            AppendQualifiedName(reinterpret_cast<xmlNodePtr>(a), out);
            out += "=\"";
            for (xmlNodePtr v = a->children; v; v = v->next) {
                // An entity reference in an attribute is written back as a reference, not as its
                // expansion.
                if (v->type == XML_ENTITY_REF_NODE) {
                    out += '&';
                    out += C(v->name);
                    out += ';';
                } else {
                    AppendEscaped(v->content, true, out);
                }
            }
            out += '"';
        }
        // An element without children is written as an empty tag, so <a></a> read in comes out as
        // <a/>.
        if (!node->children) {
            out += "/>";
        } else {
            out += '>';
            for (xmlNodePtr c = node->children; c; c = c->next)
                if (!Append(c, out, device))
                    return false;
            out += "</";
            AppendQualifiedName(node, out);
            out += '>';
        }
    }
    // Checked after every node, children included, so the text may be handed on in the middle of
    // an element. A short or failed write returns false, and each level of the recursion passes
    // that up.
    if (device && out.size() >= 64 * 1024) {
        if (device->write(out.data(), qint64(out.size())) != qint64(out.size()))
            return false;
        out.clear();
    }
    return true;
}

}  // namespace

// Built once, on first use, from EscapeOf, so the tables and the rules cannot drift apart. For
// example, '<' weighs 4 in both tables, '"' weighs 1 in text and 6 in attributes, 0xA9 weighs 0
// and 0xF0 weighs 2.
const unsigned char* EscapedLengths(bool attribute)
{
    struct Tables {
        unsigned char text[256];
        unsigned char attribute[256];
        Tables()
        {
            for (int c = 0; c < 256; ++c) {
                // A UTF-8 continuation byte adds no character; a 4-byte lead adds two.
                const unsigned char plain = (c & 0xC0) == 0x80 ? 0 : (c >= 0xF0 ? 2 : 1);
                const char* t = EscapeOf(xmlChar(c), false);
                const char* a = EscapeOf(xmlChar(c), true);
                text[c] = t ? (unsigned char)(std::strlen(t)) : plain;
                attribute[c] = a ? (unsigned char)(std::strlen(a)) : plain;
            }
        }
    };
    static const Tables tables;
    return attribute ? tables.attribute : tables.text;
}

const char* EscapeOf(xmlChar c, bool attribute)
{
    switch (c) {
    case '<':
        return "&lt;";
    case '>':
        return "&gt;";
    case '&':
        return "&amp;";
    case '\r':
        return "&#13;";
    case '"':
        return attribute ? "&quot;" : nullptr;
    case '\n':
        return attribute ? "&#10;" : nullptr;
    case '\t':
        return attribute ? "&#9;" : nullptr;
    default:
        return nullptr;
    }
}

bool IsPlainText(xmlNodePtr node)
{
    // libxml2 names ordinary text nodes "text". A no-escape text node carries another name and so
    // is left to libxml2.
    return node->type == XML_TEXT_NODE && node->name && std::strcmp(C(node->name), "text") == 0;
}

bool IsPlainElement(xmlNodePtr node)
{
    // Elements declaring namespaces, with content of their own, outside a document, or in a
    // document without a declared encoding go to libxml2. So does any element with an attribute
    // value part other than escapable text or an entity reference.
    if (node->type != XML_ELEMENT_NODE || node->nsDef || node->content || !node->doc || !node->doc->encoding)
        return false;
    for (xmlAttrPtr a = node->properties; a; a = a->next)
        for (xmlNodePtr v = a->children; v; v = v->next)
            if (!IsPlainText(v) && v->type != XML_ENTITY_REF_NODE)
                return false;
    return true;
}

QByteArray SerializeNode(xmlNodePtr node)
{
    std::string out;
    // With no device, Append has no path that returns false, so its result is not needed here.
    Append(node, out, nullptr);
    return QByteArray(out.data(), qsizetype(out.size()));
}

bool SerializeNodeTo(xmlNodePtr node, QIODevice& device)
{
    // Reserved a little above the 64 KiB flush point, so the kept buffer seldom has to grow. It is
    // cleared at both ends so no text from one call is left for the next.
    thread_local std::string out;  // kept: a large block made and freed per file costs more
    out.clear();
    out.reserve(72 * 1024);
    // The last write sends whatever stayed below the flush size, and it runs only when Append
    // succeeded.
    const bool ok = Append(node, out, &device) && device.write(out.data(), qint64(out.size())) == qint64(out.size());
    out.clear();
    return ok;
}

QByteArray LibxmlSerializeNode(xmlNodePtr node)
{
    QByteArray text;
    Dump(node, AppendBytes, &text);
    return text;
}

qint64 LibxmlSerializedLength(xmlNodePtr node)
{
    qint64 n = 0;
    // Counts the characters as they stream by, so no copy of the node's text is built.
    Dump(node, CountUtf16Units, &n);
    return n;
}

}  // namespace velm::xml
