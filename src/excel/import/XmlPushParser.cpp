/*
 * Parses XML 1.0 from UTF-8 bytes handed in pieces of any size, calling startElement, endElement
 * and text as it goes instead of building a tree. feed scans what it can and keeps in pending_
 * only the trailing bytes it could not finish yet (a tag, a reference, a character split by the
 * piece's end), completing them with the next piece; finish scans them with last set and requires
 * the root to have closed. scan passes each position to the reader for markup, character data,
 * CDATA or the space outside the root, and each returns the position it reached, or its starting
 * position when it needs more bytes. where_ moves from Start through Prolog and Root to Epilog;
 * open_ and qnames_ stack the open elements' names, and bindings_ records each namespace
 * declaration so that ending its element undoes it. line_ and column_ count what has been
 * consumed, so an error can name its place.
 */
#include "XmlPushParser.h"
#include "XmlChars.h"
#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <unordered_set>

namespace velm::excel {

using namespace xmlchars;

namespace {

constexpr std::size_t npos = std::string_view::npos;
// The namespace the prefix xml is always bound to; no declaration may bind it to another prefix or
// to the default.
constexpr std::string_view kXmlNamespace = "http://www.w3.org/XML/1998/namespace";
// The namespace of the xmlns prefix itself; nothing may be bound to it.
constexpr std::string_view kXmlnsNamespace = "http://www.w3.org/2000/xmlns/";
// Markup (a tag, a comment, an instruction) longer than this ends the read, as it ends libxml2's:
// no part of a workbook has one, and a piece that never closes would otherwise be held whole.
constexpr std::size_t kMostMarkupBytes = 10'000'000;
// Elements open at once: a sheet nests six deep; libxml2 stops at the same depth.
constexpr std::size_t kMostDepth = 256;
// Attributes of one element past which their uniqueness is checked by a set, not pair by pair.
constexpr std::size_t kFewAttributes = 16;

// Bytes a text takes as they are: printable ASCII but the markup characters, tab and line feed.
// ']' is looked at for "]]>", which a text may not hold; '\r' ends a line as '\n' does.
constexpr std::array<bool, 256> kPlainText = [] {
    // Control bytes below 0x20 and all non-ASCII bytes stay false, so they go through textChar,
    // which decodes and checks them.
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = true;
    t['<'] = t['&'] = t[']'] = false;
    t['\t'] = t['\n'] = true;
    return t;
}();
// Bytes an attribute value takes as they are (its blanks become spaces).
constexpr std::array<bool, 256> kPlainValue = [] {
    // Tab, line feed and carriage return stay false, so the decoding loop in startTag turns them
    // into spaces; the closing quote is stopped at by the scan itself, not by this table.
    std::array<bool, 256> t{};
    for (int c = 0x20; c < 0x80; ++c) t[c] = true;
    t['<'] = t['&'] = false;
    return t;
}();
// ASCII name characters; non-ASCII ones are decoded.
constexpr std::array<bool, 256> kAsciiNameChar = [] {
    std::array<bool, 256> t{};
    for (int c = 0; c < 0x80; ++c) t[c] = IsNameChar(char32_t(c));
    return t;
}();
// The same without the colon, and those that may begin a name: the ASCII names without a prefix
// that make up nearly all of a sheet's markup are read by these alone.
constexpr std::array<bool, 256> kPlainNameChar = [] {
    std::array<bool, 256> t = kAsciiNameChar;
    t[':'] = false;
    return t;
}();
constexpr std::array<bool, 256> kPlainNameStart = [] {
    std::array<bool, 256> t{};
    // Digits, '-', '.' and ':' cannot begin a plain name, so such a byte sends qname to its
    // general loop, where it fails or is read as a prefixed name.
    for (int c = 0; c < 0x80; ++c) t[c] = c != ':' && IsNameStartChar(char32_t(c));
    return t;
}();

const unsigned char* bytes(const char* p) { return reinterpret_cast<const unsigned char*>(p); }

// Returns n when only blanks remain; callers treat a result at or past n as a need for more bytes.
std::size_t skipSpace(const char* b, std::size_t i, std::size_t n) {
    while (i < n && IsSpace(bytes(b)[i])) ++i;
    return i;
}

// Requires i <= n; false when fewer than what.size() bytes remain, even if they match so far,
// which is couldBegin's case.
bool startsWith(const char* b, std::size_t i, std::size_t n, std::string_view what) {
    return n - i >= what.size() && std::memcmp(b + i, what.data(), what.size()) == 0;
}

// Whether the bytes from `i` to `n` could still begin `what`.
bool couldBegin(const char* b, std::size_t i, std::size_t n, std::string_view what) {
    // E.g. "<!-" as the last bytes of a piece could begin "<!--": true, so the caller waits
    // instead of failing.
    return n - i < what.size() && std::memcmp(b + i, what.data(), n - i) == 0;
}

// ASCII letters only; it is used for "xml" and "UTF-8", which are ASCII.
bool equalsIgnoringCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return (x >= 'A' && x <= 'Z' ? x + 32 : x) == (y >= 'A' && y <= 'Z' ? y + 32 : y);
           });
}

}  // namespace

