/*
 * Copies a libxml2 element and its subtree into flat buffers: nodes, attributes, and one string of
 * NUL-terminated texts addressed by offset. It then reads that copy back. CaptureNode walks the
 * tree depth first, links siblings through next and gives each node's attributes one contiguous
 * range. ListElement holds a node index, where -1 is the empty element that every navigation step
 * passes on. ListText points into the text buffer, so it lasts only until the next Capture.
 */
#include "xml/exchange/PlotElement.h"
#include "xml/bindings/XMLErrorGuard.h"

namespace velm::xml::exchange {

namespace {

const char* Chars(const xmlChar* text) { return reinterpret_cast<const char*>(text); }

}  // namespace

int CapturedPlot::Add(std::string_view text)
{
    // Returns the offset where the text starts; the NUL is appended because a string_view need not
    // end in one, while At hands out C strings.
    const int offset = int(m_text.size());
    m_text.append(text);
    m_text.push_back('\0');
    return offset;
}

int CapturedPlot::Add(const char* text)
{
    // A null pointer gives -1, which At turns back into nullptr.
    if (!text)
        return -1;
    const int offset = int(m_text.size());
    m_text.append(text, std::strlen(text) + 1);  // with its NUL
    return offset;
}

int CapturedPlot::CaptureNode(xmlNodePtr node)
{
    // The slot is reserved first so that this node's index is fixed before its children are
    // captured. The node is written back at the end because the recursion may reallocate m_nodes.
    const int index = int(m_nodes.size());
    m_nodes.push_back({});
    Node n;
    if (node->type == XML_ELEMENT_NODE) {
        n.kind = Kind::Element;
        n.name = Add(Chars(node->name));
        if (node->ns && node->ns->prefix)
            n.prefix = Add(Chars(node->ns->prefix));
        n.firstAttribute = int(m_attributes.size());
        for (xmlAttrPtr a = node->properties; a; a = a->next) {
            // The value: its single text child when it has one, else libxml2's concatenation.
            const xmlNodePtr c = a->children;
            int value;
            if (!c) {
                value = Add(std::string_view());
            } else if (!c->next && c->type == XML_TEXT_NODE && c->content) {
                value = Add(Chars(c->content));
            } else {
                // Entity references or several children need libxml2's merged content, which is
                // allocated and so is freed after copying.
                xmlChar* v = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
                value = Add(std::string_view(v ? Chars(v) : ""));
                xmlFree(v);
            }
            m_attributes.push_back({Add(Chars(a->name)), value});
        }
        n.attributes = int(m_attributes.size()) - n.firstAttribute;
        int previous = -1;
        for (xmlNodePtr c = node->children; c; c = c->next) {
            const int child = CaptureNode(c);
            if (previous < 0)
                n.firstChild = child;
            else
                m_nodes[size_t(previous)].next = child;
            previous = child;
        }
    } else if (node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE) {
        n.kind = Kind::Text;
        n.content = Add(std::string_view(node->content ? Chars(node->content) : ""));
    } else {
        n.kind = Kind::Other;
        xmlChar* v = xmlNodeGetContent(node);
        // Null content gives -1, which ElementText turns into a null text.
        n.content = Add(Chars(v));
        xmlFree(v);
    }
    n.next = -1;
    m_nodes[size_t(index)] = n;
    return index;
}

void CapturedPlot::Capture(xmlNodePtr element)
{
    // clear keeps the buffers' capacity, so refilling allocates only for a larger element.
    m_nodes.clear();
    m_attributes.clear();
    m_text.clear();
    CaptureNode(element);
}

QString ListText::toString() const
{
    if (m_null)
        return {};
    // An empty but non-null text gives a non-null empty QString, unlike the null case above.
    return isEmpty() ? QStringLiteral("") : QString::fromUtf8(data(), size());
}

ListElement ListElement::Child(const char* name) const
{
    // Element children are matched by local name only; the prefix is not compared.
    for (ListElement c = FirstChild(); c; c = c.NextSibling())
        if (c.node().kind == CapturedPlot::Kind::Element && std::strcmp(m_plot->At(c.node().name), name) == 0)
            return c;
    return ListElement(m_plot, -1);
}

ListElement ListElement::FirstChild() const { return ListElement(m_plot, m_index < 0 ? -1 : node().firstChild); }

ListElement ListElement::NextSibling() const { return ListElement(m_plot, m_index < 0 ? -1 : node().next); }

ListText ListElement::AttributeText(const char* name) const
{
    if (m_index < 0)
        return {};
    const CapturedPlot::Node& n = node();
    for (int i = n.firstAttribute; i < n.firstAttribute + n.attributes; ++i) {
        const CapturedPlot::Attribute& a = m_plot->m_attributes[size_t(i)];
        if (std::strcmp(m_plot->At(a.name), name) == 0)
            return ListText(m_plot->At(a.value));
    }
    return {};
}

ListText ListElement::ElementText() const
{
    const CapturedPlot::Node& n = node();
    if (n.kind != CapturedPlot::Kind::Element)
        return n.content < 0 ? ListText() : ListText(m_plot->At(n.content));
    if (n.firstChild < 0)
        return ListText("");
    const CapturedPlot::Node& c = m_plot->m_nodes[size_t(n.firstChild)];
    // A second child or a non-text child, such as a nested element or a comment, fails, and the
    // error names the element as prefix:name.
    if (c.next >= 0 || c.kind != CapturedPlot::Kind::Text) {
        QString qualified = QString::fromUtf8(m_plot->At(n.name));
        if (n.prefix >= 0)
            qualified = QString::fromUtf8(m_plot->At(n.prefix)) + QLatin1Char(':') + qualified;
        throw EXMLDocError(XmlNotSingleText(qualified));
    }
    return ListText(m_plot->At(c.content));
}

}  // namespace velm::xml::exchange
