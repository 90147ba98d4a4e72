#pragma once
// Node service under the typed XML bindings: documents, nodes, node lists and node
// collections over libxml2's tree. Every value lives in the libxml2 tree; a node object
// is a view over one DOM node, made the first time the node is reached and kept for the
// life of its document. Handles (std::shared_ptr) to nodes share the ownership of the
// document, so a document lives as long as any handle to it or to one of its nodes.

#include <QString>
#include <QVariant>

#include <libxml/tree.h>

#include <memory>
#include <memory_resource>
#include <stdexcept>
#include <vector>

namespace velm::xml {

// Errors raised by the node service.
class EXMLDocError : public std::runtime_error {
public:
    explicit EXMLDocError(const QString& message);
};
// A position outside a node list or collection: "List index out of bounds (%d)".
class EListError : public std::runtime_error {
public:
    explicit EListError(int index);
};
// A text that cannot be read as the type a typed member asks for.
class EConvertError : public std::runtime_error {
public:
    explicit EConvertError(const QString& message);
};

class TXMLDocument;
class TXMLNode;
class IXMLNodeList;

// Makes the node object of one DOM node in its document's memory; registered per tag on
// the parent's object.
using NodeFactory = TXMLNode* (*)(TXMLDocument& document);
// Tells whether a node object supports a collection's item interface.
using ItemTest = bool (*)(TXMLNode*);

template <class T>
TXMLNode* CreateNodeObject(TXMLDocument& document);

// The identity of an interface: one object per interface, compared by address.
struct InterfaceID {
    const char* name;
};

// The interface I of a node object, or null when the object does not support it.
template <class I>
I* InterfaceOf(TXMLNode* node);

template <class I>
bool SupportsInterface(TXMLNode* node) { return InterfaceOf<I>(node) != nullptr; }

// Generic node interface.
class IXMLNode {
public:
    static constexpr InterfaceID IID{"IXMLNode"};
    virtual ~IXMLNode() = default;

    // This object as the interface of that identity, or null when it does not support it.
    virtual void* QueryInterface(const InterfaceID& iid) = 0;

    virtual QString NodeName() const = 0;          // qualified name; "#text" etc. for other nodes
    virtual QString LocalName() const = 0;
    virtual QString NamespaceURI() const = 0;
    virtual xmlElementType NodeType() const = 0;
    virtual bool IsTextElement() const = 0;         // element holding only one text or CDATA node
    virtual bool HasChildNodes() const = 0;
    virtual std::shared_ptr<IXMLNodeList> ChildNodes() = 0;
    virtual std::shared_ptr<IXMLNode> ParentNode() = 0;
    virtual std::shared_ptr<TXMLDocument> OwnerDocument() const = 0;

    // Attribute value by name; null when absent (nothing is created).
    virtual QVariant Attributes(const QString& name) const = 0;
    virtual bool HasAttribute(const QString& name) const = 0;
    virtual void SetAttribute(const QString& name, const QString& value) = 0;

    // Text of the node: an element's single text node, a text node's content.
    virtual QString Text() = 0;
    // Sets the node value (the element's one text node; created when the element is empty).
    virtual void SetText(const QString& value) = 0;

    // Adds a child element before the child node at index (-1 appends); its node object is
    // of the class registered on this node for the tag.
    virtual std::shared_ptr<IXMLNode> AddChild(const QString& tag, int index = -1) = 0;

    // The node and its subtree as XML text, without added whitespace.
    virtual QString XML() const = 0;
    // The number of characters (UTF-16 units) of XML(), counted without building the text.
    virtual qint64 XMLLength() const = 0;

    virtual xmlNodePtr DOMNode() const = 0;
};

// Child nodes of a node, in document order, addressable by position and by name.
class IXMLNodeList {
public:
    int Count() const;
    std::shared_ptr<IXMLNode> Get(int index) const;           // EListError outside 0..Count-1
    std::shared_ptr<IXMLNode> FindNode(const QString& name) const;  // first child of that name, or empty
    int IndexOf(const IXMLNode* node) const;

private:
    friend class TXMLNode;
    explicit IXMLNodeList(TXMLNode* owner) : m_owner(owner) {}
    const std::vector<xmlNodePtr>& Nodes() const;
    TXMLNode* m_owner;
    mutable std::vector<xmlNodePtr> m_nodes;
    mutable quint64 m_stamp = ~quint64(0);
};

// Generic collection interface: the items are the child elements with the item tag whose
// objects support the item interface.
class IXMLNodeCollection : public virtual IXMLNode {
public:
    static constexpr InterfaceID IID{"IXMLNodeCollection"};
    virtual int Count() = 0;
    virtual void Delete(int index) = 0;
    virtual int Remove(const std::shared_ptr<IXMLNode>& node) = 0;  // position it had, -1 when not an item
    virtual void Clear() = 0;
};

class TXMLNode : public virtual IXMLNode {
public:
    TXMLNode() = default;
    TXMLNode(const TXMLNode&) = delete;
    TXMLNode& operator=(const TXMLNode&) = delete;
    ~TXMLNode() override;

