/*
 * Reads a workbook's shared-strings table and its first sheet straight from the zip archive, then
 * reduces every data row to one checksum. findEntries walks the central directory to locate the
 * two parts. parseEntry inflates each part in chunks and feeds the output to a libxml2 push
 * parser. The strings must be parsed first, because the sheet's SAX callbacks look up
 * shared-string indexes in the Strings table. Sheet gathers each row's cells into PlotValues and
 * adds RowChecksum to the total when the row closes.
 */
#include "PlainPlotsRead.h"
#include <libxml/parser.h>
#include <zlib.h>
#include <algorithm>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <vector>

namespace plainread {

namespace {

std::uint64_t mix(std::uint64_t h, std::uint64_t x) {
    // Folds x into h with a golden-ratio constant and two shifts of h, so equal words at different
    // positions give different results.
    h ^= x + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
    return h;
}

std::uint64_t mixBytes(std::uint64_t h, std::string_view s) {
    std::size_t at = 0;
    // Hashes whole 8-byte words first; an 11-byte string gives one word here and a 3-byte tail.
    for (; at + 8 <= s.size(); at += 8) {
        std::uint64_t w = 0;
        std::memcpy(&w, s.data() + at, 8);
        h = mix(h, w);
    }
    // The tail word starts as the length, and the 0 to 7 leftover bytes are copied over its low
    // bytes. The length is also mixed into the top byte, so "a" and "a\0" differ.
    std::uint64_t tail = s.size();
    std::memcpy(&tail, s.data() + at, s.size() - at);
    return mix(h, tail ^ (std::uint64_t(s.size()) << 56));
}

std::uint64_t bitsOf(double d) {
    std::uint64_t b = 0;
    std::memcpy(&b, &d, sizeof b);
    return b;
}

// Little-endian readers, as zip headers store their fields.
std::uint32_t u16(const unsigned char* p) { return std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8; }
std::uint32_t u32(const unsigned char* p) { return u16(p) | u16(p + 2) << 16; }

// One part of the archive: where its compressed bytes lie and how it is stored.
struct Entry {
    // Offset of the local header, the compressed size and the uncompressed size, all taken from
    // the central directory.
    std::uint64_t headerAt = 0, stored = 0, inflated = 0;
    // Method 0 means the bytes are stored as they are; any other value is inflated as raw deflate.
    int method = 0;
    bool found = false;
};

// The central directory's entries for the two parts (no zip64: the bench's workbooks are small).
bool findEntries(std::FILE* f, Entry& strings, Entry& sheet) {
    if (std::fseek(f, 0, SEEK_END) != 0) return false;
    const long size = std::ftell(f);
    // The end record is 22 bytes and may be followed by a comment of up to 65535 bytes, so that
    // many trailing bytes are enough to find it.
    const long tailSize = std::min<long>(size, 65557);
    std::vector<unsigned char> tail(static_cast<std::size_t>(tailSize));
    std::fseek(f, size - tailSize, SEEK_SET);
    if (std::fread(tail.data(), 1, tail.size(), f) != tail.size()) return false;
    // Scans backward from the last place a whole 22-byte record fits; the first signature found is
    // taken.
    long end = tailSize - 22;
    while (end >= 0 && u32(&tail[std::size_t(end)]) != 0x06054b50) --end;
    if (end < 0) return false;
    const unsigned char* eocd = &tail[std::size_t(end)];
    // End-record fields: the entry count at offset 10, the directory size at 12 and the directory
    // offset at 16.
    const std::uint32_t entries = u16(eocd + 10), directorySize = u32(eocd + 12), directoryAt = u32(eocd + 16);
    std::vector<unsigned char> dir(directorySize);
    std::fseek(f, long(directoryAt), SEEK_SET);
    if (std::fread(dir.data(), 1, dir.size(), f) != dir.size()) return false;
    std::size_t at = 0;
    // Each directory record is 46 fixed bytes, followed by the name, the extra field and the
    // comment, whose lengths sit at offsets 28, 30 and 32.
    for (std::uint32_t i = 0; i < entries && at + 46 <= dir.size(); ++i) {
        const unsigned char* e = &dir[at];
        if (u32(e) != 0x02014b50) return false;
        const std::uint32_t nameLength = u16(e + 28);
        const std::string_view name(reinterpret_cast<const char*>(e + 46), nameLength);
        // Only these two names are kept; if a name appears twice, the later record wins.
        Entry* which = name == "xl/sharedStrings.xml" ? &strings : name == "xl/worksheets/sheet1.xml" ? &sheet : nullptr;
        if (which) *which = {u32(e + 42), u32(e + 20), u32(e + 24), int(u16(e + 10)), true};
        at += 46 + nameLength + u16(e + 30) + u16(e + 32);
    }
    // A missing shared-strings part is allowed, but a missing sheet fails the read.
    return sheet.found;
}

// Inflates the entry piece by piece into the push parser.
bool parseEntry(std::FILE* f, const Entry& entry, xmlSAXHandler* sax, void* user) {
    unsigned char local[30];
    std::fseek(f, long(entry.headerAt), SEEK_SET);
    if (std::fread(local, 1, 30, f) != 30 || u32(local) != 0x04034b50) return false;
    // The local header has its own name and extra lengths, which can differ from the central ones,
    // so the data start is computed from them.
    std::fseek(f, long(entry.headerAt + 30 + u16(local + 26) + u16(local + 28)), SEEK_SET);
    xmlParserCtxtPtr ctx = xmlCreatePushParserCtxt(sax, user, nullptr, 0, nullptr);
    xmlCtxtUseOptions(ctx, XML_PARSE_NONET);
    constexpr std::size_t kChunk = 1 << 18;
    std::vector<unsigned char> in(kChunk), out(kChunk);
    z_stream z{};
    // Negative window bits select raw deflate, because zip data has no zlib header.
    inflateInit2(&z, -MAX_WBITS);
    std::uint64_t left = entry.stored;
    bool ok = true;
    int rc = Z_OK;
    while (ok && left > 0 && rc != Z_STREAM_END) {
        const std::size_t n = std::fread(in.data(), 1, std::min<std::uint64_t>(kChunk, left), f);
        if (n == 0) break;
        left -= n;
        if (entry.method == 0) {
            ok = xmlParseChunk(ctx, reinterpret_cast<const char*>(in.data()), int(n), 0) == 0;
            continue;
        }
        z.next_in = in.data();
        z.avail_in = unsigned(n);
        // Drains the chunk just read; one 256 KiB input can inflate to several outputs of the same
        // size.
        do {
            z.next_out = out.data();
            z.avail_out = unsigned(kChunk);
            rc = inflate(&z, Z_NO_FLUSH);
            if (rc != Z_OK && rc != Z_STREAM_END) {
                ok = false;
                break;
            }
            const std::size_t made = kChunk - z.avail_out;
            if (made && xmlParseChunk(ctx, reinterpret_cast<const char*>(out.data()), int(made), 0) != 0) ok = false;
        } while (ok && z.avail_in > 0 && rc != Z_STREAM_END);
    }
    inflateEnd(&z);
    // Sends the terminating chunk and requires the document to be well formed, not just free of
    // callback errors.
    ok = ok && xmlParseChunk(ctx, nullptr, 0, 1) == 0 && ctx->wellFormed;
    xmlFreeParserCtxt(ctx);
    return ok;
}

// Element names arrive as local names, so prefixed elements match by their local part.
bool is(const xmlChar* name, const char* what) { return std::strcmp(reinterpret_cast<const char*>(name), what) == 0; }

// The table of shared strings, end to end: the text of each <si>, its runs joined, phonetic
// readings left out.
struct Strings {
    std::string bytes;
    // Cumulative end offsets into bytes, one per closed si. With bytes "abcde" and ends {2,5},
    // at(1) gives "cde".
    std::vector<std::uint32_t> ends;
    bool inText = false, inPhonetic = false;

