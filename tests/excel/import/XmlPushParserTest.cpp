// The reader's own XML parser against libxml2: documents of the forms workbook writers produce,
// and the forms XML allows besides (prefixes, a default namespace, one redeclared in a child,
// references, character data sections, comments, instructions, blanks, single quotes, empty
// elements, inline strings, rich-text runs, phonetic runs, the strict namespace), give the same
// elements, attributes and texts whatever pieces they come in; documents that are not well-formed
// are refused by both.
#include "excel/import/XmlPushParser.h"
#include <libxml/SAX2.h>
#include <libxml/parser.h>
#include <gtest/gtest.h>
#include <map>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

using namespace velm::excel;

namespace {

// The events of a parse, one a line; the texts between two elements joined, as either parser
// may hand a text in several calls.
struct Events {
    // Each event as one line: "S {namespace}name" with its attributes as " key=[value]", "E
    // {namespace}name" for an end, "T text" for the text between two element events.
    std::vector<std::string> lines;
    // Text handed on since the last element event; parts of one text that arrive in several calls
    // are appended here, so a text split at any place still gives one "T" line.
    std::string text;
    // Emits the pending text only when it is not empty, so adjacent tags leave no "T" line. It
    // must run before each start and end and once after the parse, or the text at the end would be
    // lost.
    void flushText() {
        if (!text.empty()) lines.push_back("T " + text);
        text.clear();
    }
    // The namespace URI stands in braces before the local name, so prefixes do not show: "<x:c>"
    // with x bound to the main namespace and "<c>" under that default namespace both give "S
    // {…main}c". Attributes keep the order they are handed in, which both parsers must share for
    // the lines to match.
    void start(std::string_view name, std::string_view ns, const std::vector<std::pair<std::string, std::string>>& attributes) {
        flushText();
        std::string line = "S {" + std::string(ns) + "}" + std::string(name);
        for (const auto& [k, v] : attributes) line += " " + k + "=[" + v + "]";
        lines.push_back(line);
    }
    // Flushes the text first, so "<a>x</a>" gives "S {}a", "T x", "E {}a" in that order.
    void end(std::string_view name, std::string_view ns) {
        flushText();
        lines.push_back("E {" + std::string(ns) + "}" + std::string(name));
    }
};

// Turns the parser's overridden callbacks into Events, and checks on each element event that one
// namespace URI always comes as one view.
class Recorder final : public XmlPushParser {
public:
    Events events;
    // Whether one URI always came as one view (the sheet's reader compares namespaces by it).
    bool sameViews = true;

private:
    // Attribute names and values are copied into string pairs, the form Events::start also takes
    // from libxml2.
    void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) override {
        check(ns);
        std::vector<std::pair<std::string, std::string>> a;
        for (const auto& [k, v] : attributes) a.emplace_back(k, v);
        events.start(name, ns, a);
    }
    void endElement(std::string_view name, std::string_view ns) override {
        check(ns);
        events.end(name, ns);
    }
    // Only appended; the Events flush on the next element event joins texts cut across pieces.
    void text(std::string_view chars) override { events.text.append(chars); }
    // The first view of each URI text records its data pointer; a later view of the same text at
    // another address clears sameViews. Two elements in one namespace seen at two different
    // addresses would fail the check in every test that reads it.
    void check(std::string_view ns) {
        const auto [it, added] = views_.emplace(std::string(ns), ns.data());
        if (!added && it->second != ns.data()) sameViews = false;
    }
    // URI text to the data pointer of the first view seen of it.
    std::map<std::string, const char*> views_;
};

