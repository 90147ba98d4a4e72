#pragma once
// Recognising the kind of an XML file handed to the list loader from its first bytes.

#include <QString>

namespace velm::xml::exchange {

enum XmlFileKind {
    XmlKindUnknown = -1,      // unreadable, or none of the patterns below
    XmlKindGroundRating = 0,  // names "Ground_Rating"
    XmlKindList01 = 1,        // a list for rating of version "01"
    XmlKindList011 = 2,       // a list for rating of version "01.1"
    XmlKindList = 4,          // a list for rating of version "02", "03" or "04": the one kind loaded
};

// Looks at the first 200 bytes of the file (a CR LF pair counts as one byte), up to the first
// zero byte, for the root name and its Version attribute written exactly, without blanks. A file
// in UTF-16 (with or without a byte-order mark) is looked at in its first 200 characters.
int DetectXmlKind(const QString& path);
// The same test over bytes already read.
int DetectXmlKindOf(const QByteArray& head);

}  // namespace velm::xml::exchange
