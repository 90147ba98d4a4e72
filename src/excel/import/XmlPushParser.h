#pragma once
// An XML document parsed piece by piece as its bytes arrive (a part inflated chunk by chunk), so
// that nothing but the markup being read is held: elements and text go to the handlers as soon as
// they are complete. The parts of a workbook are XML 1.0 in UTF-8 without a document type, and
// that is what is read: a document type is refused (nothing outside the document is ever touched,
// and no entity grows past what the document holds), as is any other encoding. Everything else of
// a well-formed document is checked as it is read - tags nested and matched, attributes unique and
// quoted, references, characters, names, namespaces and their scope - and a fault ends the read.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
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
    // `ns` is the element's namespace URI (empty when it has none); the same URI is the same view
    // for the whole parse.
    virtual void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) = 0;
    virtual void endElement(std::string_view name, std::string_view ns) = 0;
    // Character data; one text may come in several calls.
    virtual void text(std::string_view chars) = 0;

private:
    enum class Where : unsigned char { Start, Prolog, Root, Epilog };
    struct OpenElement {
        std::size_t qname, qnameSize, local;  // in qnames_
        std::size_t bindings;                 // bindings_ before the element's own
        std::string_view ns;
    };
    // A declaration in scope, as what it replaced: undone when its element closes.
    struct Binding {
        std::string prefix;  // empty for the default namespace
        std::string_view previous;
        bool hadPrevious = false;
    };
    struct PrefixHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
    };
    struct RawAttribute {
        std::string_view qname;
        std::size_t colon;  // npos when unprefixed
        std::string_view value;
        std::size_t decoded;  // the value's place in decoded_ when it had to be rewritten, else npos
        std::string_view ns;  // of a prefixed attribute
    };

    // Parses what of `b` it can; the bytes used. Stops where markup or a character runs past the
    // end (unless `last`, when only unfinished markup is left).
    std::size_t scan(const char* b, std::size_t n, bool last);
    std::size_t scanCounting(const char* b, std::size_t n, bool last);
    // Each returns the end of what it read, or `from` when it needs more bytes.
    std::size_t charData(const char* b, std::size_t i, std::size_t n, bool last);
    std::size_t cdata(const char* b, std::size_t i, std::size_t n, bool last);
    // The length of the character of text at `i`: 0 when the piece ends inside it (not the last
    // piece); fails on a byte that is not UTF-8 or a character XML does not allow.
    int textChar(const char* b, std::size_t i, std::size_t n, bool last) const;
    // At a "\r" of text, the text before it handed: hands "\n" for a "\r" alone. False when the
    // piece ends right after it (not the last piece): the next byte decides.
    bool lineEnd(const char* b, std::size_t i, std::size_t n, bool last);
    std::size_t outsideRoot(const char* b, std::size_t i, std::size_t n);
    std::size_t markup(const char* b, std::size_t i, std::size_t n);
    std::size_t startTag(const char* b, std::size_t i, std::size_t n);
    std::size_t endTag(const char* b, std::size_t i, std::size_t n);
    // The innermost open element closed; `next` is returned.
    std::size_t elementEnded(std::size_t next);
    std::size_t comment(const char* b, std::size_t i, std::size_t n);
    std::size_t instruction(const char* b, std::size_t i, std::size_t n);
    // A reference at `i` ('&'): its end, `i` when incomplete; its character in `utf8`.
    std::size_t reference(const char* b, std::size_t i, std::size_t n, char (&utf8)[4], int& length);
    // A name at `i`: its end (`i` when it runs past `n`); `colon` its first colon or npos.
    std::size_t qname(const char* b, std::size_t i, std::size_t n, std::size_t& colon);
    // Checks the characters of [from, to) (comments, instructions).
    void checkChars(const char* b, std::size_t from, std::size_t to);
    void declaration(const char* b, std::size_t from, std::size_t to);
    // The element's attributes into attributes_, its namespace declarations bound: the first
    // only when none has a prefix or declares a namespace (false otherwise).
    bool plainAttributes(const char* b);
    void namespacedAttributes(const char* b);
    void elementStarted(const char* b, std::size_t nameFrom, std::size_t nameTo, std::size_t colon, bool empty);
    // The namespace of an unprefixed element; that of a prefix (failing when it is not declared).
    std::string_view defaultNamespace() const { return defaultNamespace_; }
    std::string_view resolve(const char* b, std::string_view prefix, std::size_t at);
    std::string_view intern(std::string_view uri);
    // Binds `prefix` (empty: the default namespace) to `uri` until the element closes; the
    // bindings made since the first `count` undone, latest first.
    void bind(std::string_view prefix, std::string_view uri);
    void unbindTo(std::size_t count);
    // An attribute given twice.
    [[noreturn]] void repeated(const char* b, const RawAttribute& a) const;
    [[noreturn]] void fail(const char* b, std::size_t at) const;
    [[noreturn]] void fail(const char* b, std::size_t at, const std::string& why) const;

    Where where_ = Where::Start;
    bool inCData_ = false;
    std::string pending_;  // the unfinished markup (or character) the last piece ended in
    std::uint64_t line_ = 1, column_ = 1;  // where the first byte not yet used stands
    std::vector<OpenElement> open_;
    std::string qnames_;  // the names of the open elements as written
    // What each prefix in scope names, looked up at once however many are declared (a root
    // declaring 500,000 prefixes had every prefixed name walk them all), and the declarations in
    // scope in the order made, to undo them.
    std::unordered_map<std::string, std::string_view, PrefixHash, std::equal_to<>> prefixes_;
    std::vector<Binding> bindings_;
    std::string_view defaultNamespace_;
    std::set<std::string, std::less<>> uris_;  // every namespace URI met, so that each is one view
    std::string_view xmlNamespace_;
    std::vector<RawAttribute> raw_;
    std::string decoded_;
    XmlAttributes attributes_;
};

}  // namespace velm::excel
