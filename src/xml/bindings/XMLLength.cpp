// Counting the characters of a node's serialised text without serialising it. The rules are
// those of libxml2's serialiser without formatting, for a document with a declared encoding
// (non-ASCII characters are written as they are): in attribute values < > & " LF CR TAB are
// written as &lt; &gt; &amp; &quot; &#10; &#13; &#9;, in text < > & CR as &lt; &gt; &amp; &#13;;
// an element without children is written as <name .../>. Anything else (namespace
// declarations, entity references, comments, CDATA, ...) is counted by serialising it.

#include "xml/bindings/XMLDoc.h"
#include "xml/bindings/XMLSerialize.h"

#include <cstring>

namespace velm::xml {

namespace {

// Characters (UTF-16 units) of a UTF-8 text, with what escaping adds.
qint64 EscapedLength(const xmlChar* s, bool attribute)
{
    qint64 n = 0;
    if (!s)
        return 0;
    for (; *s; ++s) {
        const xmlChar b = *s;
        if ((b & 0xC0) != 0x80)
            ++n;
        if (b >= 0xF0)
            ++n;
        switch (b) {
        case '<':
        case '>':
            n += 3;
            break;
        case '&':
            n += 4;
            break;
        case '\r':
            n += 4;
            break;
        case '"':
            n += attribute ? 5 : 0;
            break;
        case '\n':
            n += attribute ? 4 : 0;
            break;
        case '\t':
            n += attribute ? 3 : 0;
            break;
        default:
            break;
        }
    }
    return n;
}

qint64 QualifiedNameLength(const xmlChar* name, const xmlNs* ns)
{
    qint64 n = EscapedLength(name, false);
    if (ns && ns->prefix)
        n += EscapedLength(ns->prefix, false) + 1;
    return n;
}

bool PlainText(xmlNodePtr node)
{
    return node->type == XML_TEXT_NODE && node->name
           && std::strcmp(reinterpret_cast<const char*>(node->name), "text") == 0;
}

}  // namespace

qint64 TXMLDocument::LengthOf(xmlNodePtr node)
{
    if (PlainText(node))
        return EscapedLength(node->content, false);
    if (node->type != XML_ELEMENT_NODE || node->nsDef || node->content || !node->doc || !node->doc->encoding)
        return SerializedLength(node);
    auto* object = static_cast<TXMLNode*>(node->_private);
    if (object && object->m_xmlLength >= 0)
        return object->m_xmlLength;

    const qint64 name = QualifiedNameLength(node->name, node->ns);
    qint64 n = 1 + name;  // <name
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        n += 1 + QualifiedNameLength(a->name, a->ns) + 3;  // space, name, ="  "
        for (xmlNodePtr v = a->children; v; v = v->next) {
            if (PlainText(v))
                n += EscapedLength(v->content, true);
            else if (v->type == XML_ENTITY_REF_NODE)
                n += 2 + EscapedLength(v->name, false);
            else
                return SerializedLength(node);
        }
    }
    if (!node->children) {
        n += 2;  // />
    } else {
        n += 1;  // >
        for (xmlNodePtr c = node->children; c; c = c->next)
            n += LengthOf(c);
        n += 3 + name;  // </name>
    }
    if (object)
        object->m_xmlLength = n;
    return n;
}

}  // namespace velm::xml
