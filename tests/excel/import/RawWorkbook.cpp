/*
 * Builds zip archives in memory for the import tests and writes them to disk. WriteWorkbookParts
 * starts from a minimal workbook: content types, relationships, a workbook with one sheet, a
 * shared-string table of 40,000 entries and an empty sheet. It then applies the caller's
 * replacements, stores the small parts as they are and deflates the streamed parts as their
 * writers produce them. Zip lays out each local header and its data, then the central directory
 * and the end record. The rows from PlotRowsXml depend on the shared-string table using the row
 * number as the string index.
 */
#include "RawWorkbook.h"
#include <QFile>
#include <algorithm>
#include <array>
#include <stdexcept>
#include <string>
#include <vector>
#include <zlib.h>

namespace importtest {

namespace {

// Table-driven reflected CRC-32, the checksum zip headers carry; it agrees with zlib's crc32 used
// for deflated parts. The table is built once, on the first call.
quint32 Crc32(const QByteArray& data) {
    static const auto table = [] {
        std::array<quint32, 256> t{};
        for (quint32 i = 0; i < 256; ++i) {
            quint32 c = i;
            for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    quint32 c = 0xFFFFFFFFu;
    for (char ch : data) c = table[(c ^ static_cast<quint8>(ch)) & 0xFF] ^ (c >> 8);
    return c ^ 0xFFFFFFFFu;
}

// Zip fields are little-endian; bits above the low 16 are dropped.
void put16(QByteArray& out, quint32 v) {
    out.append(static_cast<char>(v & 0xFF));
    out.append(static_cast<char>((v >> 8) & 0xFF));
}
// Low half first, so 0x04034b50 is written as bytes 50 4b 03 04.
void put32(QByteArray& out, quint32 v) {
    put16(out, v & 0xFFFF);
    put16(out, v >> 16);
}

// An entry of the archive as it lies in the file.
struct ZipEntry {
    QByteArray name;
    QByteArray data;  // stored, or deflated
    quint32 crc = 0;
    // Goes into the uncompressed-size fields, while data.size() is the compressed size; crc is
    // taken over the inflated bytes.
    quint64 inflated = 0;
    int method = 0;  // 0 stored, 8 deflated
};

ZipEntry storedEntry(const QByteArray& name, const QByteArray& data) {
    return {name, data, Crc32(data), quint64(data.size()), 0};
}

// A part deflated as `write` hands on its pieces, never held inflated.
ZipEntry deflatedEntry(const QByteArray& name, const PartPieces& write) {
    ZipEntry e{name, {}, 0, 0, 8};
    z_stream z{};
    // Level 1 with windowBits -15 gives raw deflate, without a zlib header or trailer, as zip
    // method 8 requires.
    if (deflateInit2(&z, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::runtime_error("deflate");
    uLong crc = crc32(0, nullptr, 0);
    // One 64 KiB output buffer on the stack, reused each round; whatever deflate filled is
    // appended to the entry.
    char out[1 << 16];
    const auto pump = [&](std::string_view piece, int flush) {
        z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(piece.data()));
        z.avail_in = uInt(piece.size());
        for (;;) {
            z.next_out = reinterpret_cast<Bytef*>(out);
            z.avail_out = sizeof out;
            const int rc = deflate(&z, flush);
            e.data.append(out, qsizetype(sizeof out - z.avail_out));
            // With Z_NO_FLUSH a round that leaves space in out has taken all the input, so the
            // loop stops. Z_FINISH may need several rounds and stops only at Z_STREAM_END.
            if (flush == Z_FINISH ? rc == Z_STREAM_END : z.avail_out != 0) break;
        }
    };
    write([&](std::string_view piece) {
        // Pieces are cut into 1 MiB slices so the uInt casts cannot wrap on huge pieces. The CRC
        // and size count exactly the bytes deflated.
        for (std::size_t at = 0; at < piece.size(); at += 1 << 20) {
            const std::string_view part = piece.substr(at, 1 << 20);
            crc = crc32(crc, reinterpret_cast<const Bytef*>(part.data()), uInt(part.size()));
            e.inflated += part.size();
            pump(part, Z_NO_FLUSH);
        }
    });
    // Empty input with Z_FINISH flushes what is pending and closes the stream; this must come
    // after every piece has been handed over.
    pump({}, Z_FINISH);
    deflateEnd(&z);
    e.crc = quint32(crc);
    return e;
}

// A zip archive of the entries.
QByteArray Zip(const std::vector<ZipEntry>& entries) {
    QByteArray out, directory;
    for (const ZipEntry& e : entries) {
        // Sizes and offsets go into 32-bit fields without zip64 records, so each must stay under 4
        // GiB.
        const auto offset = static_cast<quint32>(out.size());
        // One lambda writes both headers. The central form adds version-made-by first, and
        // comment, disk, attributes and the local header's offset before the name.
        const auto header = [&](QByteArray& to, bool central) {
            put32(to, central ? 0x02014b50u : 0x04034b50u);
            if (central) put16(to, 20);
            put16(to, 20);  // version needed
            put16(to, 0);   // flags
            put16(to, quint32(e.method));
            put16(to, 0);   // time
            put16(to, 0x21);  // date: 1980-01-01
            put32(to, e.crc);
            put32(to, static_cast<quint32>(e.data.size()));
            put32(to, static_cast<quint32>(e.inflated));
            put16(to, static_cast<quint32>(e.name.size()));
            put16(to, 0);  // extra
            if (central) {
                put16(to, 0);  // comment
                put16(to, 0);  // disk
                put16(to, 0);  // internal attributes
                put32(to, 0);  // external attributes
                put32(to, offset);
            }
            to.append(e.name);
        };
        header(out, false);
        out.append(e.data);
        header(directory, true);
    }
    // The directory follows all local entries. The end record holds two zero disk numbers, the
    // entry count twice, the directory size and offset, and an empty comment.
    const auto directoryOffset = static_cast<quint32>(out.size());
    out.append(directory);
    put32(out, 0x06054b50u);
    put16(out, 0);
    put16(out, 0);
    put16(out, static_cast<quint32>(entries.size()));
    put16(out, static_cast<quint32>(entries.size()));
    put32(out, static_cast<quint32>(directory.size()));
    put32(out, directoryOffset);
    put16(out, 0);
    return out;
}

constexpr const char* kMainNamespace = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";

// Shared strings: 0 and 1 the header's titles, n from 2 on the cadastral number of row n.
constexpr int kSharedRows = 40000;

QByteArray SharedText(const QString& cell, int index) {
    return "<c r=\"" + cell.toUtf8() + "\" t=\"s\"><v>" + QByteArray::number(index) + "</v></c>";
}

QByteArray SharedStringsXml(const QByteArray& main) {
    QByteArray out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst xmlns=\"" + main + "\">";
    out += "<si><t>" + QStringLiteral("Кадастровый номер").toUtf8() + "</t></si><si><t>" +
           QStringLiteral("Площадь").toUtf8() + "</t></si>";
    // Index n holds "61:44:1:n" for n ≥ 2, so a row's index equals its row number; indexes 0 and 1
    // are the header titles.
    for (int r = 2; r <= kSharedRows; ++r) out += "<si><t>61:44:1:" + QByteArray::number(r) + "</t></si>";
    return out + "</sst>";
}

}  // namespace

void PutRepeated(const std::function<void(std::string_view)>& put, std::string_view piece, std::size_t count) {
    std::string block;
    // Copies per block of about 1 MiB, at least one. For a 100-byte piece this is 10485, so a
    // block is 1,048,500 bytes; a count of 25000 becomes puts of 10485, 10485 and 4030 copies.
    const std::size_t perBlock = std::max<std::size_t>(1, (1u << 20) / piece.size());
    for (std::size_t i = 0; i < perBlock; ++i) block += piece;
    // The last put is cut with substr to the copies still owed, so the same block serves every
    // call.
    for (std::size_t done = 0; done < count; done += perBlock)
        put(std::string_view(block).substr(0, std::min(perBlock, count - done) * piece.size()));
}

QByteArray PlotRowsXml(int from, int to) {
    QByteArray out;
    for (int r = from; r <= to; ++r) {
        const QByteArray n = QByteArray::number(r);
        // A row above kSharedRows would point column A at a shared string that does not exist, so
        // it throws instead.
        if (r > kSharedRows) throw std::runtime_error("row beyond the shared strings");
        out += "<row r=\"" + n + "\">" + SharedText(QStringLiteral("A%1").arg(r), r) +
               "<c r=\"B" + n + "\"><v>" + n + "</v></c></row>";
    }
    return out;
}

QByteArray SheetXml(const QByteArray& sheetData, const QByteArray& tail) {
    // Row 1 always uses shared strings 0 and 1. The caller's rows follow it, and then tail, which
    // alone closes the XML or leaves it cut off.
    const QByteArray header =
        "<row r=\"1\">" + SharedText(QStringLiteral("A1"), 0) + SharedText(QStringLiteral("B1"), 1) + "</row>";
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet xmlns=\"" + QByteArray(kMainNamespace) + "\"><sheetData>" + header +
           sheetData + tail;
}

void WriteRawXlsx(const QString& path, const QByteArray& sheetData, const QByteArray& tail) {
    // Only the sheet is replaced; every other part keeps its default.
    WriteWorkbookParts(path, {{"xl/worksheets/sheet1.xml", SheetXml(sheetData, tail)}});
}

void WriteWorkbookParts(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& replaced,
                        const std::vector<std::pair<QByteArray, PartPieces>>& deflated) {
    const QByteArray main = kMainNamespace;
    const QByteArray rels = "http://schemas.openxmlformats.org/package/2006/relationships";
    const QByteArray docRels = "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
    const QByteArray types =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
        "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
        "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
        "<Override PartName=\"/xl/workbook.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
        "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/>"
        "<Override PartName=\"/xl/sharedStrings.xml\" "
        "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml\"/>"
        "</Types>";
    const QByteArray rootRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + rels +
                                "\"><Relationship Id=\"rId1\" Type=\"" + docRels +
                                "/officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>";
    const QByteArray workbook = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook xmlns=\"" + main +
                                "\" xmlns:r=\"" + docRels +
                                "\"><sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>";
    const QByteArray workbookRels = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"" + rels +
                                    "\"><Relationship Id=\"rId1\" Type=\"" + docRels +
                                    "/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"" +
                                    docRels + "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>";
    // Default parts in their file order; the sheet has only its header row and the default closing
    // tags.
    std::vector<std::pair<QByteArray, QByteArray>> parts = {{"[Content_Types].xml", types},
                                                            {"_rels/.rels", rootRels},
                                                            {"xl/workbook.xml", workbook},
                                                            {"xl/_rels/workbook.xml.rels", workbookRels},
                                                            {"xl/sharedStrings.xml", SharedStringsXml(main)},
                                                            {"xl/worksheets/sheet1.xml", SheetXml({})}};
    // A name not yet present is appended, even with a null value, and then becomes an empty part.
    // A null value for an existing name removes it, and any other value overwrites it.
    for (const auto& [name, data] : replaced) {
        auto it = std::find_if(parts.begin(), parts.end(), [&](const auto& p) { return p.first == name; });
        if (it == parts.end()) parts.emplace_back(name, data);
        else if (data.isNull()) parts.erase(it);
        else it->second = data;
    }
    std::vector<ZipEntry> entries;
    for (const auto& [name, data] : parts) {
        // Parts that a deflated writer also names are skipped here. Their deflated entries are
        // appended after all stored ones.
        const bool large = std::any_of(deflated.begin(), deflated.end(), [&](const auto& d) { return d.first == name; });
        if (!large) entries.push_back(storedEntry(name, data));
    }
    for (const auto& [name, write] : deflated) entries.push_back(deflatedEntry(name, write));
    QFile f(path);
    // The file is truncated and rewritten; QFile closes it when it goes out of scope.
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write workbook");
    f.write(Zip(entries));
}

void WriteArchive(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& parts) {
    std::vector<ZipEntry> entries;
    // No default parts: only the given ones, each stored, in the order given.
    for (const auto& [name, data] : parts) entries.push_back(storedEntry(name, data));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) throw std::runtime_error("cannot write archive");
    f.write(Zip(entries));
}

}  // namespace importtest
