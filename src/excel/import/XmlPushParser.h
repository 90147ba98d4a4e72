#pragma once
// An XML document parsed piece by piece as its bytes arrive (a part inflated chunk by chunk), so
// that nothing but the element being read is held: elements and text go to the handlers as soon
// as they are complete. External entities and the network are never touched.
#include <cstddef>
#include <string_view>
#include <utility>
#include <vector>

namespace velm::excel {

// An element's attributes as (local name, value), the values with their references replaced.
using XmlAttributes = std::vector<std::pair<std::string_view, std::string_view>>;

class XmlPushParser {
public:
    XmlPushParser();
    virtual ~XmlPushParser();
    XmlPushParser(const XmlPushParser&) = delete;
    XmlPushParser& operator=(const XmlPushParser&) = delete;

    // Parses the next piece of the document; throws std::runtime_error naming the line (and the
    // column) of the fault, in Russian, for a document that is not well-formed. Handlers may
    // throw to end the parse.
    void feed(const char* data, std::size_t size);
    // The document is complete: throws as above, or when it breaks off before its root closes.
    void finish();

protected:
    // `ns` is the element's namespace URI (empty when it has none).
    virtual void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) = 0;
    virtual void endElement(std::string_view name, std::string_view ns) = 0;
    // Character data; one text may come in several calls.
    virtual void text(std::string_view chars) = 0;

private:
    void check(int rc);
    // The namespace URI as a view, its length measured once: libxml2 keeps each name once in its
    // dictionary, so an element's URI is the same pointer as the last one's as a rule.
    std::string_view namespaceOf(const unsigned char* uri);
    struct Callbacks;
    const unsigned char* lastUri_ = nullptr;
    std::string_view lastNamespace_;
    void* context_ = nullptr;
    XmlAttributes attributes_;
    int depth_ = 0;  // elements open
};

}  // namespace velm::excel
