/*
 * Binds libxml2 trees to wrapper objects. TXMLDocument owns an xmlDoc, or only views one, and on
 * first use creates at most one TXMLNode per libxml node; it keeps that wrapper in the node's
 * _private field and chains it for destruction with the document. Node wrappers read and write
 * text, attributes and typed child values, creating missing children and attributes as they read
 * them. IXMLNodeList and TXMLNodeCollection cache their child vectors until the document's
 * ChangeStamp moves, while structural edits call Changed() and Modified(parent). Removed items
 * wait in m_detached until the document goes, and WriteXMLFile writes a declaration plus the
 * serialised root through a WorkFile.
 */
#include "xml/bindings/XMLDoc.h"
#include "xml/bindings/XMLErrorGuard.h"

#include "xml/bindings/XMLSafeParse.h"
#include "xml/bindings/XMLSerialize.h"
#include "platform/FileErrorText.h"
#include "platform/WorkFile.h"

#include <QFile>

#include <libxml/dict.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace velm::xml {

EXMLDocError::EXMLDocError(const QString& message) : std::runtime_error(message.toStdString()) {}
// The message carries the index: for example, Get(5) on a list of three throws 'List index out of
// bounds (5)'.
EListError::EListError(int index)
    : std::runtime_error(QStringLiteral("List index out of bounds (%1)").arg(index).toStdString())
{
}
EConvertError::EConvertError(const QString& message) : std::runtime_error(message.toStdString()) {}

namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }
QString Q(const xmlChar* s) { return s ? QString::fromUtf8(reinterpret_cast<const char*>(s)) : QString(); }

// Gives the prefixed name when the node's namespace has a prefix, so local name 'b' under prefix
// 'a' gives 'a:b'; empty when the node has no name.
QString QualifiedName(xmlNodePtr node)
{
    if (!node->name)
        return {};
    if (node->ns && node->ns->prefix)
        return Q(node->ns->prefix) + QLatin1Char(':') + Q(node->name);
    return Q(node->name);
}

// True when the node's name or local name is the tag.
bool NameIs(const xmlChar* localName, const xmlNs* ns, const char* tag)
{
    if (!localName)
        return false;
    // A tag matches either the bare local name or exactly 'prefix:local': for local name 'item'
    // under prefix 'ns', 'item' and 'ns:item' match and 'x:item' does not; the namespace URI is
    // never compared.
    if (std::strcmp(reinterpret_cast<const char*>(localName), tag) == 0)
        return true;
    if (ns && ns->prefix) {
        const size_t p = std::strlen(reinterpret_cast<const char*>(ns->prefix));
        return std::strncmp(tag, reinterpret_cast<const char*>(ns->prefix), p) == 0 && tag[p] == ':'
               && std::strcmp(tag + p + 1, reinterpret_cast<const char*>(localName)) == 0;
    }
    return false;
}

bool SameNamespace(const xmlNs* a, const xmlNs* b)
{
    const xmlChar* ha = a ? a->href : nullptr;
    const xmlChar* hb = b ? b->href : nullptr;
    // Absent namespaces and an empty href count as the same: both null gives true, and one null
    // gives true only when the other href is empty.
    if (!ha || !hb)
        return !ha == !hb || (ha ? *ha == 0 : *hb == 0);
    return xmlStrEqual(ha, hb);
}

bool IsTextLike(xmlNodePtr n) { return n->type == XML_TEXT_NODE || n->type == XML_CDATA_SECTION_NODE; }

xmlAttrPtr FindAttr(xmlNodePtr node, const char* name)
{
    if (!node || node->type != XML_ELEMENT_NODE)
        return nullptr;
    for (xmlAttrPtr a = node->properties; a; a = a->next)
        if (NameIs(a->name, a->ns, name))
            return a;
    return nullptr;
}

QString AttrValue(xmlAttrPtr attr)
{
    // xmlNodeGetContent returns a copy owned by the caller, freed right after conversion; no
    // content reads as an empty, non-null string.
    xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(attr));
    QString s = v ? Q(v) : QString(QLatin1String(""));
    xmlFree(v);
    return s;
}