    std::string_view at(std::size_t i) const {
        if (i >= ends.size()) return {};
        const std::uint32_t begin = i ? ends[i - 1] : 0;
        return std::string_view(bytes).substr(begin, ends[i] - begin);
    }
    static Strings& of(void* p) { return *static_cast<Strings*>(p); }
    static void start(void* p, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**, int, int,
                      const xmlChar**) {
        Strings& s = of(p);
        // A t inside rPh is skipped; the text of every other t within one si is appended, so
        // rich-text runs come out joined.
        if (is(name, "t")) s.inText = !s.inPhonetic;
        else if (is(name, "rPh")) s.inPhonetic = true;
    }
    static void end(void* p, const xmlChar* name, const xmlChar*, const xmlChar*) {
        Strings& s = of(p);
        if (is(name, "t")) s.inText = false;
        else if (is(name, "rPh")) s.inPhonetic = false;
        else if (is(name, "si")) s.ends.push_back(std::uint32_t(s.bytes.size()));
    }
    static void chars(void* p, const xmlChar* c, int n) {
        Strings& s = of(p);
        if (s.inText) s.bytes.append(reinterpret_cast<const char*>(c), std::size_t(n));
    }
};

// The sheet: each cell's value by its column, each row's values made and summed at its end.
struct Sheet {
    const Strings* strings = nullptr;
    PlainRead result;
    int row = 0, column = -1;
    bool shared = false, inValue = false;
    std::string value;
    PlotValues v;
    char normal[32] = {}, district[13] = {};