// The XML namespace is interned first so that resolve can return it for the prefix xml without any
// declaration.
XmlPushParser::XmlPushParser() : xmlNamespace_(intern(kXmlNamespace)) {}
XmlPushParser::~XmlPushParser() = default;

void XmlPushParser::feed(const char* data, std::size_t size) {
    // Unfinished markup from the last piece is completed first, with as few of the new bytes as
    // it takes (more each time, so that long markup is not looked through again and again).
    while (!pending_.empty() && size > 0) {
        const std::size_t before = pending_.size();
        // Takes at least as many new bytes as are held, when the piece has them: e.g. 100 held
        // take 256 (356), then 356 (712), then 712, so markup that stays unfinished is scanned
        // again only a few times, not once per small piece.
        const std::size_t take = std::min(size, std::max<std::size_t>(before, 256));
        pending_.append(data, take);
        data += take;
        size -= take;
        const std::size_t used = scanCounting(pending_.data(), pending_.size(), false);
        // The scan got past every byte held from earlier pieces, so what is left of pending_ is
        // only new bytes.
        if (used >= before) {
            // Done with what was held: the rest of the appended bytes are read where they are.
            const std::size_t back = pending_.size() - used;
            // Those unconsumed new bytes are given back to data, so they are scanned in place
            // below instead of from the copy.
            data -= back;
            size += back;
            pending_.clear();
        } else {
            // Only the consumed front is dropped; the unfinished markup stays at the front and
            // grows with the next bytes.
            pending_.erase(0, used);
        }
    }
    // With nothing held, the piece is scanned where it lies and only its unconsumed tail is
    // copied.
    if (pending_.empty() && size > 0) {
        const std::size_t used = scanCounting(data, size, false);
        pending_.assign(data + used, size - used);
    }
    // The error names the start of the held bytes, which is where line_ and column_ stand after
    // the last scan.
    if (pending_.size() > kMostMarkupBytes) fail(pending_.data(), 0);
}

void XmlPushParser::finish() {
    // Held bytes are scanned once more with last set, so a trailing '\r', a ']' or a cut UTF-8
    // sequence is settled instead of waited for.
    const std::size_t used = pending_.empty() ? 0 : scanCounting(pending_.data(), pending_.size(), true);
    const std::size_t left = pending_.size() - used;
    // A part that stops short is a cut-off part, whatever it stops in.
    if (where_ == Where::Root) throw std::runtime_error("XML обрывается в строке " + std::to_string(line_));
    // Bytes still left, or a document that never reached its root (where_ still Start or Prolog),
    // fail at the first unread byte.
    if (left > 0 || where_ != Where::Epilog) fail(pending_.data() + used, 0);
}

std::size_t XmlPushParser::scanCounting(const char* b, std::size_t n, bool last) {
    const std::size_t used = scan(b, n, last);
    if (const void* nl = memrchr(b, '\n', used)) {
        // E.g. consumed bytes "ab\ncd": one line is added, and the next byte is column 1 + (5 - 2
        // - 1) = 3.
        line_ += std::uint64_t(std::count(b, b + used, '\n'));
        column_ = 1 + std::uint64_t(b + used - static_cast<const char*>(nl) - 1);
    } else {
        column_ += used;
    }
    return used;
}

void XmlPushParser::fail(const char* b, std::size_t at) const { fail(b, at, std::string()); }

void XmlPushParser::fail(const char* b, std::size_t at, const std::string& why) const {
    std::uint64_t line = line_, column = column_ + at;
    if (const void* nl = memrchr(b, '\n', at)) {
        line += std::uint64_t(std::count(b, b + at, '\n'));
        column = 1 + std::uint64_t(b + at - static_cast<const char*>(nl) - 1);
    }
    std::string message = "ошибка XML в строке " + std::to_string(line) + ", столбце " + std::to_string(column);
    if (!why.empty()) message += ": " + why;
    throw std::runtime_error(message);
}

// Hands each position to the reader for where it stands; a reader that returns its start needs
// more bytes, and the count consumed so far is returned to be kept for the next piece.
std::size_t XmlPushParser::scan(const char* b, std::size_t n, bool last) {
    std::size_t i = 0;
    while (i < n) {
        std::size_t next;
        if (inCData_) next = cdata(b, i, n, last);
        else if (b[i] == '<') next = markup(b, i, n);
        else if (where_ == Where::Root) next = charData(b, i, n, last);
        else next = outsideRoot(b, i, n);
        if (next == i) break;
        i = next;
    }
    return i;
}

std::size_t XmlPushParser::outsideRoot(const char* b, std::size_t i, std::size_t n) {
    if (where_ == Where::Start) {
        // A byte order mark may open the document (the declaration may follow it); one of UTF-16
        // or UTF-32 is no UTF-8.
        const bool first = line_ == 1 && column_ + i == 1;
        // A piece that ends within the first bytes of the mark waits for the rest instead of
        // failing.
        if (first && couldBegin(b, i, n, "\xEF\xBB\xBF")) return i;
        if (first && startsWith(b, i, n, "\xEF\xBB\xBF")) return i + 3;
        // Start is left here, so the mark is accepted only at the first byte and the encoding test
        // below is made once.
        where_ = Where::Prolog;
        // 0xFE and 0xFF open the UTF-16 and UTF-32 byte order marks, and zero bytes fill their
        // ASCII characters; none can begin a UTF-8 document.
        if (bytes(b)[i] == 0xFE || bytes(b)[i] == 0xFF || b[i] == 0)
            fail(b, i, "документ не в кодировке UTF-8 (читаются части книги только в UTF-8)");
    }
    const std::size_t end = skipSpace(b, i, n);
    if (end == i) fail(b, i);  // nothing but blanks outside the root
    return end;
}