    void* QueryInterface(const InterfaceID& iid) override;
    QString NodeName() const override;
    QString LocalName() const override;
    QString NamespaceURI() const override;
    xmlElementType NodeType() const override;
    bool IsTextElement() const override;
    bool HasChildNodes() const override;
    std::shared_ptr<IXMLNodeList> ChildNodes() override;
    std::shared_ptr<IXMLNode> ParentNode() override;
    std::shared_ptr<TXMLDocument> OwnerDocument() const override;
    QVariant Attributes(const QString& name) const override;
    bool HasAttribute(const QString& name) const override;
    void SetAttribute(const QString& name, const QString& value) override;
    QString Text() override;
    void SetText(const QString& value) override;
    std::shared_ptr<IXMLNode> AddChild(const QString& tag, int index = -1) override;
    QString XML() const override;
    qint64 XMLLength() const override;
    xmlNodePtr DOMNode() const override { return m_node; }

    // Registers the class that child elements with this tag get.
    void RegisterChildNode(const char* tag, NodeFactory factory);

    TXMLDocument* Document() const { return m_doc; }
    // A handle sharing the document's ownership.
    template <class I>
    std::shared_ptr<I> Handle(I* object) const;

protected:
    // Run once, when the node service has made the object for its DOM node.
    virtual void AfterConstruction() {}

    // Members of the typed bindings.
    QString GetAttr(const char* name);               // absent: added with an empty value
    void SetAttr(const char* name, const QString& value);
    QString GetTextChild(const char* tag);           // absent: an empty child is appended
    void SetTextChild(const char* tag, const QString& value);
    qint32 GetIntChild(const char* tag);
    void SetIntChild(const char* tag, qint32 value);
    quint32 GetUIntChild(const char* tag);
    void SetUIntChild(const char* tag, quint32 value);
    bool GetBoolChild(const char* tag);
    void SetBoolChild(const char* tag, bool value);
    qint32 GetIntAttr(const char* name);
    void SetIntAttr(const char* name, qint32 value);
    // First child element of that tag (appended when absent) typed as I; empty when its
    // object is not of the class registered for the tag.
    template <class I>
    std::shared_ptr<I> GetChild(const char* tag);

    TXMLNode* ChildElement(const char* tag);         // finds or appends
    TXMLNode* InsertChildElement(const char* tag, int index);  // -1 appends
    TXMLNode* ObjectOf(xmlNodePtr child);            // the node object of a child DOM node
    NodeFactory FactoryFor(xmlNodePtr child) const;

private:
    friend class TXMLDocument;
    friend class TXMLNodeCollection;
    friend class IXMLNodeList;
    void Attach(TXMLDocument* doc, xmlNodePtr node) { m_doc = doc; m_node = node; }

    TXMLDocument* m_doc = nullptr;
    xmlNodePtr m_node = nullptr;
    struct ChildClass {
        const char* tag;
        NodeFactory factory;
        ChildClass* next;
    };
    ChildClass* m_childClasses = nullptr;  // in registration order, held in the document's memory
    std::unique_ptr<IXMLNodeList> m_childList;
    qint64 m_xmlLength = -1;  // characters of XML(); -1 until counted since the last change
    TXMLNode* m_previousObject = nullptr;  // the document's list of its node objects
};

// A node collection: an element whose items are its children with the item tag, or a list
// hosted by a plain element (no element of its own: it views the host's children).
class TXMLNodeCollection : public TXMLNode, public virtual IXMLNodeCollection {
public:
    void* QueryInterface(const InterfaceID& iid) override;
    int Count() override;
    void Delete(int index) override;
    int Remove(const std::shared_ptr<IXMLNode>& node) override;
    void Clear() override;

    // Makes this object a list over the children of host that bear the item tag.
    void InitHostedList(TXMLNode* host, const char* itemTag, ItemTest itemInterface);

protected:
    void SetItemTag(const char* tag) { m_itemTag = tag; }
    void SetItemInterface(ItemTest test) { m_itemTest = test; }

    TXMLNode* ItemAt(int index);                // EListError outside 0..Count-1
    TXMLNode* AddItem();                        // appended after every child node
    TXMLNode* InsertItem(int index);            // before child node index (all kinds count); -1 appends
    QString ItemText(int index);
    TXMLNode* AddTextItem(const QString& value);
    TXMLNode* InsertTextItem(int index, const QString& value);

private:
    TXMLNode* Host() { return m_host ? m_host : this; }
    const std::vector<xmlNodePtr>& Items();
    bool IsItem(xmlNodePtr child);