    static Sheet& of(void* p) { return *static_cast<Sheet*>(p); }
    static void start(void* p, const xmlChar* name, const xmlChar*, const xmlChar*, int, const xmlChar**, int count, int,
                      const xmlChar** attributes) {
        Sheet& s = of(p);
        if (is(name, "c")) {
            s.shared = false;
            int column = -1;
            for (int i = 0; i < count; ++i) {
                // SAX2 passes five pointers per attribute: the local name, prefix, URI, and the
                // start and end of the value, which is not null-terminated.
                const xmlChar** a = attributes + 5 * i;
                if (is(a[0], "r")) {
                    column = 0;
                    // Reads the reference's letters in base 26: "C5" gives 3, and "AA7" gives 27,
                    // then 26 after the decrement below.
                    for (const xmlChar* c = a[3]; c < a[4] && *c >= 'A' && *c <= 'Z'; ++c) column = column * 26 + (*c - 'A' + 1);
                    --column;
                } else if (is(a[0], "t")) {
                    s.shared = a[4] - a[3] == 1 && a[3][0] == 's';
                }
            }
            // A cell without a reference takes the column after the previous one; the first cell
            // of a row becomes column 0.
            s.column = column >= 0 ? column : s.column + 1;
            s.value.clear();
        } else if (is(name, "v")) {
            s.inValue = true;
        } else if (is(name, "row")) {
            // Rows are counted by their tags, not by their r attribute, and row 1 is taken as the
            // header.
            ++s.row;
            s.column = -1;
            s.v = {};
        }
    }
    static void end(void* p, const xmlChar* name, const xmlChar*, const xmlChar*) {
        Sheet& s = of(p);
        if (is(name, "v")) s.inValue = false;
        else if (is(name, "c")) s.cell();
        else if (is(name, "row") && s.row > 1) {
            s.result.checksum += RowChecksum(s.v);
            ++s.result.rows;
        }
    }
    static void chars(void* p, const xmlChar* c, int n) {
        Sheet& s = of(p);
        if (s.inValue) s.value.append(reinterpret_cast<const char*>(c), std::size_t(n));
    }