// libxml2's reading of the whole document; nothing when it finds it not well-formed (namespaces
// included).
std::optional<std::vector<std::string>> libxml2Events(const std::string& doc) {
    // Reached through the context's _private field, since the callbacks below are lambdas without
    // captures and carry no state of their own.
    struct Context {
        Events events;
    } context;
    // Zero-initialised, so every callback not set here is null and libxml2 does nothing for it.
    xmlSAXHandler sax{};
    // Marks the handler as SAX2, so libxml2 calls the namespace-aware startElementNs and
    // endElementNs.
    sax.initialized = XML_SAX2_MAGIC;
    // The attributes come five pointers apiece: local name, prefix, URI, start and end of the
    // value. The value is not terminated, so its length is end minus start. Only the local name is
    // kept, so "p:x" and "q:x" both show as "x".
    sax.startElementNs = [](void* ctx, const xmlChar* name, const xmlChar*, const xmlChar* uri, int, const xmlChar**,
                            int count, int, const xmlChar** attributes) {
        auto& c = *static_cast<Context*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
        std::vector<std::pair<std::string, std::string>> a;
        for (int i = 0; i < count; ++i) {
            const xmlChar** at = attributes + 5 * i;
            a.emplace_back(reinterpret_cast<const char*>(at[0]),
                           std::string(reinterpret_cast<const char*>(at[3]), std::size_t(at[4] - at[3])));
        }
        // A null URI, an element in no namespace, becomes "", the form the own parser gives it.
        c.events.start(reinterpret_cast<const char*>(name), uri ? reinterpret_cast<const char*>(uri) : "", a);
    };
    sax.endElementNs = [](void* ctx, const xmlChar* name, const xmlChar*, const xmlChar* uri) {
        auto& c = *static_cast<Context*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
        c.events.end(reinterpret_cast<const char*>(name), uri ? reinterpret_cast<const char*>(uri) : "");
    };
    // Characters are appended, not flushed, so text libxml2 hands in several calls joins into one
    // line.
    sax.characters = [](void* ctx, const xmlChar* chars, int size) {
        auto& c = *static_cast<Context*>(static_cast<xmlParserCtxtPtr>(ctx)->_private);
        c.events.text.append(reinterpret_cast<const char*>(chars), std::size_t(size));
    };
    // Character data sections go to the same handler, so "x<![CDATA[y]]>" gives one "T xy" line
    // here as from the own parser.
    sax.cdataBlock = sax.characters;
    // Structured errors are swallowed; whether the document was read is taken from the context
    // after the parse.
    sax.serror = [](void*, xmlErrorPtr) {};
    // A push context with no first chunk and no file name; the whole document is pushed below.
    xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
    // Without its entities replaced libxml2 hands "&amp;" in an attribute value as "&#38;" (the
    // import read them so before this parser); the document has no entities of its own, so
    // replacing them changes nothing else.
    xmlCtxtUseOptions(ctx, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOENT);
    // Set before the first chunk is parsed, so every callback finds the Context.
    ctx->_private = &context;
    // The whole document in one chunk with the terminate flag set, so libxml2 also judges the end
    // of the document.
    const int rc = xmlParseChunk(ctx, doc.data(), int(doc.size()), 1);
    // Namespace faults such as an undeclared prefix clear nsWellFormed without failing the parse,
    // so both flags and the return code must agree for the document to count as read.
    const bool wellFormed = rc == 0 && ctx->wellFormed && ctx->nsWellFormed;
    if (ctx->myDoc) xmlFreeDoc(ctx->myDoc);
    xmlFreeParserCtxt(ctx);
    // A refused document gives nothing, not the events up to the fault.
    if (!wellFormed) return std::nullopt;
    context.events.flushText();
    return context.events.lines;
}

struct Outcome {
    std::vector<std::string> events;
    std::string error;  // empty when read
    // Copied from the Recorder; false when one URI came as two different views.
    bool sameViews = true;
};