// Hands text on in runs of views into b: plain bytes without copying, a reference as its decoded
// character, a line end as "\n", so one text may arrive in several text calls that a handler must
// join. Returns where it stopped: at '<', at the piece's end, or before what it cannot finish yet
// (a reference, '\r', ']' or a UTF-8 sequence cut by the piece's end), after handing on the text
// before it.
std::size_t XmlPushParser::charData(const char* b, std::size_t i, std::size_t n, bool last) {
    const unsigned char* u = bytes(b);
    std::size_t run = i;  // the start of the text not yet handed on
    const auto flush = [&](std::size_t to) {
        if (to > run) text(std::string_view(b + run, to - run));
    };
    while (i < n) {
        const unsigned char c = u[i];
        if (kPlainText[c]) {
            ++i;
        } else if (c >= 0xC2 && c <= 0xDF && i + 1 < n && (u[i + 1] & 0xC0) == 0x80) {
            i += 2;  // two bytes of UTF-8 (Cyrillic): U+0080 to U+07FF, all characters XML allows
        } else if (c == '<') {
            break;
        } else if (c == '&') {
            // The text before the reference is handed first so the characters keep their order.
            flush(i);
            char utf8[4];
            int length = 0;
            const std::size_t end = reference(b, i, n, utf8, length);
            // The reference is cut by the piece's end: stop at its '&' so it is read whole with
            // the next piece; the text before it has already been handed on.
            if (end == i) return i;
            text(std::string_view(utf8, std::size_t(length)));
            run = i = end;
        } else if (c == '\r') {
            flush(i);
            if (!lineEnd(b, i, n, last)) return i;
            run = ++i;
        } else if (c == ']') {
            // Fewer than three bytes from a ']' may begin "]]>": wait for more unless this is the
            // last piece.
            if (n - i < 3 && !last) {
                flush(i);
                return i;
            }
            if (n - i >= 3 && b[i + 1] == ']' && b[i + 2] == '>') fail(b, i, "«]]>» в тексте");
            ++i;
        } else {
            // Any other byte is decoded and checked as a character; 0 means a sequence cut by the
            // piece's end, read again with the next piece.
            const int length = textChar(b, i, n, last);
            if (length == 0) {
                flush(i);
                return i;
            }
            i += std::size_t(length);
        }
    }
    flush(i);
    return i;
}

bool XmlPushParser::lineEnd(const char* b, std::size_t i, std::size_t n, bool last) {
    // A line ends in "\r\n" or "\r" alone: either is given as "\n" (the one of "\r\n" with
    // the text after it).
    if (i + 1 >= n && !last) return false;
    // With "\r\n" nothing is handed here; the caller skips the '\r' and the '\n' begins its next
    // run.
    if (i + 1 >= n || b[i + 1] != '\n') text("\n");
    return true;
}

// Returns the sequence's length, or 0 when it is cut by the piece's end and more may come; in the
// last piece a cut sequence fails like an invalid one.
int XmlPushParser::textChar(const char* b, std::size_t i, std::size_t n, bool last) const {
    char32_t code;
    const int length = Utf8Char(bytes(b) + i, n - i, code);
    if (length < 0 || (length == 0 && last)) fail(b, i, "недопустимый символ или не UTF-8");
    return length;
}

// Reads inside a CDATA section, where '<' and '&' are ordinary; only "]]>" ends it, and inCData_
// stays set across pieces so that scan resumes here.
std::size_t XmlPushParser::cdata(const char* b, std::size_t i, std::size_t n, bool last) {
    const unsigned char* u = bytes(b);
    std::size_t run = i;
    const auto flush = [&](std::size_t to) {
        if (to > run) text(std::string_view(b + run, to - run));
    };
    while (i < n) {
        const unsigned char c = u[i];
        if (c == ']') {
            // Even in the last piece a ']' too near the end stops here; finish then finds the root
            // still open and reports the document cut off.
            if (n - i < 3) {
                flush(i);
                return i;
            }
            if (b[i + 1] == ']' && b[i + 2] == '>') {
                flush(i);
                inCData_ = false;
                return i + 3;
            }
            ++i;
        } else if (kPlainText[c] || c == '<' || c == '&') {
            ++i;
        } else if (c == '\r') {
            flush(i);
            if (!lineEnd(b, i, n, last)) return i;
            run = ++i;
        } else {
            const int length = textChar(b, i, n, last);
            if (length == 0) {
                flush(i);
                return i;
            }
            i += std::size_t(length);
        }
    }
    flush(i);
    return i;
}

