// Counting the characters of a node's serialised text without serialising it, by the rules
// of XMLSerialize (elements and text counted here, other node kinds by libxml2). The count
// of an element is kept on its object until the element or a descendant changes.
//
// Invariant kept by TXMLDocument::Modified and by the making of element objects: when an
// element object holds no count, no ancestor holds one either. So a change walks up only
// until it meets an element without a count.

#include "xml/bindings/XMLDoc.h"
#include "xml/bindings/XMLSerialize.h"

namespace velm::xml {

namespace {

// Characters (UTF-16 units) of a UTF-8 text as the serialiser writes it.
qint64 EscapedLength(const xmlChar* s, bool attribute)
{
    if (!s)
        return 0;
    const unsigned char* lengths = EscapedLengths(attribute);
    qint64 n = 0;
    for (; *s; ++s)
        n += lengths[*s];
    return n;
}

qint64 QualifiedNameLength(xmlNodePtr node)
{
    qint64 n = EscapedLength(node->name, false);
    if (node->ns && node->ns->prefix)
        n += EscapedLength(node->ns->prefix, false) + 1;
    return n;
}

TXMLNode* ElementObject(xmlNodePtr node)
{
    return node->type == XML_ELEMENT_NODE ? static_cast<TXMLNode*>(node->_private) : nullptr;
}

}  // namespace

qint64 TXMLDocument::CountLength(xmlNodePtr node, bool& keepable)
{
    TXMLNode* object = ElementObject(node);
    if (object && object->m_xmlLength >= 0)
        return object->m_xmlLength;  // only plain elements hold a count
    if (IsPlainText(node))
        return EscapedLength(node->content, false);
    if (node->type != XML_ELEMENT_NODE)
        return LibxmlSerializedLength(node);  // changes only through its parent element
    if (!IsPlainElement(node)) {
        keepable = false;
        return LibxmlSerializedLength(node);
    }

    const qint64 name = QualifiedNameLength(node);
    qint64 n = 1 + name;  // <name
    for (xmlAttrPtr a = node->properties; a; a = a->next) {
        n += 1 + QualifiedNameLength(reinterpret_cast<xmlNodePtr>(a)) + 3;  // space, name, =" and "
        for (xmlNodePtr v = a->children; v; v = v->next)
            n += v->type == XML_ENTITY_REF_NODE ? 2 + EscapedLength(v->name, false) : EscapedLength(v->content, true);
    }
    if (!node->children) {
        n += 2;  // />
    } else {
        bool childrenKeepable = true;
        n += 1;  // >
        for (xmlNodePtr c = node->children; c; c = c->next)
            n += CountLength(c, childrenKeepable);
        n += 3 + name;  // </name>
        keepable = keepable && childrenKeepable;
        if (!childrenKeepable)
            return n;
    }
    if (object)
        object->m_xmlLength = n;
    return n;
}

qint64 TXMLDocument::LengthOf(xmlNodePtr node)
{
    bool keepable = true;
    return CountLength(node, keepable);
}

void TXMLDocument::Modified(xmlNodePtr node)
{
    for (xmlNodePtr n = node; n && n->type != XML_DOCUMENT_NODE; n = n->parent) {
        TXMLNode* object = ElementObject(n);
        if (!object)
            continue;
        if (object->m_xmlLength < 0)
            break;
        object->m_xmlLength = -1;
    }
}

}  // namespace velm::xml
