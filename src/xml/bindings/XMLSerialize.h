#pragma once
// Serialising DOM nodes as the bindings write them: UTF-8, no added whitespace.

#include <QByteArray>
#include <QIODevice>

#include <libxml/tree.h>

namespace velm::xml {

// The node and its subtree as UTF-8 XML text.
QByteArray SerializeNode(xmlNodePtr node);
// The number of characters (UTF-16 units) of that text, counted while it streams by.
qint64 SerializedLength(xmlNodePtr node);
// Streams that text into the device; false when a write failed.
bool SerializeNodeTo(xmlNodePtr node, QIODevice& device);

}  // namespace velm::xml