    std::string_view text() const {
        if (!shared) return value;
        std::size_t index = 0;
        // An unparsable index leaves 0, so the first shared string is used.
        std::from_chars(value.data(), value.data() + value.size(), index);
        return strings->at(index);
    }
    double number() const {
        double d = 0;
        std::from_chars(value.data(), value.data() + value.size(), d);
        return d;
    }
    void cell() {
        switch (column) {
        case 0: v.number = text(); v.normal = normalOf(v.number); break;
        case 1: v.area = number(); break;
        case 2: v.calcNo = int(number()); break;
        case 3: v.name = text(); break;
        case 4: v.address = text(); break;
        case 5: {
            const std::string_view code = text();
            // The 13 bytes start as zeros and take the code's first eight characters:
            // "6100100100000" stays as it is, while "61001" gives "6100100000000".
            std::memcpy(district, "0000000000000", 13);
            std::memcpy(district, code.data(), std::min<std::size_t>(code.size(), 8));
            v.district = std::string_view(district, 13);
            break;
        }
        case 6: v.innerArea = number(); break;
        case 7: v.use = text(); break;
        default: break;
        }
    }
    // "61:1:0:2" as "61:01:0000000:0002".
    std::string_view normalOf(std::string_view number) {
        static constexpr int kWidths[] = {2, 2, 7, 4};
        std::size_t at = 0, out = 0;
        for (int part = 0; part < 4; ++part) {
            const std::size_t colon = std::min(number.find(':', at), number.size());
            const std::size_t digits = colon - at;
            if (part) normal[out++] = ':';
            for (std::size_t k = digits; k < std::size_t(kWidths[part]) && out < sizeof normal; ++k) normal[out++] = '0';
            for (std::size_t k = 0; k < digits && out < sizeof normal; ++k) normal[out++] = number[at + k];
            at = colon + 1;
            if (colon >= number.size()) break;
        }
        return std::string_view(normal, out);
    }
};

}  // namespace

std::uint64_t RowChecksum(const PlotValues& v) {
    std::uint64_t h = 0;
    // Each string is mixed with its length, so shifting text from one field to the next changes
    // the hash.
    for (const std::string_view s : {v.number, v.normal, v.name, v.address, v.district, v.use}) h = mixBytes(h, s);
    h = mix(mix(mix(h, bitsOf(v.area)), bitsOf(v.innerArea)), std::uint64_t(v.calcNo));
    // A final xor-shift and multiply spread every input bit, so rows added to one sum rarely
    // cancel out.
    h ^= h >> 33;
    h *= 0xff51afd7ed558ccdULL;
    return h ^ (h >> 33);
}

PlainRead ReadPlots(const std::string& path) {
    PlainRead none;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return none;
    Entry stringsEntry, sheetEntry;
    Strings strings;
    Sheet sheet;
    // Sheet cells resolve shared indexes through this pointer while the sheet is parsed, so
    // strings must outlive that parse.
    sheet.strings = &strings;
    bool ok = findEntries(f, stringsEntry, sheetEntry);
    xmlSAXHandler sax{};
    sax.initialized = XML_SAX2_MAGIC;
    if (ok && stringsEntry.found) {
        // The texts are shorter than the part that holds them: room for them all at once.
        strings.bytes.reserve(stringsEntry.inflated);
        // One handler is reused for both parts; only its callbacks are swapped between the two
        // passes.
        sax.startElementNs = &Strings::start;
        sax.endElementNs = &Strings::end;
        sax.characters = &Strings::chars;
        ok = parseEntry(f, stringsEntry, &sax, &strings);
    }
    // If there is no strings part, the sheet is still read, and shared cells come out empty.
    if (ok) {
        sax.startElementNs = &Sheet::start;
        sax.endElementNs = &Sheet::end;
        sax.characters = &Sheet::chars;
        ok = parseEntry(f, sheetEntry, &sax, &sheet);
    }
    std::fclose(f);
    sheet.result.ok = ok;
    // On failure, rows and checksum are zero, so partial counts are never reported.
    return ok ? sheet.result : none;
}

}  // namespace plainread
