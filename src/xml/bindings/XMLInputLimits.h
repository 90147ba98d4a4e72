#pragma once
// Limits on outside XML documents that keep one crafted file from taking minutes and gigabytes
// to read: attributes per element, counted in the bytes before the parser sees them, and the
// total text that entity references stand for.

#include <QString>

#include <libxml/tree.h>

#include <cstddef>

namespace velm::xml {

// No official document comes near either figure.
constexpr int kMaxAttributesPerElement = 256;
constexpr long long kMaxEntityExpansion = 1 << 20;  // bytes, over the whole document

// Follows the bytes of a document as they are read and counts the attributes of each start
// tag. Comments, CDATA sections, processing instructions and declarations are skipped; quoted
// values may hold anything. Works on any encoding in which the markup characters are single
// ASCII bytes (UTF-8, windows-1251), and errs towards counting more in the others.
class AttributeCounter {
public:
    // Returns false once an element has more than kMaxAttributesPerElement attributes.
    bool Feed(const char* bytes, std::size_t size);
    bool Exceeded() const { return m_exceeded; }

private:
    enum class State { Text, Open, Bang, Comment, CData, Pi, Declaration, EndTag, StartTag };
    State m_state = State::Text;
    char m_quote = 0;           // the quote a value in a tag or declaration is open with
    int m_attributes = 0;
    std::size_t m_matched = 0;  // characters of "--" / "[CDATA[" / a closing sequence seen
    bool m_exceeded = false;
};

// The number of bytes the entity references of `doc` stand for, attributes and content alike,
// nested references followed. Stops counting once it passes `limit`.
long long EntityExpansionSize(xmlDocPtr doc, long long limit = kMaxEntityExpansion);

}  // namespace velm::xml
