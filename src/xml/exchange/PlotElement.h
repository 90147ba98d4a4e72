#pragma once
// A plot's element of a list for rating, copied out of the parser's nodes into one buffer
// (`CapturedPlot`), and the way the loader reads it (`ListElement`, `ListText`). The copy lets
// the reader thread move on at once while another thread reads the plot's fields; the buffers
// are kept and refilled plot after plot, so that copying allocates nothing once they are grown.

#include "xml/bindings/XMLDoc.h"

#include <QByteArray>
#include <QString>

#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace velm::xml::exchange {

class CapturedPlot {
public:
    // Replaces the contents with the element and its subtree.
    void Capture(xmlNodePtr element);

private:
    friend class ListElement;
    enum class Kind : quint8 { Element, Text, Other };  // Text: text or CDATA; Other: comments and the like
    struct Node {
        Kind kind;
        int name = -1;     // offsets into m_text (-1: none); names are local names
        int prefix = -1;
        int content = -1;  // texts and other nodes
        int firstChild = -1;
        int next = -1;
        int firstAttribute = 0;
        int attributes = 0;
    };
    struct Attribute {
        int name;
        int value;
    };
    int Add(const char* text);
    int Add(std::string_view text);
    int CaptureNode(xmlNodePtr node);
    const char* At(int offset) const { return offset < 0 ? nullptr : m_text.data() + offset; }

    std::vector<Node> m_nodes;
    std::vector<Attribute> m_attributes;
    std::string m_text;  // NUL-terminated strings one after the other
};

// Text of a list in UTF-8, NUL-terminated: a view of a captured plot's bytes, or a copy. Null
// when the attribute or element is absent.
class ListText {
public:
    ListText() = default;
    explicit ListText(const char* bytes) : m_data(bytes ? bytes : ""), m_size(qsizetype(std::strlen(m_data))), m_null(false) {}
    explicit ListText(QByteArray copy) : m_copy(std::move(copy)), m_null(false) {}
    bool isNull() const { return m_null; }
    bool isEmpty() const { return size() == 0; }
    const char* data() const { return m_copy.isNull() ? m_data : m_copy.constData(); }
    qsizetype size() const { return m_copy.isNull() ? m_size : m_copy.size(); }
    std::string_view view() const { return {data(), size_t(size())}; }
    // Null stays null; an empty text gives a non-null empty string.
    QString toString() const;

private:
    const char* m_data = "";
    qsizetype m_size = 0;
    QByteArray m_copy;
    bool m_null = true;
};

// A node of a captured plot, read as the typed bindings read a node: a child element or an
// attribute by its exact name, and the text of an element that holds a single text node
// (anything else raises EXMLDocError).
class ListElement {
public:
    // The plot's own element.
    explicit ListElement(const CapturedPlot& plot) : m_plot(&plot), m_index(plot.m_nodes.empty() ? -1 : 0) {}
    explicit operator bool() const { return m_index >= 0; }
    // The first child element of that name; an empty element when none (or when this is empty).
    ListElement Child(const char* name) const;
    // Child nodes of every kind, in order.
    ListElement FirstChild() const;
    ListElement NextSibling() const;
    // Null when absent; a present but empty attribute gives a non-null empty text.
    ListText AttributeText(const char* name) const;
    QString Attribute(const char* name) const { return AttributeText(name).toString(); }
    // The element's text ("" when it has no child); other nodes give their content.
    ListText ElementText() const;
    QString Text() const { return ElementText().toString(); }

private:
    ListElement(const CapturedPlot* plot, int index) : m_plot(plot), m_index(index) {}
    const CapturedPlot::Node& node() const { return m_plot->m_nodes[size_t(m_index)]; }

    const CapturedPlot* m_plot;
    int m_index;
};

}  // namespace velm::xml::exchange