// The document fed to the parser in the pieces `cuts` makes (each a place where a piece ends).
Outcome ownEvents(const std::string& doc, const std::vector<std::size_t>& cuts) {
    // A fresh Recorder per call, so no state carries over from one split to the next.
    Recorder r;
    Outcome o;
    // Parse faults come out as std::runtime_error and their message is kept; the events before the
    // fault stay in the Recorder.
    try {
        std::size_t from = 0;
        // The cuts must rise and stay within the document. Size 10 with cuts {4, 8} gives the
        // pieces [0,4), [4,8) and [8,10).
        for (const std::size_t cut : cuts) {
            r.feed(doc.data() + from, cut - from);
            from = cut;
        }
        // The last piece runs from the last cut to the end; with no cuts it is the whole document.
        r.feed(doc.data() + from, doc.size() - from);
        // Signals the end of input, where a document cut off inside a tag or an element fails.
        r.finish();
    } catch (const std::runtime_error& e) {
        o.error = e.what();
    }
    // Flushed even after an error, so the text read before the fault is kept too.
    r.events.flushText();
    o.events = r.events.lines;
    o.sameViews = r.sameViews;
    return o;
}

// Cut points every `piece` bytes, strictly below `size`: size 10, piece 4 gives {4, 8}; a piece of
// at least the size, or size 0, gives no cuts and a single feed.
std::vector<std::size_t> piecesOf(std::size_t size, std::size_t piece) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = piece; at < size; at += piece) cuts.push_back(at);
    return cuts;
}

// Every line ended by "\n", so two event lists compare as one string and a mismatch prints
// readably.
std::string joined(const std::vector<std::string>& lines) {
    std::string s;
    for (const auto& l : lines) s += l + "\n";
    return s;
}

constexpr const char* kMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
// The strict namespace must give the same elements as the main one, only with its own URI.
constexpr const char* kStrict = "http://purl.oclc.org/ooxml/spreadsheetml/main";