// Decodes the reference whose '&' is at i into utf8 and returns the position after its ';', or i
// when the piece ends inside it.
std::size_t XmlPushParser::reference(const char* b, std::size_t i, std::size_t n, char (&utf8)[4], int& length) {
    std::size_t j = i + 1;
    if (j >= n) return i;
    char32_t code = 0;
    if (b[j] == '#') {
        ++j;
        // Only a lowercase x marks a hexadecimal reference.
        const bool hex = j < n && b[j] == 'x';
        if (hex) ++j;
        const std::size_t digits = j;
        for (;; ++j) {
            if (j >= n) return i;
            const char c = b[j];
            int d;
            if (c >= '0' && c <= '9') d = c - '0';
            else if (hex && c >= 'a' && c <= 'f') d = c - 'a' + 10;
            else if (hex && c >= 'A' && c <= 'F') d = c - 'A' + 10;
            else break;
            // Clamped at 0x110000, one past Unicode, so no count of digits can wrap; IsXmlChar
            // then refuses it. E.g. "&#x41;" gives 0x41, "A", and "&#99999999;" stays at 0x110000.
            code = std::min<char32_t>(code * (hex ? 16 : 10) + char32_t(d), 0x110000);
        }
        // No digits ("&#;" or "&#x;"), or a byte other than ';' after them.
        if (j == digits || b[j] != ';') fail(b, i, "неверная ссылка на символ");
        if (!IsXmlChar(code)) fail(b, i, "ссылка на недопустимый символ");
    } else {
        std::size_t colon;
        const std::size_t end = qname(b, j, n, colon);
        if (end == j) return i;
        if (end >= n) return i;
        const std::string_view name(b + j, end - j);
        if (b[end] != ';') fail(b, i, "неверная ссылка");
        // Only the five entities XML predefines; a DOCTYPE is refused, so no others can be
        // declared.
        if (name == "lt") code = '<';
        else if (name == "gt") code = '>';
        else if (name == "amp") code = '&';
        else if (name == "apos") code = '\'';
        else if (name == "quot") code = '"';
        else fail(b, i, "ссылка на необъявленную сущность «" + std::string(name) + "»");
        j = end;
    }
    length = EncodeUtf8(code, utf8);
    return j + 1;
}

// Reads a name with at most one prefix from i; returns its end and sets colon to the colon's
// position in b (npos for none), or returns i when the name reaches the piece's end and may go on
// in the next. Fails on a byte that cannot begin a name or on a broken prefix.
std::size_t XmlPushParser::qname(const char* b, std::size_t i, std::size_t n, std::size_t& colon) {
    const unsigned char* u = bytes(b);
    colon = npos;
    std::size_t j = i;
    if (j < n && kPlainNameStart[u[j]]) {
        // An ASCII name without a prefix ends at the first ASCII byte that is no name character.
        for (++j; j < n && kPlainNameChar[u[j]];) ++j;
        // Only an ASCII byte other than ':' ends the name for sure; a colon, a non-ASCII byte or
        // the piece's end sends it through the general loop from its start.
        if (j < n && u[j] < 0x80 && u[j] != ':') return j;
        j = i;
    }
    while (j < n) {
        const unsigned char c = u[j];
        std::size_t length = 1;
        char32_t code = c;
        if (c >= 0x80) {
            const int l = Utf8Char(u + j, n - j, code);
            if (l == 0) return i;
            if (l < 0) fail(b, j, "недопустимый символ или не UTF-8");
            length = std::size_t(l);
            if (!(j == i ? IsNameStartChar(code) : IsNameChar(code))) break;
        } else if (!kAsciiNameChar[c] || (j == i && !IsNameStartChar(code))) {
            break;
        }
        // The local part starts as a name does.
        if (colon != npos && j == colon + 1 && !IsNameStartChar(code)) fail(b, j, "неверное имя");
        if (c == ':') {
            // A qualified name: one prefix, neither part empty.
            if (colon != npos || j == i) fail(b, j, "неверное имя");
            colon = j;
        }
        j += length;
    }
    // A name that reaches the piece's end may continue in the next piece, so it is not ended
    // there.
    if (j >= n) return i;
    if (j == i) fail(b, i, "ожидается имя");
    // A prefix with an empty local part, e.g. "a:".
    if (colon == j - 1) fail(b, colon, "неверное имя");
    return j;
}

// Checks the content of a comment or an instruction, which is never handed on; tab, line feed and
// carriage return go through Utf8Char, which accepts them.
void XmlPushParser::checkChars(const char* b, std::size_t from, std::size_t to) {
    const unsigned char* u = bytes(b);
    char32_t code;
    for (std::size_t i = from; i < to;) {
        if (u[i] >= 0x20 && u[i] < 0x80) {
            ++i;
            continue;
        }
        const int length = Utf8Char(u + i, to - i, code);
        if (length <= 0) fail(b, i, "недопустимый символ или не UTF-8");
        i += std::size_t(length);
    }
}