// The UTF-8 form of a text in a buffer of the calling thread, without allocating each time.
const xmlChar* Utf8(const QString& text)
{
    // The returned pointer stays valid only until the next call on this thread, so each caller
    // passes it straight on to libxml.
    thread_local std::string buffer;
    const qsizetype size = text.size();
    // Three bytes per UTF-16 unit is the most any unit needs: a BMP character takes at most three,
    // and a surrogate pair takes four bytes for two units.
    buffer.resize(size_t(size) * 3);
    char* out = buffer.data();
    const char16_t* p = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = p + size;
    while (p < end) {
        char32_t c = *p++;
        if (c < 0x80) {
            *out++ = char(c);
            continue;
        }
        // A high surrogate followed by a low one joins into one code point: D83D DE00 gives
        // 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
        if (c >= 0xD800 && c < 0xDC00 && p < end && *p >= 0xDC00 && *p < 0xE000)
            c = 0x10000 + ((c - 0xD800) << 10) + (*p++ - 0xDC00);
        else if (c >= 0xD800 && c < 0xE000)
            c = 0xFFFD;  // a lone surrogate
        // These branches write the leading bytes for each length, and the last continuation byte
        // is appended after them for every length: U+00E9 gives C3, then A9.
        if (c < 0x800) {
            *out++ = char(0xC0 | (c >> 6));
        } else if (c < 0x10000) {
            *out++ = char(0xE0 | (c >> 12));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        } else {
            *out++ = char(0xF0 | (c >> 18));
            *out++ = char(0x80 | ((c >> 12) & 0x3F));
            *out++ = char(0x80 | ((c >> 6) & 0x3F));
        }
        *out++ = char(0x80 | (c & 0x3F));
    }
    buffer.resize(size_t(out - buffer.data()));
    return X(buffer.c_str());
}

// An attribute found by bare or prefixed name is overwritten in place, keeping its namespace and
// local name. Otherwise a new attribute without namespace is made under the full name, so 'ns:a'
// becomes an attribute literally named 'ns:a'.
void WriteAttr(xmlNodePtr node, const char* name, const QString& value)
{
    const xmlChar* v = Utf8(value);
    if (xmlAttrPtr a = FindAttr(node, name)) {
        xmlSetNsProp(node, a->ns, a->name, v);
        return;
    }
    xmlNewProp(node, X(name), v);
}

[[noreturn]] void RaiseNotSingleText(xmlNodePtr element)
{
    throw EXMLDocError(XmlNotSingleText(QualifiedName(element)));
}

int ChildCount(xmlNodePtr node)
{
    int n = 0;
    for (xmlNodePtr c = node->children; c; c = c->next)
        ++n;
    return n;
}