// The forms a worksheet or a table of shared strings takes, one change each from a plain one.
std::vector<std::pair<std::string, std::string>> wellFormedDocuments() {
    // Ends in "\r\n", a line end outside the root element.
    const std::string decl = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";
    // Rows with a shared-string cell, a styled number, inline strings, rich-text runs with
    // properties, a phonetic run and a formula with its result.
    const std::string rows =
        "<sheetData><row r=\"1\" spans=\"1:3\"><c r=\"A1\" t=\"s\"><v>0</v></c><c r=\"B1\" s=\"2\"><v>12.5</v></c>"
        "<c r=\"C1\" t=\"inlineStr\"><is><t>Кадастровый №</t></is></c></row>"
        "<row r=\"2\"><c r=\"A2\" t=\"inlineStr\"><is><r><rPr><b/></rPr><t xml:space=\"preserve\"> run </t></r>"
        "<r><t>two</t></r><rPh sb=\"0\" eb=\"1\"><t>ふりがな</t></rPh></is></c><c r=\"B2\"><f>SUM(B1)</f><v>12.5</v></c></row>"
        "</sheetData>";
    // Name and document; each is asserted to be read by libxml2 before the own parser is held to
    // its events.
    std::vector<std::pair<std::string, std::string>> docs = {
        {"plain sheet", decl + "<worksheet xmlns=\"" + kMain + "\">" + rows + "</worksheet>"},
        {"strict sheet", decl + "<worksheet xmlns=\"" + std::string(kStrict) + "\">" + rows + "</worksheet>"},
        {"no declaration", "<worksheet xmlns=\"" + std::string(kMain) + "\">" + rows + "</worksheet>"},
        {"byte order mark", "\xEF\xBB\xBF" + decl + "<worksheet xmlns=\"" + kMain + "\">" + rows + "</worksheet>"},
        {"declaration without encoding", "<?xml version='1.0'?><a/>"},
        {"declaration in lower case utf-8", "<?xml version=\"1.0\" encoding=\"utf-8\"?><a/>"},
        {"prefixed sheet",
         decl + "<x:worksheet xmlns:x=\"" + kMain + "\"><x:sheetData><x:row r=\"1\"><x:c r=\"A1\" t=\"inlineStr\">"
                "<x:is><x:t>текст</x:t></x:is></x:c><x:c r=\"B1\"><x:v>1</x:v></x:c></x:row></x:sheetData></x:worksheet>"},
        {"default namespace redeclared in a child",
         "<worksheet xmlns=\"" + std::string(kMain) + "\"><ext xmlns=\"urn:other\"><row r=\"9\"/><c/></ext><row r=\"1\"/>"
         "<q xmlns=\"\"><row/></q></worksheet>"},
        {"prefix redeclared in a child",
         "<p:a xmlns:p=\"urn:one\"><p:b xmlns:p=\"urn:two\"><p:c p:x=\"1\"/></p:b><p:d p:x=\"2\"/></p:a>"},
        {"prefixed attributes of two namespaces",
         "<a xmlns:p=\"urn:one\" xmlns:q=\"urn:two\" p:x=\"1\" q:x=\"2\" x=\"3\"><b xmlns:mc=\"urn:mc\" mc:Ignorable=\"p\"/></a>"},
        {"references in text and attributes",
         "<a v=\"&lt;&gt;&amp;&quot;&apos; &#65;&#x42;&#x10FFFF;&#233;\">&lt;tag&gt; &amp; &quot;q&quot; &apos;"
         "&#1071;&#x44F;&#128512;&#x9;&#10;&#13;</a>"},
        {"character data sections",
         "<a><![CDATA[<c r=\"A1\"> & ]] ]> ]]]]><![CDATA[]]>x<![CDATA[юникод\n]]></a>"},
        {"comments and instructions",
         "<!-- before --><?pi before?><a><!-- a - comment -->x<?target some data ?\?>y<?empty?></a><!--after--><?pi?>\n"},
        {"blanks wherever they may stand",
         "<?xml   version = \"1.0\"   encoding = 'UTF-8'  ?>\n\n<a  \n b = \"1\"\t c\r\n=\r\n'2'  >\n <b\n/>\t</a\n >\n"},
        {"single quotes and the other quote inside",
         "<a x='say \"hi\"' y=\"it's\" z='&apos;'/>"},
        {"blanks in attribute values",
         "<a x=\"one\ttwo\nthree\r\nfour\rfive\" y=\"&#9;&#10;&#13;\"/>"},
        {"line ends in text", "<a>one\r\ntwo\rthree\nfour\r\n\r\n</a>"},
        {"empty elements", "<a><b/><c></c><d /><e x=\"\"/></a>"},
        {"names of any script",
         "<таблица xmlns:д=\"urn:d\" д:имя=\"значение\" 名前=\"値\" _a.b-c·d=\"1\"><д:строка/><ξ/></таблица>"},
        {"the xml prefix", "<a xml:lang=\"ru\" xml:space=\"preserve\"><b xmlns:xml=\"http://www.w3.org/XML/1998/namespace\"/></a>"},
        {"shared strings",
         decl + "<sst xmlns=\"" + kMain + "\" count=\"4\" uniqueCount=\"4\"><si><t>one</t></si><si><t xml:space=\"preserve\">"
                " two </t></si><si><r><t>три</t></r><r><rPr><sz val=\"11\"/></rPr><t>_x000D_</t></r></si>"
                "<si><t/><rPh><t>よみ</t></rPh><phoneticPr fontId=\"1\"/></si></sst>"},
        {"text split by markup everywhere", "<a>1<!--c-->2<?p?>3<![CDATA[4]]>5&amp;6<b/>7</a>"},
        {"greater-than sign in text and attributes", "<a x=\"a>b\">c>d]>e]]f</a>"},
        {"characters of every length", "<a b=\"é€𝄞\">é€𝄞\xEE\x80\x80\xEF\xBF\xBD</a>"},
        {"the default namespace redeclared, undeclared and back in turn",
         "<a xmlns=\"urn:x\"><b xmlns=\"urn:y\"/><c/><d xmlns=\"\"><e/></d><f xmlns=\"urn:z\"><g/></f><h/></a>"},
        {"two-byte characters at the ends of texts and values", "<a v=\"\xC2\x80\">\xC2\x80x\xDF\xBF</a>"},
        {"deep nesting", " \n\t\r\n <a><a><a><a><a><a><a><a><a><a>x</a></a></a></a></a></a></a></a></a></a>"},
    };
    return docs;
}