// Chooses by the byte after '<'; returns i while that byte, or the rest of "<!--", "<![CDATA[" or
// "<!DOCTYPE", has not arrived yet.
std::size_t XmlPushParser::markup(const char* b, std::size_t i, std::size_t n) {
    if (i + 1 >= n) return i;
    const char c = b[i + 1];
    if (c == '/') return endTag(b, i, n);
    if (c == '?') return instruction(b, i, n);
    if (c == '!') {
        if (startsWith(b, i, n, "<!--")) return comment(b, i, n);
        if (startsWith(b, i, n, "<![CDATA[")) {
            // A CDATA section outside the root element is refused.
            if (where_ != Where::Root) fail(b, i);
            inCData_ = true;
            return i + 9;
        }
        if (startsWith(b, i, n, "<!DOCTYPE"))
            fail(b, i, "объявление типа документа (DOCTYPE) не читается: в частях книги его не бывает");
        if (couldBegin(b, i, n, "<!--") || couldBegin(b, i, n, "<![CDATA[") || couldBegin(b, i, n, "<!DOCTYPE")) return i;
        fail(b, i);
    }
    return startTag(b, i, n);
}

std::size_t XmlPushParser::comment(const char* b, std::size_t i, std::size_t n) {
    // Ends at the first "--", which must be "-->".
    for (std::size_t j = i + 4;;) {
        // Each call looks through the comment from its start again; feed's growing takes keep the
        // number of such looks small.
        const void* dash = std::memchr(b + j, '-', n - j);
        if (!dash) return i;
        j = std::size_t(static_cast<const char*>(dash) - b);
        // Both bytes after the '-' are needed to decide.
        if (j + 2 >= n) return i;
        if (b[j + 1] == '-') {
            if (b[j + 2] != '>') fail(b, j, "«--» в комментарии");
            checkChars(b, i + 4, j);
            // A comment before anything else ends Start, so an XML declaration after it is
            // refused.
            if (where_ == Where::Start) where_ = Where::Prolog;
            return j + 3;
        }
        ++j;
    }
}

// Reads "<?target content?>"; returns i until "?>" is in the piece, checking the content but
// handing nothing on.
std::size_t XmlPushParser::instruction(const char* b, std::size_t i, std::size_t n) {
    std::size_t colon;
    const std::size_t target = i + 2, targetEnd = qname(b, target, n, colon);
    if (targetEnd == target) return i;
    if (colon != npos) fail(b, target, "двоеточие в имени инструкции");
    std::size_t end = targetEnd;
    // qname never returns the piece's end, so this byte is in range; it is read before end moves
    // on to the '?'.
    const bool spaced = IsSpace(bytes(b)[end]);
    for (;;) {
        const void* q = std::memchr(b + end, '?', n - end);
        if (!q) return i;
        end = std::size_t(static_cast<const char*>(q) - b);
        if (end + 1 >= n) return i;
        if (b[end + 1] == '>') break;
        ++end;
    }
    // Content needs a blank after the target: e.g. "<?pi+x?>" fails here.
    if (end != targetEnd && !spaced) fail(b, targetEnd);
    const std::string_view name(b + target, targetEnd - target);
    // Only lowercase "xml" is the declaration, allowed before anything else; "XML", "Xml" and the
    // like are reserved and refused.
    if (name == "xml") {
        if (where_ != Where::Start) fail(b, i, "объявление XML не в начале документа");
        declaration(b, targetEnd, end);
    } else if (equalsIgnoringCase(name, "xml")) {
        fail(b, target, "имя инструкции «" + std::string(name) + "» зарезервировано");
    } else {
        checkChars(b, targetEnd, end);
    }
    if (where_ == Where::Start) where_ = Where::Prolog;
    return end + 2;
}

// The XML declaration: version 1.x, the encoding UTF-8 or none, standalone or not, in this order.
void XmlPushParser::declaration(const char* b, std::size_t from, std::size_t to) {
    std::size_t i = from;
    std::string_view encoding;
    // Reads one pseudo-attribute only if a blank and then its name come next; otherwise returns
    // false and leaves i, so the next in order is tried at the same place.
    const auto pseudoAttribute = [&](std::string_view name, std::string_view& value) {
        const std::size_t spaced = skipSpace(b, i, to);
        if (spaced == i || !startsWith(b, spaced, to, name)) return false;
        std::size_t j = skipSpace(b, spaced + name.size(), to);
        if (j >= to || b[j] != '=') fail(b, j);
        j = skipSpace(b, j + 1, to);
        if (j >= to || (b[j] != '"' && b[j] != '\'')) fail(b, j);
        const void* close = std::memchr(b + j + 1, b[j], to - j - 1);
        if (!close) fail(b, j);
        const std::size_t end = std::size_t(static_cast<const char*>(close) - b);
        value = std::string_view(b + j + 1, end - j - 1);
        i = end + 1;
        return true;
    };
    std::string_view version, standalone;
    if (!pseudoAttribute("version", version)) fail(b, i, "в объявлении XML нет версии");
    // E.g. "1.0" and "1.1" pass; "1.", "1.x" and "2.0" fail.
    if (version.size() < 3 || version.substr(0, 2) != "1." ||
        version.substr(2).find_first_not_of("0123456789") != npos)
        fail(b, from, "версия XML «" + std::string(version) + "» не читается");
    if (pseudoAttribute("encoding", encoding) && !equalsIgnoringCase(encoding, "UTF-8") &&
        !equalsIgnoringCase(encoding, "UTF8"))
        fail(b, from, "документ в кодировке «" + std::string(encoding) + "» (читаются части книги только в UTF-8)");
    if (pseudoAttribute("standalone", standalone) && standalone != "yes" && standalone != "no") fail(b, from);
    // Anything else left fails here, including the three in another order, e.g. standalone before
    // encoding.
    if (skipSpace(b, i, to) != to) fail(b, i);
}