// Reading typed node values: integers as decimal (or hexadecimal with "$" or "0x"), leading blanks allowed.
qint64 ParseInteger(const QString& text, qint64 low, qint64 high)
{
    QString t = text;
    int i = 0;
    while (i < t.size() && t[i].isSpace())
        ++i;
    t = t.mid(i);
    bool ok = false;
    qint64 v = 0;
    // Text after '$' or '0x' is read as hexadecimal. Other text is read as decimal only when it is
    // not empty and has no trailing space, so '  42' reads 42 and '42 ' throws.
    if (t.startsWith(QLatin1Char('$')))
        v = t.mid(1).toLongLong(&ok, 16);
    else if (t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = t.mid(2).toLongLong(&ok, 16);
    else if (!t.isEmpty() && !t.endsWith(QLatin1Char(' ')))
        v = t.toLongLong(&ok, 10);
    // ok stays false for empty or malformed text, and the error names the original text:
    // GetUIntChild on '-1' throws, while '$FF' reads as 255.
    if (!ok || v < low || v > high)
        throw EConvertError(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

bool ParseBoolean(const QString& text)
{
    // Trimmed and compared without case: ' TRUE ' and '1' read true, and 'yes' throws.
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("true") || t == QLatin1String("1"))
        return true;
    if (t == QLatin1String("false") || t == QLatin1String("0"))
        return false;
    throw EConvertError(QStringLiteral("'%1' is not a valid boolean value").arg(text));
}

}  // namespace

// ---- IXMLNodeList ----------------------------------------------------------------------

const std::vector<xmlNodePtr>& IXMLNodeList::Nodes() const
{
    // The vector is rebuilt only when the document's ChangeStamp differs from the one saved at the
    // last build; it holds every child, not only elements.
    const quint64 stamp = m_owner->Document()->ChangeStamp();
    if (stamp != m_stamp) {
        m_nodes.clear();
        for (xmlNodePtr c = m_owner->DOMNode()->children; c; c = c->next)
            m_nodes.push_back(c);
        m_stamp = stamp;
    }
    return m_nodes;
}

int IXMLNodeList::Count() const { return int(Nodes().size()); }

std::shared_ptr<IXMLNode> IXMLNodeList::Get(int index) const
{
    const auto& nodes = Nodes();
    if (index < 0 || index >= int(nodes.size()))
        throw EListError(index);
    TXMLNode* object = m_owner->ObjectOf(nodes[size_t(index)]);
    return m_owner->Handle<IXMLNode>(object);
}

std::shared_ptr<IXMLNode> IXMLNodeList::FindNode(const QString& name) const
{
    const QByteArray n = name.toUtf8();
    // Returns the first element child matching the name, bare or prefixed. Unlike ChildElement,
    // the namespace is not compared, and nothing is created when none matches.
    for (xmlNodePtr c : Nodes())
        if (c->type == XML_ELEMENT_NODE && NameIs(c->name, c->ns, n.constData()))
            return m_owner->Handle<IXMLNode>(m_owner->ObjectOf(c));
    return {};
}

int IXMLNodeList::IndexOf(const IXMLNode* node) const
{
    // The position counts all child nodes; a null node, or one that is not a child, gives -1.
    const auto& nodes = Nodes();
    for (size_t i = 0; i < nodes.size(); ++i)
        if (node && nodes[i] == node->DOMNode())
            return int(i);
    return -1;
}

// ---- TXMLNode --------------------------------------------------------------------------

TXMLNode::~TXMLNode() = default;

void* TXMLNode::QueryInterface(const InterfaceID& iid)
{
    return &iid == &IXMLNode::IID ? static_cast<IXMLNode*>(this) : nullptr;
}

QString TXMLNode::NodeName() const
{
    // Gives DOM-style names: qualified names for elements, attributes and processing instructions,
    // and fixed '#' names for text, CDATA and comments.
    switch (m_node->type) {
    case XML_ELEMENT_NODE:
    case XML_ATTRIBUTE_NODE:
    case XML_PI_NODE:
        return QualifiedName(m_node);
    case XML_TEXT_NODE:
        return QStringLiteral("#text");
    case XML_CDATA_SECTION_NODE:
        return QStringLiteral("#cdata-section");
    case XML_COMMENT_NODE:
        return QStringLiteral("#comment");
    default:
        return Q(m_node->name);
    }
}

QString TXMLNode::LocalName() const
{
    if (m_node->type == XML_ELEMENT_NODE || m_node->type == XML_ATTRIBUTE_NODE)
        return Q(m_node->name);
    return NodeName();
}

QString TXMLNode::NamespaceURI() const
{
    return m_node->type == XML_ELEMENT_NODE && m_node->ns ? Q(m_node->ns->href) : QString();
}

xmlElementType TXMLNode::NodeType() const { return m_node->type; }

bool TXMLNode::IsTextElement() const
{
    return m_node->type == XML_ELEMENT_NODE && m_node->children && !m_node->children->next
           && IsTextLike(m_node->children);
}

bool TXMLNode::HasChildNodes() const { return m_node->children != nullptr; }

std::shared_ptr<IXMLNodeList> TXMLNode::ChildNodes()
{
    if (!m_childList)
        m_childList.reset(new IXMLNodeList(this));
    return Handle(m_childList.get());
}

std::shared_ptr<IXMLNode> TXMLNode::ParentNode()
{
    xmlNodePtr parent = m_node->parent;
    // The root's parent is the document node, so the root and detached nodes give an empty
    // pointer. No factory is passed, so ObjectFor derives one from the grandparent or the root
    // binding.
    if (!parent || parent->type == XML_DOCUMENT_NODE)
        return {};
    return Handle<IXMLNode>(m_doc->ObjectFor(parent, nullptr));
}

// Requires the document to be held by a shared_ptr, as the creation functions below arrange.
std::shared_ptr<TXMLDocument> TXMLNode::OwnerDocument() const { return m_doc->shared_from_this(); }

QVariant TXMLNode::Attributes(const QString& name) const
{
    xmlAttrPtr a = FindAttr(m_node, name.toUtf8().constData());
    return a ? QVariant(AttrValue(a)) : QVariant();
}

bool TXMLNode::HasAttribute(const QString& name) const
{
    return FindAttr(m_node, name.toUtf8().constData()) != nullptr;
}

void TXMLNode::SetAttribute(const QString& name, const QString& value)
{
    WriteAttr(m_node, name.toUtf8().constData(), value);
    // Only Modified is called, not Changed: the cached lists hold child nodes, which an attribute
    // write leaves alone.
    m_doc->Modified(m_node);
}

QString TXMLNode::Text()
{
    if (m_node->type != XML_ELEMENT_NODE) {
        xmlChar* v = xmlNodeGetContent(m_node);
        QString s = Q(v);
        xmlFree(v);
        return s;
    }
    xmlNodePtr c = m_node->children;
    if (!c) {
        // An empty element reads as the empty text and receives an empty text node.
        xmlAddChild(m_node, xmlNewDocText(m_node->doc, X("")));
        // Reading changes the tree here, so Changed() lets the cached child lists see the new
        // node.
        m_doc->Changed();
        m_doc->Modified(m_node);
        return QLatin1String("");
    }
    // More than one child, or a single element or comment child, counts as mixed content:
    // <a>x<b/></a> throws EXMLDocError.
    if (c->next || !IsTextLike(c))
        RaiseNotSingleText(m_node);
    return c->content ? Q(c->content) : QString(QLatin1String(""));
}

void TXMLNode::SetText(const QString& value)
{
    const QByteArray v = value.toUtf8();
    if (m_node->type != XML_ELEMENT_NODE) {
        xmlNodeSetContent(m_node, X(v.constData()));
        m_doc->Modified(m_node);
        return;
    }
    // An empty element gets a new text node, and a single text child has its content replaced;
    // mixed content throws instead of being overwritten.
    xmlNodePtr c = m_node->children;
    if (!c) {
        xmlAddChild(m_node, xmlNewDocText(m_node->doc, X(v.constData())));
        m_doc->Changed();
        m_doc->Modified(m_node);
        return;
    }
    if (c->next || !IsTextLike(c))
        RaiseNotSingleText(m_node);
    xmlNodeSetContent(c, X(v.constData()));
    m_doc->Modified(m_node);
}

std::shared_ptr<IXMLNode> TXMLNode::AddChild(const QString& tag, int index)
{
    // Index -1 appends; any other index counts all children, from 0 to ChildCount, and inserts
    // before that child.
    return Handle<IXMLNode>(InsertChildElement(tag.toUtf8().constData(), index));
}

QString TXMLNode::XML() const { return QString::fromUtf8(SerializeNode(m_node)); }

qint64 TXMLNode::XMLLength() const { return m_doc->LengthOf(m_node); }

void TXMLNode::RegisterChildNode(const char* tag, NodeFactory factory)
{
    // Re-registering a tag replaces its factory. A new entry lives in the document's arena and
    // keeps the tag pointer as given, so the string must outlive the document.
    ChildClass** last = &m_childClasses;
    for (; *last; last = &(*last)->next)
        if (std::strcmp((*last)->tag, tag) == 0) {
            (*last)->factory = factory;
            return;
        }
    *last = new (m_doc->Allocate(sizeof(ChildClass), alignof(ChildClass))) ChildClass{tag, factory, nullptr};
}

NodeFactory TXMLNode::FactoryFor(xmlNodePtr child) const
{
    if (child->type != XML_ELEMENT_NODE)
        return nullptr;
    // Registration compares tags exactly, but lookup uses NameIs, so an entry 'x' also serves a
    // prefixed child 'p:x'.
    for (const ChildClass* entry = m_childClasses; entry; entry = entry->next)
        if (NameIs(child->name, child->ns, entry->tag))
            return entry->factory;
    return nullptr;
}

TXMLNode* TXMLNode::ObjectOf(xmlNodePtr child) { return m_doc->ObjectFor(child, FactoryFor(child)); }

TXMLNode* TXMLNode::ChildElement(const char* tag)
{
    // Only a child in this node's own namespace counts. When none exists, one is created and
    // appended, so reading a missing child adds it to the tree.
    for (xmlNodePtr c = m_node->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && NameIs(c->name, c->ns, tag) && SameNamespace(c->ns, m_node->ns))
            return ObjectOf(c);
    return InsertChildElement(tag, -1);
}

TXMLNode* TXMLNode::InsertChildElement(const char* tag, int index)
{
    xmlNodePtr before = nullptr;
    if (index != -1) {
        // Any index outside 0..ChildCount, other than -1, throws EListError; an index equal to
        // ChildCount leaves before null, so the element is appended.
        if (index < 0 || index > ChildCount(m_node))
            throw EListError(index);
        before = m_node->children;
        for (int i = 0; i < index && before; ++i)
            before = before->next;
    }
    xmlNodePtr child = xmlNewDocNode(m_node->doc, m_node->ns, X(tag), nullptr);
    if (before)
        xmlAddPrevSibling(before, child);
    else
        xmlAddChild(m_node, child);
    m_doc->Changed();
    m_doc->Modified(m_node);
    return ObjectOf(child);
}

QString TXMLNode::GetAttr(const char* name)
{
    // A missing attribute is created empty on read, like a missing child in ChildElement.
    if (xmlAttrPtr a = FindAttr(m_node, name))
        return AttrValue(a);
    xmlNewProp(m_node, X(name), X(""));
    m_doc->Modified(m_node);
    return QLatin1String("");
}

void TXMLNode::SetAttr(const char* name, const QString& value)
{
    WriteAttr(m_node, name, value);
    m_doc->Modified(m_node);
}

QString TXMLNode::GetTextChild(const char* tag) { return ChildElement(tag)->Text(); }
void TXMLNode::SetTextChild(const char* tag, const QString& value) { ChildElement(tag)->SetText(value); }

qint32 TXMLNode::GetIntChild(const char* tag)
{
    // On a missing child, ChildElement appends <tag/>, Text() gives it an empty text node, and
    // ParseInteger('') then throws EConvertError; the new child stays in the tree.
    return qint32(ParseInteger(GetTextChild(tag), INT32_MIN, INT32_MAX));
}
void TXMLNode::SetIntChild(const char* tag, qint32 value) { SetTextChild(tag, QString::number(value)); }

quint32 TXMLNode::GetUIntChild(const char* tag)
{
    return quint32(ParseInteger(GetTextChild(tag), 0, UINT32_MAX));
}
void TXMLNode::SetUIntChild(const char* tag, quint32 value) { SetTextChild(tag, QString::number(value)); }

bool TXMLNode::GetBoolChild(const char* tag) { return ParseBoolean(GetTextChild(tag)); }
void TXMLNode::SetBoolChild(const char* tag, bool value)
{
    SetTextChild(tag, value ? QStringLiteral("true") : QStringLiteral("false"));
}

qint32 TXMLNode::GetIntAttr(const char* name) { return qint32(ParseInteger(GetAttr(name), INT32_MIN, INT32_MAX)); }
void TXMLNode::SetIntAttr(const char* name, qint32 value) { SetAttr(name, QString::number(value)); }

// ---- TXMLNodeCollection ----------------------------------------------------------------

void* TXMLNodeCollection::QueryInterface(const InterfaceID& iid)
{
    // Unknown IIDs fall back to the node's own QueryInterface, so a collection answers as IXMLNode
    // too.
    return &iid == &IXMLNodeCollection::IID ? static_cast<IXMLNodeCollection*>(this) : TXMLNode::QueryInterface(iid);
}

void TXMLNodeCollection::InitHostedList(TXMLNode* host, const char* itemTag, ItemTest itemInterface)
{
    // The collection wraps the host's own DOM node. Items are made through the host's ObjectOf, so
    // the host's registered factories apply, and itemTag is kept as a pointer.
    Attach(host->Document(), host->DOMNode());
    m_host = host;
    m_itemTag = itemTag;
    m_itemTest = itemInterface;
}

bool TXMLNodeCollection::IsItem(xmlNodePtr child)
{
    // Items are matched by their exact raw local name, with no prefix matching or namespace check,
    // unlike NameIs.
    if (child->type != XML_ELEMENT_NODE || !child->name
        || std::strcmp(reinterpret_cast<const char*>(child->name), m_itemTag) != 0)
        return false;
    return !m_itemTest || m_itemTest(Host()->ObjectOf(child));
}

const std::vector<xmlNodePtr>& TXMLNodeCollection::Items()
{
    const quint64 stamp = Document()->ChangeStamp();
    if (stamp != m_stamp) {
        m_items.clear();
        for (xmlNodePtr c = DOMNode()->children; c; c = c->next)
            if (IsItem(c))
                m_items.push_back(c);
        m_stamp = Document()->ChangeStamp();
    }
    return m_items;
}

int TXMLNodeCollection::Count() { return int(Items().size()); }

TXMLNode* TXMLNodeCollection::ItemAt(int index)
{
    const auto& items = Items();
    if (index < 0 || index >= int(items.size()))
        throw EListError(index);
    return Host()->ObjectOf(items[size_t(index)]);
}

TXMLNode* TXMLNodeCollection::AddItem() { return Host()->InsertChildElement(m_itemTag, -1); }

// Unlike ItemAt, the index here counts all of the host's children, text and other elements
// included.
TXMLNode* TXMLNodeCollection::InsertItem(int index) { return Host()->InsertChildElement(m_itemTag, index); }

QString TXMLNodeCollection::ItemText(int index) { return ItemAt(index)->Text(); }

TXMLNode* TXMLNodeCollection::AddTextItem(const QString& value)
{
    TXMLNode* item = AddItem();
    // The new element has no children, so SetText adds its text node.
    item->SetText(value);
    return item;
}

TXMLNode* TXMLNodeCollection::InsertTextItem(int index, const QString& value)
{
    TXMLNode* item = InsertItem(index);
    item->SetText(value);
    return item;
}

void TXMLNodeCollection::Delete(int index)
{
    const auto& items = Items();
    if (index < 0 || index >= int(items.size()))
        throw EListError(index);
    xmlNodePtr node = items[size_t(index)];
    // Unlinked nodes are freed only when the document is destroyed, after the wrappers, so a
    // wrapper still pointing at one keeps a valid node until then.
    xmlUnlinkNode(node);
    Document()->KeepDetached(node);
    Document()->Changed();
    Document()->Modified(DOMNode());
}

int TXMLNodeCollection::Remove(const std::shared_ptr<IXMLNode>& node)
{
    // Returns the item index the node had, or -1 when the node is null or not an item.
    if (!node)
        return -1;
    const auto& items = Items();
    for (size_t i = 0; i < items.size(); ++i)
        if (items[i] == node->DOMNode()) {
            Delete(int(i));
            return int(i);
        }
    return -1;
}

void TXMLNodeCollection::Clear()
{
    const std::vector<xmlNodePtr> items = Items();
    for (xmlNodePtr node : items) {
        xmlUnlinkNode(node);
        Document()->KeepDetached(node);
    }
    Document()->Changed();
    Document()->Modified(DOMNode());
}

// ---- TXMLDocument ----------------------------------------------------------------------

std::shared_ptr<TXMLDocument> TXMLDocument::NewXMLDocument(const QString& version)
{
    EnsureLibxmlReady();
    xmlDocPtr doc = xmlNewDoc(X(version.toUtf8().constData()));
    // Non-ASCII text is kept as UTF-8 characters when serialised, not as character references.
    doc->encoding = xmlStrdup(X("UTF-8"));
    // Element and attribute names are held once per document, not once per node.
    doc->dict = xmlDictCreate();
    return std::shared_ptr<TXMLDocument>(new TXMLDocument(doc));
}

std::shared_ptr<TXMLDocument> TXMLDocument::LoadXMLDocument(const QString& fileName)
{
    return AdoptDOMDocument(SafeParseFile(fileName));
}

std::shared_ptr<TXMLDocument> TXMLDocument::AdoptDOMDocument(xmlDocPtr doc)
{
    if (!doc)
        throw EXMLDocError(QStringLiteral("No document to adopt"));
    if (!doc->encoding)
        doc->encoding = xmlStrdup(X("UTF-8"));
    return std::shared_ptr<TXMLDocument>(new TXMLDocument(doc));
}

std::shared_ptr<TXMLDocument> TXMLDocument::ViewDOMDocument(xmlDocPtr doc)
{
    if (!doc)
        throw EXMLDocError(QStringLiteral("No document to view"));
    std::shared_ptr<TXMLDocument> view(new TXMLDocument(doc, 4 * 1024));
    // A viewed tree is left to its owner: the destructor clears the _private fields its wrappers
    // set and does not free the tree.
    view->m_ownsTree = false;
    return view;
}

TXMLDocument::~TXMLDocument()
{
    // Wrappers are destroyed newest first along the m_previousObject chain, before any node is
    // freed, so their destructors can still reach their nodes.
    for (TXMLNode* object = m_lastObject; object;) {
        TXMLNode* previous = object->m_previousObject;
        if (!m_ownsTree && object->m_node)
            object->m_node->_private = nullptr;
        object->~TXMLNode();  // its memory goes with the document
        object = previous;
    }
    for (xmlNodePtr node : m_detached)
        xmlFreeNode(node);
    if (m_ownsTree)
        xmlFreeDoc(m_doc);
}

void TXMLDocument::KeepDetached(xmlNodePtr node) { m_detached.push_back(node); }


TXMLNode* TXMLDocument::ObjectFor(xmlNodePtr node, NodeFactory factory)
{
    // At most one wrapper exists per node: a node already bound returns its wrapper.
    if (node->_private)
        return static_cast<TXMLNode*>(node->_private);
    // With no factory given, the root binding applies when this is the root and its name matches
    // m_rootTag. Otherwise the parent's registered factory applies, which first binds each unbound
    // ancestor element up to the first bound one. Failing both, a plain TXMLNode is made.
    if (!factory && node == xmlDocGetRootElement(m_doc) && m_rootTag
        && NameIs(node->name, node->ns, m_rootTag))
        factory = m_rootFactory;
    if (!factory && node->parent && node->parent->type == XML_ELEMENT_NODE)
        factory = ObjectFor(node->parent, nullptr)->FactoryFor(node);
    TXMLNode* object = (factory ? factory : &CreateNodeObject<TXMLNode>)(*this);
    object->Attach(this, node);
    node->_private = object;
    object->m_previousObject = m_lastObject;
    m_lastObject = object;
    if (node->parent)
        Modified(node->parent);  // no counted length above an element that has none
    object->AfterConstruction();
    return object;
}

TXMLNode* TXMLDocument::GetDocBinding(const char* tag, NodeFactory factory)
{
    // The root tag and factory are kept for ObjectFor. A root that already exists under another
    // name, or already has a wrapper, does not get this factory.
    m_rootTag = tag;
    m_rootFactory = factory;
    xmlNodePtr root = xmlDocGetRootElement(m_doc);
    if (!root) {
        root = xmlNewDocNode(m_doc, nullptr, X(tag), nullptr);
        xmlDocSetRootElement(m_doc, root);
        Changed();
    }
    return ObjectFor(root, nullptr);
}

std::shared_ptr<IXMLNode> TXMLDocument::DocumentElement()
{
    xmlNodePtr root = xmlDocGetRootElement(m_doc);
    if (!root)
        return {};
    TXMLNode* object = ObjectFor(root, nullptr);
    // This is an aliasing shared_ptr: it owns the document and points at the wrapper, which lives
    // as long as the document does.
    return std::shared_ptr<IXMLNode>(shared_from_this(), object);
}

// ---- files -----------------------------------------------------------------------------

void WriteXMLFile(const IXMLNode& root, const QString& fileName, bool madeName)
{
    // Written under a work name beside the file and renamed when whole: an old file of that name
    // stays as it was until then, and after a failure.
    WorkFile file(fileName, madeName ? WorkFile::Naming::Made : WorkFile::Naming::Chosen);
    static const char declaration[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n";
    // Each step runs only when the ones before it succeeded, so a failed write never reaches
    // commit().
    const bool ok = file.create()
                    && file.write(declaration, qint64(sizeof declaration - 1)) == qint64(sizeof declaration - 1)
                    && SerializeNodeTo(root.DOMNode(), file) && file.commit();
    // Uses WorkFile's own message when it has one, and otherwise a generic write failure for
    // fileName.
    if (!ok)
        throw EXMLDocError(file.error().isEmpty() ? FileWriteFailure(fileName, SystemErrorReason(0)) : file.error());
}

}  // namespace velm::xml
