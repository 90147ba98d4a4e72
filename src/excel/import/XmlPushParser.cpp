#include "XmlPushParser.h"
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <libxml/xmlerror.h>
#include <exception>
#include <stdexcept>
#include <string>

namespace velm::excel {

namespace {
std::string_view view(const xmlChar* s) { return s ? std::string_view(reinterpret_cast<const char*>(s)) : std::string_view(); }
}  // namespace

// libxml2 calls these from inside xmlParseChunk, which is C: an exception must not cross it. The
// first one is kept, the parse stopped, and the exception thrown again once libxml2 has returned.
struct XmlPushParser::Callbacks {
    XmlPushParser* self;
    std::exception_ptr failure;

    static Callbacks& of(void* ctx) {
        return *static_cast<Callbacks*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
    }
    template <typename F>
    static void guarded(void* ctx, F&& f) {
        Callbacks& c = of(ctx);
        if (c.failure) return;
        try {
            f(*c.self);
        } catch (...) {
            c.failure = std::current_exception();
            xmlStopParser(static_cast<xmlParserCtxtPtr>(ctx));
        }
    }
    static void start(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                      int attributeCount, int, const xmlChar** attributes) {
        guarded(ctx, [&](XmlPushParser& p) {
            p.attributes_.clear();
            for (int i = 0; i < attributeCount; ++i) {
                const xmlChar** a = attributes + 5 * i;
                p.attributes_.emplace_back(view(a[0]), std::string_view(reinterpret_cast<const char*>(a[3]),
                                                                        std::size_t(a[4] - a[3])));
            }
            ++p.depth_;
            p.startElement(view(name), p.namespaceOf(uri), p.attributes_);
        });
    }
    static void end(void* ctx, const xmlChar* name, const xmlChar*, const xmlChar* uri) {
        guarded(ctx, [&](XmlPushParser& p) {
            --p.depth_;
            p.endElement(view(name), p.namespaceOf(uri));
        });
    }
    static void characters(void* ctx, const xmlChar* chars, int size) {
        guarded(ctx, [&](XmlPushParser& p) { p.text(std::string_view(reinterpret_cast<const char*>(chars), std::size_t(size))); });
    }
    // libxml2's own reports go nowhere: the fault comes back as the exception of feed() or finish().
    static void quiet(void*, const xmlError*) {}
};

XmlPushParser::XmlPushParser() {
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    sax.startElementNs = &Callbacks::start;
    sax.endElementNs = &Callbacks::end;
    sax.characters = &Callbacks::characters;
    sax.cdataBlock = &Callbacks::characters;
    sax.serror = reinterpret_cast<xmlStructuredErrorFunc>(&Callbacks::quiet);
    xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    if (!ctx) throw std::bad_alloc();
    xmlCtxtUseOptions(ctx, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
    ctx->_private = new Callbacks{this, nullptr};
    context_ = ctx;
}

XmlPushParser::~XmlPushParser() {
    auto* ctx = static_cast<xmlParserCtxtPtr>(context_);
    delete static_cast<Callbacks*>(ctx->_private);
    xmlFreeParserCtxt(ctx);
}

std::string_view XmlPushParser::namespaceOf(const unsigned char* uri) {
    if (uri != lastUri_) {
        lastUri_ = uri;
        lastNamespace_ = view(uri);
    }
    return lastNamespace_;
}

void XmlPushParser::feed(const char* data, std::size_t size) {
    constexpr std::size_t kMostAtOnce = 1 << 20;  // xmlParseChunk takes an int
    while (size > 0) {
        const std::size_t piece = std::min(size, kMostAtOnce);
        check(xmlParseChunk(static_cast<xmlParserCtxtPtr>(context_), data, int(piece), 0));
        data += piece;
        size -= piece;
    }
}

void XmlPushParser::finish() {
    auto* ctx = static_cast<xmlParserCtxtPtr>(context_);
    const int rc = xmlParseChunk(ctx, nullptr, 0, 1);
    // A part that stops short makes libxml2 say little to the point; what it is, is a cut-off part.
    if (depth_ > 0 && !static_cast<Callbacks*>(ctx->_private)->failure)
        throw std::runtime_error("XML обрывается в строке " + std::to_string(xmlSAX2GetLineNumber(ctx)));
    check(rc);
}

void XmlPushParser::check(int rc) {
    auto* ctx = static_cast<xmlParserCtxtPtr>(context_);
    Callbacks& c = *static_cast<Callbacks*>(ctx->_private);
    if (c.failure) std::rethrow_exception(c.failure);
    if (rc == 0 && ctx->wellFormed) return;
    // libxml2 words its faults in English only: the user is told where the fault is, not its words.
    const xmlError* e = xmlCtxtGetLastError(ctx);
    const int line = e && e->line > 0 ? e->line : xmlSAX2GetLineNumber(ctx);
    std::string message = "ошибка XML в строке " + std::to_string(line);
    if (e && e->int2 > 0) message += ", столбце " + std::to_string(e->int2);
    throw std::runtime_error(message);
}

}  // namespace velm::excel