std::size_t XmlPushParser::endTag(const char* b, std::size_t i, std::size_t n) {
    if (where_ == Where::Root) {
        // Nearly always the name it was opened with, right before the '>'.
        const OpenElement& e = open_.back();
        const std::size_t nameEnd = i + 2 + e.qnameSize;
        if (nameEnd < n && b[nameEnd] == '>' && std::memcmp(b + i + 2, qnames_.data() + e.qname, e.qnameSize) == 0)
            return elementEnded(nameEnd + 1);
    }
    // Otherwise the whole tag must be in the piece before it is judged.
    const void* gt = std::memchr(b + i + 2, '>', n - i - 2);
    if (!gt) return i;
    const std::size_t close = std::size_t(static_cast<const char*>(gt) - b);
    // An end tag before or after the root element.
    if (where_ != Where::Root) fail(b, i);
    const OpenElement& e = open_.back();
    const std::string_view open(qnames_.data() + e.qname, e.qnameSize);
    const std::size_t nameEnd = i + 2 + open.size();
    // The name that closes the element must be the name it was opened with.
    if (nameEnd > close || std::string_view(b + i + 2, open.size()) != open ||
        skipSpace(b, nameEnd, close) != close || (nameEnd < close && !IsSpace(bytes(b)[nameEnd])))
        fail(b, i, "закрывающий тег другого элемента");
    return elementEnded(close + 1);
}

// Hands on the element's end with its local name and namespace, then drops its name from qnames_
// and undoes the namespace declarations of its start tag; when the root closes, where_ becomes
// Epilog.
std::size_t XmlPushParser::elementEnded(std::size_t next) {
    const OpenElement& e = open_.back();
    endElement(std::string_view(qnames_.data() + e.local, e.qnameSize - (e.local - e.qname)), e.ns);
    // Truncated to where this name began, which is the end of its parent's.
    qnames_.resize(e.qname);
    unbindTo(e.bindings);
    open_.pop_back();
    if (open_.empty()) where_ = Where::Epilog;
    return next;
}

// Reads a start tag or an empty-element tag whole: any part cut by the piece's end returns i, and
// raw_ and decoded_ are cleared so the next try reads it afresh. Names and values handed to
// startElement point into b and into decoded_, which the next start tag clears, so a handler that
// keeps them must copy them.
std::size_t XmlPushParser::startTag(const char* b, std::size_t i, std::size_t n) {
    const unsigned char* u = bytes(b);
    // After the root element has closed, no element may start.
    if (where_ == Where::Epilog) fail(b, i, "второй корневой элемент");
    std::size_t colon;
    const std::size_t nameEnd = qname(b, i + 1, n, colon);
    if (nameEnd == i + 1) return i;
    raw_.clear();
    decoded_.clear();
    std::size_t j = nameEnd;
    for (;;) {
        const std::size_t spaced = skipSpace(b, j, n);
        if (spaced >= n) return i;
        if (b[spaced] == '>' || b[spaced] == '/') {
            j = spaced;
            break;
        }
        if (spaced == j) fail(b, j);  // an attribute needs a blank before it
        j = spaced;
        std::size_t attributeColon;
        const std::size_t attributeEnd = qname(b, j, n, attributeColon);
        if (attributeEnd == j) return i;
        std::size_t k = skipSpace(b, attributeEnd, n);
        if (k >= n) return i;
        if (b[k] != '=') fail(b, k);
        k = skipSpace(b, k + 1, n);
        if (k >= n) return i;
        const char quote = b[k];
        if (quote != '"' && quote != '\'') fail(b, k);
        // Values are short: the bytes taken as they are up to the closing quote are read in one
        // pass; the closing quote is looked for past them only when another byte comes first.
        const std::size_t valueFrom = k + 1;
        std::size_t v = valueFrom;
        while (v < n && u[v] != quote && kPlainValue[u[v]]) ++v;
        if (v >= n) return i;
        std::size_t valueTo = v;
        // A byte that is not plain came before the quote: the quote is found first, so the
        // decoding below works on a value known to be whole.
        if (u[v] != quote) {
            const void* close = std::memchr(b + v, quote, n - v);
            if (!close) return i;
            valueTo = std::size_t(static_cast<const char*>(close) - b);
        }
        // The colon is kept as its offset within the attribute's name, npos for none.
        RawAttribute a{std::string_view(b + j, attributeEnd - j),
                       attributeColon == npos ? npos : attributeColon - j,
                       std::string_view(b + valueFrom, valueTo - valueFrom), npos, {}};
        // E.g. the value a&amp;b is decoded to a&b, three bytes.
        if (v < valueTo) {
            // References to replace, blanks to make spaces, characters to check.
            a.decoded = decoded_.size();
            decoded_.append(b + valueFrom, v - valueFrom);
            while (v < valueTo) {
                const unsigned char c = u[v];
                if (kPlainValue[c]) {
                    decoded_ += char(c);
                    ++v;
                } else if (c == '<') {
                    fail(b, v, "«<» в значении атрибута");
                } else if (c == '&') {
                    char utf8[4];
                    int length = 0;
                    const std::size_t end = reference(b, v, valueTo, utf8, length);
                    if (end == v) fail(b, v, "неверная ссылка");
                    decoded_.append(utf8, std::size_t(length));
                    v = end;
                } else if (c == '\r' || c == '\n' || c == '\t') {
                    decoded_ += ' ';
                    // "\r\n" is one line end and becomes one space, as a lone '\r', '\n' or tab
                    // each does: "x\r\ny" gives "x y".
                    v += c == '\r' && v + 1 < valueTo && b[v + 1] == '\n' ? 2 : 1;
                } else {
                    char32_t code;
                    const int length = Utf8Char(u + v, valueTo - v, code);
                    if (length <= 0) fail(b, v, "недопустимый символ или не UTF-8");
                    decoded_.append(b + v, std::size_t(length));
                    v += std::size_t(length);
                }
            }
            // Only the decoded length is final; decoded_ may be reallocated by later attributes'
            // appends, so the pointer into decoded_ is set by plainAttributes or
            // namespacedAttributes.
            a.value = std::string_view(b + valueFrom, decoded_.size() - a.decoded);  // placed once all are read
        }
        raw_.push_back(a);
        // Past the closing quote; the next round then requires a blank, '>' or '/'.
        j = valueTo + 1;
    }
    const bool empty = b[j] == '/';
    if (empty) {
        if (j + 1 >= n) return i;
        if (b[j + 1] != '>') fail(b, j + 1);
        ++j;
    }
    elementStarted(b, i + 1, nameEnd, colon, empty);
    return j + 1;
}

