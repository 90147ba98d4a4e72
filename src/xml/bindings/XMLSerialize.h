#pragma once
// Serialising DOM nodes as the bindings write them: UTF-8, no added whitespace, the text
// libxml2's serialiser gives for a document with a declared encoding. Elements and text are
// written here directly; other node kinds (and elements declaring namespaces) are handed to
// libxml2's serialiser.

#include <QByteArray>
#include <QIODevice>

#include <libxml/tree.h>

#include <string>

namespace velm::xml {

// The node and its subtree as UTF-8 XML text.
QByteArray SerializeNode(xmlNodePtr node);
// Streams that text into the device; false when a write failed.
bool SerializeNodeTo(xmlNodePtr node, QIODevice& device);

// libxml2's own serialisation of the node (no formatting), and the number of characters
// (UTF-16 units) of it, counted while it streams by.
QByteArray LibxmlSerializeNode(xmlNodePtr node);
qint64 LibxmlSerializedLength(xmlNodePtr node);

// The escaping rules of the serialiser: in attribute values < > & " LF CR TAB become
// &lt; &gt; &amp; &quot; &#10; &#13; &#9;, in text < > & CR become &lt; &gt; &amp; &#13;.
const char* EscapeOf(xmlChar c, bool attribute);
// Per byte of UTF-8 text: the characters it stands for once escaped (0 for a continuation
// byte, 2 for the lead of a character outside the basic plane, the entity's length for an
// escaped character).
const unsigned char* EscapedLengths(bool attribute);
// True for a text node that the serialiser escapes (not a no-escape text node).
bool IsPlainText(xmlNodePtr node);
// True for an element this writer serialises itself (the rest goes to libxml2).
bool IsPlainElement(xmlNodePtr node);

}  // namespace velm::xml