// Name and document; each must be refused by libxml2 and by the parser, the empty document and one
// without a root included.
std::vector<std::pair<std::string, std::string>> malformedDocuments() {
    return {
        {"empty", ""},
        {"blanks only", "  \n"},
        {"no root, a comment only", "<!-- x -->"},
        {"two roots", "<a/><b/>"},
        {"text after the root", "<a/>x"},
        {"text before the root", "x<a/>"},
        {"tags crossed", "<a><b></a></b>"},
        {"end tag of another name", "<a></b>"},
        {"end tag of a longer name", "<a></ab>"},
        {"end tag of a shorter name", "<ab></a>"},
        {"end tag without an element", "</a>"},
        {"end tag after the root", "<a/></a>"},
        {"cut off", "<a><b>"},
        {"cut off inside a tag", "<a x=\"1"},
        {"cut off inside a CDATA section", "<a><![CDATA[x"},
        {"cut off inside a comment", "<a/><!-- x"},
        {"attribute twice", "<a x=\"1\" x=\"2\"/>"},
        {"attribute twice through two prefixes", "<a xmlns:p=\"urn:x\" xmlns:q=\"urn:x\" p:y=\"1\" q:y=\"2\"/>"},
        {"namespace declared twice", "<a xmlns:p=\"urn:x\" xmlns:p=\"urn:y\"/>"},
        {"attribute without quotes", "<a x=1/>"},
        {"attribute without value", "<a x/>"},
        {"attributes without a blank between", "<a x=\"1\"y=\"2\"/>"},
        {"less-than sign in an attribute", "<a x=\"<\"/>"},
        {"unknown entity", "<a>&nbsp;</a>"},
        {"unknown entity in an attribute", "<a x=\"&nbsp;\"/>"},
        {"ampersand alone", "<a>a & b</a>"},
        {"reference without semicolon", "<a>&amp</a>"},
        {"character reference to 0", "<a>&#0;</a>"},
        {"character reference to a control character", "<a>&#1;</a>"},
        {"character reference to a surrogate", "<a>&#xD800;</a>"},
        {"character reference past Unicode", "<a>&#x110000;</a>"},
        {"character reference to FFFE", "<a>&#xFFFE;</a>"},
        {"character reference of no digits", "<a>&#;</a>"},
        {"character reference in capital X", "<a>&#X41;</a>"},
        {"character reference huge", "<a>&#99999999999999999999;</a>"},
        {"control character in text", std::string("<a>\x01</a>")},
        {"NUL in text", std::string("<a>\0</a>", 8)},
        {"control character in an attribute", std::string("<a x=\"\x1f\"/>")},
        {"invalid UTF-8", "<a>\xC3\x28</a>"},
        {"overlong UTF-8", "<a>\xC0\xAF</a>"},
        {"UTF-8 of a surrogate", "<a>\xED\xA0\x80</a>"},
        {"UTF-8 past Unicode", "<a>\xF4\x90\x80\x80</a>"},
        {"UTF-8 cut off at the end of the text", "<a>\xD0</a>"},
        {"two-byte UTF-8 lead before another lead", "<a>\xC2\xC2\x80</a>"},
        {"two-byte UTF-8 lead before an ASCII byte", "<a>\xDFx</a>"},
        {"U+FFFF", "<a>\xEF\xBF\xBF</a>"},
        {"invalid UTF-8 in a name", "<a\xC3\x28/>"},
        {"invalid UTF-8 in an attribute", "<a x=\"\xFF\"/>"},
        {"invalid UTF-8 in a comment", "<a><!--\xFF--></a>"},
        {"name starting with a digit", "<1a/>"},
        {"name starting with a hyphen", "<a><-b/></a>"},
        {"attribute name starting with a digit", "<a 1x=\"1\"/>"},
        {"blank before the element name", "< a/>"},
        {"undeclared element prefix", "<p:a/>"},
        {"undeclared attribute prefix", "<a p:x=\"1\"/>"},
        {"prefix used outside its scope", "<a><b xmlns:p=\"urn:x\"/><p:c/></a>"},
        {"empty prefix declaration", "<a xmlns:p=\"\"/>"},
        {"the xmlns prefix declared", "<a xmlns:xmlns=\"urn:x\"/>"},
        {"the xml prefix bound elsewhere", "<a xmlns:xml=\"urn:x\"/>"},
        {"another prefix bound to the xml namespace", "<a xmlns:p=\"http://www.w3.org/XML/1998/namespace\"/>"},
        {"two colons in a name", "<a:b:c xmlns:a=\"urn:x\"/>"},
        {"local part of no name", "<a xmlns:p=\"urn:x\" p:-x=\"1\"/>"},
        {"prefix declared of no name", "<a xmlns:0p=\"urn:x\"/>"},
        {"]]> in text", "<a>x]]>y</a>"},
        {"double hyphen in a comment", "<a><!-- a -- b --></a>"},
        {"comment ending in a hyphen", "<a><!-- a ---></a>"},
        {"CDATA section outside the root", "<![CDATA[x]]><a/>"},
        {"declaration not at the start", " <?xml version=\"1.0\"?><a/>"},
        {"declaration after the root", "<a/><?xml version=\"1.0\"?>"},
        {"declaration without version", "<?xml encoding=\"UTF-8\"?><a/>"},
        {"declaration of version 2", "<?xml version=\"2.0\"?><a/>"},
        {"declaration with its parts in another order", "<?xml version=\"1.0\" standalone=\"yes\" encoding=\"UTF-8\"?><a/>"},
        {"instruction named XML", "<a><?XML x?></a>"},
        {"instruction without a name", "<a><? x?></a>"},
        {"markup of no kind", "<a><!x></a>"},
        {"tag not closed", "<a <b/></a>"},
        {"slash without greater-than sign", "<a/ ></a>"},
    };
}

}  // namespace