// Keeps each namespace URI once and returns the kept copy, so equal URIs come back as one view and
// namespacedAttributes can compare them by their data pointer.
std::string_view XmlPushParser::intern(std::string_view uri) {
    auto it = uris_.find(uri);
    if (it == uris_.end()) it = uris_.emplace(uri).first;
    return *it;
}

// Binds prefix (empty for the default namespace) to uri and records what it replaced in bindings_.
// E.g. outer xmlns:x="A" and inner xmlns:x="B": the inner records {x, A, had a previous}, and
// ending the inner element maps x to A again.
void XmlPushParser::bind(std::string_view prefix, std::string_view uri) {
    if (prefix.empty()) {
        bindings_.push_back({std::string(), defaultNamespace_, true});
        defaultNamespace_ = uri;
        return;
    }
    const auto [it, added] = prefixes_.try_emplace(std::string(prefix), uri);
    bindings_.push_back({std::string(prefix), added ? std::string_view() : it->second, !added});
    it->second = uri;
}

// Undoes bindings newest first down to count entries: a replaced prefix gets its old URI back, a
// new one is erased, and the default namespace gets its previous value.
void XmlPushParser::unbindTo(std::size_t count) {
    while (bindings_.size() > count) {
        Binding& undone = bindings_.back();
        if (undone.prefix.empty()) {
            defaultNamespace_ = undone.previous;
        } else if (undone.hadPrevious) {
            prefixes_.find(undone.prefix)->second = undone.previous;
        } else {
            prefixes_.erase(undone.prefix);
        }
        bindings_.pop_back();
    }
}

// The prefix xml needs no declaration; an empty prefix gives the default namespace, which xmlns=""
// sets to an empty view.
std::string_view XmlPushParser::resolve(const char* b, std::string_view prefix, std::size_t at) {
    if (prefix == "xml") return xmlNamespace_;
    if (prefix.empty()) return defaultNamespace_;
    if (const auto it = prefixes_.find(prefix); it != prefixes_.end()) return it->second;
    fail(b, at, "префикс «" + std::string(prefix) + "» не объявлен");
}

void XmlPushParser::repeated(const char* b, const RawAttribute& a) const {
    fail(b, std::size_t(a.qname.data() - b), "атрибут «" + std::string(a.qname) + "» повторён");
}

// Handles tags with at most kFewAttributes attributes, none prefixed and none a declaration;
// returns false for any other tag, which namespacedAttributes takes.
bool XmlPushParser::plainAttributes(const char* b) {
    // Over kFewAttributes the pairwise check would grow with the square of their number, so such
    // tags take the namespaced path with its sets.
    if (raw_.size() > kFewAttributes) return false;
    for (const RawAttribute& a : raw_)
        if (a.colon != npos || a.qname == "xmlns") return false;
    // No prefix and no declaration: nothing to bind or resolve, and unique by the name alone.
    attributes_.clear();
    for (std::size_t x = 0; x < raw_.size(); ++x) {
        for (std::size_t y = x + 1; y < raw_.size(); ++y)
            if (raw_[x].qname == raw_[y].qname)
                repeated(b, raw_[y]);
        RawAttribute& a = raw_[x];
        // A decoded value now points into decoded_, which no later append can move.
        if (a.decoded != npos) a.value = std::string_view(decoded_.data() + a.decoded, a.value.size());
        attributes_.emplace_back(a.qname, a.value);
    }
    return true;
}