    TXMLNode* m_host = nullptr;
    const char* m_itemTag = "";
    ItemTest m_itemTest = nullptr;
    std::vector<xmlNodePtr> m_items;
    quint64 m_stamp = ~quint64(0);
};

class TXMLDocument : public std::enable_shared_from_this<TXMLDocument> {
public:
    ~TXMLDocument();
    TXMLDocument(const TXMLDocument&) = delete;
    TXMLDocument& operator=(const TXMLDocument&) = delete;

    // An empty document whose declaration has the given version.
    static std::shared_ptr<TXMLDocument> NewXMLDocument(const QString& version = QStringLiteral("1.0"));
    // A document parsed from the file. Safe for files from outside: no network, no DTD
    // loading, no external entities (a document declaring one is refused), entity expansion
    // within libxml2's default limits. Raises EXMLDocError on unreadable or malformed input.
    static std::shared_ptr<TXMLDocument> LoadXMLDocument(const QString& fileName);
    // A document over a libxml2 tree made elsewhere (a subtree a streaming reader copied out of
    // a large file); the new object owns the tree and frees it.
    static std::shared_ptr<TXMLDocument> AdoptDOMDocument(xmlDocPtr doc);
    // A view over a tree owned elsewhere (the nodes a streaming reader has expanded): the tree
    // is not freed with the view, and the view's node objects leave no trace on the nodes when
    // it goes. The view must go before the owner changes or frees the nodes it has reached.
    static std::shared_ptr<TXMLDocument> ViewDOMDocument(xmlDocPtr doc);

    // Registers the root tag with the root class; appends the document element when there is
    // none; returns the document element's object.
    TXMLNode* GetDocBinding(const char* tag, NodeFactory factory);
    std::shared_ptr<IXMLNode> DocumentElement();

    xmlDocPtr DOMDocument() const { return m_doc; }
    quint64 ChangeStamp() const { return m_stamp; }
    // The child lists of some element changed.
    void Changed() { ++m_stamp; }
    // The serialised text of the node, and so of every ancestor, changed.
    void Modified(xmlNodePtr node);
    // The number of characters of the node's serialised text. Counted from the tree, element
    // by element, with the serialiser's escaping rules, and kept per element until the
    // element or a descendant changes, so that measuring a growing document costs about as
    // much as its growth; nodes of other kinds are counted by serialising them.
    qint64 LengthOf(xmlNodePtr node);

    // The node object of a DOM node, made with the factory when there is none yet.
    TXMLNode* ObjectFor(xmlNodePtr node, NodeFactory factory);
    // Memory for node objects and their registrations, released with the document.
    void* Allocate(size_t size, size_t alignment) { return m_memory.allocate(size, alignment); }
    // Keeps a node taken out of the tree until the document goes (handles may still view it).
    void KeepDetached(xmlNodePtr node);

private:
    // Node objects come from blocks of `firstBlock` bytes and more: a whole document's objects
    // by default, a few for a view of one small subtree.
    explicit TXMLDocument(xmlDocPtr doc, size_t firstBlock = 64 * 1024) : m_doc(doc), m_memory(firstBlock) {}
    // The length of the node's text; keepable turns false when it cannot be kept above.
    qint64 CountLength(xmlNodePtr node, bool& keepable);

    xmlDocPtr m_doc;
    bool m_ownsTree = true;
    const char* m_rootTag = nullptr;
    NodeFactory m_rootFactory = nullptr;
    std::vector<xmlNodePtr> m_detached;
    TXMLNode* m_lastObject = nullptr;  // every node object, linked back to the first
    quint64 m_stamp = 0;
    std::pmr::monotonic_buffer_resource m_memory;
};

// Writes the document element as an export file: the declaration line
// <?xml version="1.0" encoding="UTF-8"?> with CR LF, then the element and its subtree as
// UTF-8 without byte-order mark and without added whitespace. Raises EXMLDocError when the
// file cannot be created or written. A name the program made itself (`madeName`) is taken only
// as a new file or a file of the user's (WorkFile::Naming::Made).
void WriteXMLFile(const IXMLNode& root, const QString& fileName, bool madeName = false);

// ---- templates -------------------------------------------------------------------------

template <class T>
TXMLNode* CreateNodeObject(TXMLDocument& document)
{
    return new (document.Allocate(sizeof(T), alignof(T))) T();
}

template <class I>
I* InterfaceOf(TXMLNode* node)
{
    return node ? static_cast<I*>(node->QueryInterface(I::IID)) : nullptr;
}

template <class I>
std::shared_ptr<I> TXMLNode::Handle(I* object) const
{
    if (!object)
        return {};
    return std::shared_ptr<I>(m_doc->shared_from_this(), object);
}

template <class I>
std::shared_ptr<I> TXMLNode::GetChild(const char* tag)
{
    return Handle(InterfaceOf<I>(ChildElement(tag)));
}

}  // namespace velm::xml