// Every document read in one piece, in pieces of every size and in two pieces cut at every place
// gives libxml2's events.
TEST(XmlPushParser, ReadsWhatLibxml2ReadsInPiecesOfEverySize) {
    for (const auto& [name, doc] : wellFormedDocuments()) {
        SCOPED_TRACE(name);
        // libxml2's events are the expected ones; a document it refuses or reads as no events
        // stops the test.
        const auto expected = libxml2Events(doc);
        ASSERT_TRUE(expected.has_value()) << "libxml2 refuses the document";
        ASSERT_FALSE(expected->empty());
        const std::string want = joined(*expected);
        std::vector<std::vector<std::size_t>> splits;
        // Every piece size from 1 byte to the whole document; the largest gives no cuts and one
        // feed.
        for (std::size_t piece = 1; piece <= doc.size(); ++piece) splits.push_back(piecesOf(doc.size(), piece));
        // Two pieces cut at every place inside the document.
        for (std::size_t cut = 1; cut < doc.size(); ++cut) splits.push_back({cut});
        for (const auto& cuts : splits) {
            const Outcome o = ownEvents(doc, cuts);
            // The first cut is printed to tell the failing split apart.
            ASSERT_EQ(o.error, "") << "pieces ending at " << (cuts.empty() ? doc.size() : cuts[0]) << "...";
            ASSERT_EQ(joined(o.events), want) << "pieces ending at " << (cuts.empty() ? doc.size() : cuts[0]) << "...";
            // One view per URI must hold in every split, a URI met in several pieces included.
            ASSERT_TRUE(o.sameViews);
        }
    }
}