// Declarations are bound before any prefix is resolved, so a prefix declared on an element serves
// its own name and attributes in whatever order they are written.
void XmlPushParser::namespacedAttributes(const char* b) {
    for (RawAttribute& a : raw_) {
        if (a.decoded != npos) a.value = std::string_view(decoded_.data() + a.decoded, a.value.size());
        const std::string_view at(a.qname);
        const std::size_t place = std::size_t(at.data() - b);
        if (at == "xmlns") {
            if (a.value == kXmlNamespace || a.value == kXmlnsNamespace) fail(b, place, "неверное пространство имён");
            // xmlns="" undeclares the default namespace, leaving an empty view.
            bind({}, a.value.empty() ? std::string_view() : intern(a.value));
        } else if (a.colon != npos && at.substr(0, a.colon) == "xmlns") {
            const std::string_view prefix = at.substr(a.colon + 1);
            const bool xml = prefix == "xml";
            // An empty URI, a declaration of xmlns itself, xml bound elsewhere or another prefix
            // bound to the XML namespace, or anything bound to the xmlns namespace fails.
            if (a.value.empty() || prefix == "xmlns" || xml != (a.value == kXmlNamespace) || a.value == kXmlnsNamespace)
                fail(b, place, "неверное объявление пространства имён «" + std::string(prefix) + "»");
            // xml is always resolved by resolve itself, so its correct declaration binds nothing.
            if (!xml) bind(prefix, intern(a.value));
        }
    }
    // Each prefixed attribute in its namespace; unique by the name as written, and by local name
    // and namespace.
    const auto isDeclaration = [](const RawAttribute& a) {
        return a.colon == npos ? a.qname == "xmlns" : a.qname.substr(0, a.colon) == "xmlns";
    };
    for (RawAttribute& a : raw_)
        if (a.colon != npos && !isDeclaration(a))
            a.ns = resolve(b, a.qname.substr(0, a.colon), std::size_t(a.qname.data() - b));
    const auto localOf = [](const RawAttribute& a) { return a.colon == npos ? a.qname : a.qname.substr(a.colon + 1); };
    // E.g. x:a and y:a with x and y bound to one URI are the same attribute; interned URIs make
    // the pointer comparison enough.
    const auto same = [&](const RawAttribute& x, const RawAttribute& y) {
        return x.qname == y.qname || (x.colon != npos && y.colon != npos && !isDeclaration(x) && !isDeclaration(y) &&
                                      x.ns.data() == y.ns.data() && localOf(x) == localOf(y));
    };
    if (raw_.size() <= kFewAttributes) {
        for (std::size_t x = 0; x < raw_.size(); ++x)
            for (std::size_t y = x + 1; y < raw_.size(); ++y)
                if (same(raw_[x], raw_[y]))
                    repeated(b, raw_[y]);
    } else {
        std::unordered_set<std::string_view> written;
        // Keyed by local name, a zero byte and the URI; no XML character is zero, so two different
        // pairs never give one key.
        std::unordered_set<std::string> expanded;
        for (const RawAttribute& a : raw_) {
            const bool inNamespace = a.colon != npos && !isDeclaration(a);
            if (!written.insert(a.qname).second ||
                (inNamespace && !expanded.insert(std::string(localOf(a)) + '\0' + std::string(a.ns)).second))
                repeated(b, a);
        }
    }
    // Declarations are not handed on; other attributes go by local name alone, without their
    // namespace.
    attributes_.clear();
    for (const RawAttribute& a : raw_)
        if (!isDeclaration(a)) attributes_.emplace_back(localOf(a), a.value);
}

// Hands an element's start to startElement and, unless the tag is empty, records it on open_ and
// qnames_ until its end tag.
void XmlPushParser::elementStarted(const char* b, std::size_t nameFrom, std::size_t nameTo, std::size_t colon,
                                   bool empty) {
    // Bindings made by this tag's declarations lie above this count, so unbindTo can undo exactly
    // them when the element ends.
    const std::size_t bindingsBefore = bindings_.size();
    if (!plainAttributes(b)) namespacedAttributes(b);
    const std::string_view qname(b + nameFrom, nameTo - nameFrom);
    const std::string_view prefix = colon == npos ? std::string_view() : qname.substr(0, colon - nameFrom);
    const std::string_view local = colon == npos ? qname : qname.substr(colon - nameFrom + 1);
    // Resolved after the attributes, so a prefix the tag itself declares applies to its name.
    const std::string_view ns = prefix.empty() ? defaultNamespace() : resolve(b, prefix, nameFrom);
    // E.g. with 256 elements open, the start of a 257th fails.
    if (open_.size() == kMostDepth) fail(b, nameFrom - 1, "элементы вложены глубже " + std::to_string(kMostDepth));
    where_ = Where::Root;
    startElement(local, ns, attributes_);
    // An empty-element tag ends at once: its end is handed on and its bindings undone, and an
    // empty root leads straight to Epilog.
    if (empty) {
        endElement(local, ns);
        unbindTo(bindingsBefore);
        if (open_.empty()) where_ = Where::Epilog;
        return;
    }
    const std::size_t at = qnames_.size();
    qnames_.append(qname);
    // OpenElement keeps offsets into qnames_, not views, since appending may move its bytes; local
    // marks where the name after the prefix begins.
    open_.push_back({at, qname.size(), at + (local.data() - qname.data()), bindingsBefore, ns});
}

}  // namespace velm::excel