// Each malformed document is refused by libxml2 and by the parser, in whatever pieces it comes,
// with the line of the fault in Russian.
TEST(XmlPushParser, RefusesWhatIsNotWellFormedInPiecesOfEverySize) {
    for (const auto& [name, doc] : malformedDocuments()) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(libxml2Events(doc).has_value()) << "libxml2 reads the document";
        // At least 1, so the empty document is still fed once: piece 1 gives no cuts, an empty
        // feed and finish().
        const std::size_t most = std::max<std::size_t>(doc.size(), 1);
        for (std::size_t piece = 1; piece <= most; ++piece) {
            const Outcome o = ownEvents(doc, piecesOf(doc.size(), piece));
            // A fault inside the markup and a document that ends too early are the two forms of
            // the message.
            ASSERT_TRUE(o.error.starts_with("ошибка XML в строке ") || o.error.starts_with("XML обрывается в строке "))
                << "pieces of " << piece << ": " << o.error;
        }
    }
}

// Documents damaged at random (bytes changed, dropped or put in, markup characters above all):
// what the parser reads libxml2 finds well-formed too, and the parser reads it alike in pieces.
// (libxml2 may read more: it lets undeclared prefixes and other namespace faults pass.)
TEST(XmlPushParser, ReadsNoDamagedDocumentLibxml2Refuses) {
    const auto documents = wellFormedDocuments();
    // A fixed seed, so every run damages the same documents alike.
    std::mt19937 random(20261214);
    // Bytes that change the markup, with a UTF-8 continuation byte and a two-byte lead byte among
    // them.
    constexpr std::string_view kMarkup = "<>&;:/\"'=!?[]-x \r\n#\x80\xD0";
    for (int round = 0; round < 20000; ++round) {
        std::string doc = documents[random() % documents.size()].second;
        // One to three changes, stopping early if the document becomes empty.
        for (int change = 1 + int(random() % 3); change > 0 && !doc.empty(); --change) {
            const std::size_t at = random() % doc.size();
            switch (random() % 4) {
            // A random byte, a markup byte, one to three bytes dropped (erase stops at the end),
            // or a markup byte put in.
            case 0: doc[at] = char(random() % 256); break;
            case 1: doc[at] = kMarkup[random() % kMarkup.size()]; break;
            case 2: doc.erase(at, 1 + random() % 3); break;
            default: doc.insert(at, 1, kMarkup[random() % kMarkup.size()]); break;
            }
        }
        // The whole document and the same in pieces of 1 to 7 bytes must give the same error and,
        // when read, the same events.
        const Outcome whole = ownEvents(doc, {});
        const Outcome pieces = ownEvents(doc, piecesOf(doc.size(), 1 + random() % 7));
        ASSERT_EQ(pieces.error, whole.error) << doc;
        // Refused documents are not held to libxml2; only what the parser reads is.
        if (!whole.error.empty()) continue;
        ASSERT_EQ(joined(pieces.events), joined(whole.events)) << doc;
        // libxml2 judged as the import judged it before: its fatal faults only.
        xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(nullptr, nullptr, nullptr, 0, nullptr);
        xmlCtxtUseOptions(ctx, XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
        const int rc = xmlParseChunk(ctx, doc.data(), int(doc.size()), 1);
        const bool wellFormed = rc == 0 && ctx->wellFormed;
        if (ctx->myDoc) xmlFreeDoc(ctx->myDoc);
        xmlFreeParserCtxt(ctx);
        // Whatever the parser reads, libxml2 must find well-formed.
        ASSERT_TRUE(wellFormed) << doc;
    }
}

// What the user is told: the line (and the column) of the fault, and what it is where that is not
// a fault of the markup itself.
TEST(XmlPushParser, SaysWhereAndWhatTheFaultIs) {
    // Document and the exact message expected from it.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"<a>\n<b>\n", "XML обрывается в строке 3"},
        {"<a>\n<b>\n</a>", "ошибка XML в строке 3, столбце 1: закрывающий тег другого элемента"},
        {"<a>\n\n  &bogus;</a>", "ошибка XML в строке 3, столбце 3: ссылка на необъявленную сущность «bogus»"},
        // libxml2 reads these three, this parser does not (its push parser nests without end).
        {std::string(300, ' ') + [] {
             // 300 blanks fill columns 1 to 300, so the k-th "<a>" starts at column 301 + 3(k −
             // 1); the 257th, one past the depth of 256, starts at 301 + 768 = 1069, the column in
             // the message.
             std::string s;
             for (int i = 0; i < 300; ++i) s += "<a>";
             return s;
         }(),
         "ошибка XML в строке 1, столбце 1069: элементы вложены глубже 256"},
        {"<!DOCTYPE a SYSTEM \"http://example.org/a.dtd\"><a/>",
         "ошибка XML в строке 1, столбце 1: объявление типа документа (DOCTYPE) не читается: в частях книги его не бывает"},
        {"<?xml version=\"1.0\"?>\n<!DOCTYPE a [<!ENTITY e \"&#x26;e;&#x26;e;\">]><a>&e;</a>",
         "ошибка XML в строке 2, столбце 1: объявление типа документа (DOCTYPE) не читается: в частях книги его не бывает"},
        {"<?xml version=\"1.0\" encoding=\"windows-1251\"?><a/>",
         "ошибка XML в строке 1, столбце 6: документ в кодировке «windows-1251» (читаются части книги только в UTF-8)"},
        {"\xFF\xFE<\0a\0/\0>\0", "ошибка XML в строке 1, столбце 1: документ не в кодировке UTF-8 (читаются части книги только в UTF-8)"},
        {"<a>\n<p:b/></a>", "ошибка XML в строке 2, столбце 2: префикс «p» не объявлен"},
    };
    for (const auto& [doc, message] : cases) {
        SCOPED_TRACE(doc);
        // Pieces of 1 byte, of 3 and the whole document must all give the same message, line and
        // column included.
        for (std::size_t piece : {std::size_t(1), std::size_t(3), doc.size()})
            EXPECT_EQ(ownEvents(doc, piecesOf(doc.size(), piece)).error, message) << "pieces of " << piece;
    }
}

// A line ends in "\n" wherever it stands: libxml2 leaves "\r\n" in a character data section.
TEST(XmlPushParser, EveryLineEndIsALineFeed) {
    // Expected: in the attribute "\r\n" becomes a line feed and then a blank, giving "1 2"; in the
    // text and the CDATA section "\r\n" and a lone "\r" each become "\n", and the two join as one
    // text, "3\n4\n56\n7\n8".
    const std::string doc = "<a x=\"1\r\n2\">3\r\n4\r5<![CDATA[6\r\n7\r8]]></a>";
    for (std::size_t piece = 1; piece <= doc.size(); ++piece)
        EXPECT_EQ(joined(ownEvents(doc, piecesOf(doc.size(), piece)).events), "S {}a x=[1 2]\nT 3\n4\n56\n7\n8\nE {}a\n");
}

// A handler's exception ends the parse and comes out of feed() as it was thrown.
TEST(XmlPushParser, AHandlersExceptionEndsTheParse) {
    // Not a std::runtime_error, so it cannot be taken for a parse fault.
    struct Stop {};
    struct Stopping final : XmlPushParser {
        int started = 0;
        void startElement(std::string_view, std::string_view, const XmlAttributes&) override {
            // Thrown at the second start, the one of <b>.
            if (++started == 2) throw Stop{};
        }
        void endElement(std::string_view, std::string_view) override {}
        void text(std::string_view) override {}
    } p;
    const std::string doc = "<a><b/><c/></a>";
    // The exception must come out of feed() as the same type.
    EXPECT_THROW(p.feed(doc.data(), doc.size()), Stop);
    // Two starts only: the parse ended at <b> and never reached <c>.
    EXPECT_EQ(p.started, 2);
}
