/*
 * Reads a ZIP archive's members through one open QFile. The constructor finds the end record,
 * following a Zip64 locator when there is one, and lists each entry's name, sizes, method and
 * local header offset. dataOf checks a part's local header and bounds. inflatePart then passes its
 * bytes, stored or raw deflate, through two reusable buffers to a callback, counting them against
 * the declared size. inflate, stream and contains all use that path, and each free function builds
 * a fresh ZipArchive for a single call.
 */
#include "ZipDirectory.h"
#include "WorkbookReader.h"
#include <QFile>
#include <cstring>
#include <exception>
#include <algorithm>
#include <functional>
#include <memory>
#include <utility>
#include <vector>
#include <zlib.h>

namespace velm::excel {

namespace {

constexpr std::uint32_t kEndOfDirectory = 0x06054b50;
constexpr std::uint32_t kZip64EndLocator = 0x07064b50;
constexpr std::uint32_t kZip64End = 0x06064b50;
constexpr std::uint32_t kDirectoryEntry = 0x02014b50;
constexpr qint64 kEndRecordBytes = 22;
constexpr qint64 kLongestComment = 0xffff;

// Little-endian fields at `at`; zero past the end.
std::uint64_t field(const QByteArray& bytes, qsizetype at, int size) {
    // Out-of-range reads give 0 rather than failing, so a truncated record reads as zeros and is
    // caught by signature or bounds checks. Bytes combine from the highest address down: 0x50,0x4b
    // read at size 2 gives 0x4b50.
    if (at < 0 || at + size > bytes.size()) return 0;
    std::uint64_t value = 0;
    for (int i = size - 1; i >= 0; --i) value = (value << 8) | std::uint8_t(bytes[at + i]);
    return value;
}

QByteArray readAt(QFile& f, qint64 offset, qint64 size) {
    // A failed seek or negative range gives an empty array, which field() then reads as zeros.
    if (offset < 0 || size < 0 || !f.seek(offset)) return {};
    return f.read(size);
}

// The inflated size in the entry's Zip64 extra field, for a size the entry gives as 0xffffffff.
std::uint64_t zip64Size(const QByteArray& extra) {
    // Extra-field blocks are a 2-byte id and a 2-byte length, then that many bytes. When the Zip64
    // block (id 1) is present, its first 8 bytes are taken as the size; with no such block the
    // 0xffffffff marker itself comes back.
    for (qsizetype at = 0; at + 4 <= extra.size();) {
        const auto id = field(extra, at, 2), size = field(extra, at + 2, 2);
        if (id == 0x0001) return field(extra, at + 4, 8);
        at += 4 + qsizetype(size);
    }
    return 0xffffffffu;
}

// The directory of the archive open in `f`.
std::optional<std::vector<ZipPart>> readDirectory(QFile& f) {
    if (f.size() < kEndRecordBytes) return std::nullopt;
    // Only the last 22 + 65535 bytes can hold the end record. Just those are read and searched
    // backwards from the last place a whole record fits, so the match nearest the end is taken.
    const qint64 tailStart = std::max<qint64>(0, f.size() - kEndRecordBytes - kLongestComment);
    const QByteArray tail = readAt(f, tailStart, f.size() - tailStart);
    qsizetype end = tail.size() - kEndRecordBytes;
    while (end >= 0 && field(tail, end, 4) != kEndOfDirectory) --end;
    if (end < 0) return std::nullopt;
    // Entry count, directory size and directory offset sit at bytes 10, 12 and 16 of the end
    // record.
    std::uint64_t entries = field(tail, end + 10, 2);
    std::uint64_t directorySize = field(tail, end + 12, 4);
    std::uint64_t directoryAt = field(tail, end + 16, 4);
    // A Zip64 archive keeps the true figures in its own end record, named by a locator just before.
    if (end >= 20 && field(tail, end - 20, 4) == kZip64EndLocator) {
        const QByteArray end64 = readAt(f, qint64(field(tail, end - 20 + 8, 8)), 56);
        if (field(end64, 0, 4) == kZip64End) {
            entries = field(end64, 32, 8);
            directorySize = field(end64, 40, 8);
            directoryAt = field(end64, 48, 8);
        }
    }
    const auto size = std::uint64_t(f.size());
    // Written as a subtraction so that offset plus size cannot overflow. A directory reaching past
    // the file's end makes the archive unreadable.
    if (directoryAt > size || directorySize > size - directoryAt) return std::nullopt;
    const QByteArray directory = readAt(f, qint64(directoryAt), qint64(directorySize));
    std::vector<ZipPart> parts;
    qsizetype at = 0;
    for (std::uint64_t i = 0; i < entries; ++i) {
        // Each entry is a 46-byte fixed header followed by name, extra field and comment. A bad
        // signature, or a name and extra field past the directory's end, rejects the whole
        // directory rather than returning part of it.
        if (field(directory, at, 4) != kDirectoryEntry) return std::nullopt;
        std::uint64_t inflated = field(directory, at + 24, 4);
        const auto nameBytes = qsizetype(field(directory, at + 28, 2));
        const auto extraBytes = qsizetype(field(directory, at + 30, 2));
        const auto commentBytes = qsizetype(field(directory, at + 32, 2));
        if (at + 46 + nameBytes + extraBytes > directory.size()) return std::nullopt;
        if (inflated == 0xffffffffu) inflated = zip64Size(directory.mid(at + 46 + nameBytes, extraBytes));
        std::uint64_t stored = field(directory, at + 20, 4);
        std::uint64_t headerAt = field(directory, at + 42, 4);
        if (stored == 0xffffffffu || headerAt == 0xffffffffu) {
            // The Zip64 field holds, in this order, only the figures given as 0xffffffff.
            const QByteArray extra = directory.mid(at + 46 + nameBytes, extraBytes);
            for (qsizetype e = 0; e + 4 <= extra.size(); e += 4 + qsizetype(field(extra, e + 2, 2))) {
                if (field(extra, e, 2) != 0x0001) continue;
                // The Zip64 block lists only the fields marked 0xffffffff, in the order inflated
                // size, stored size, header offset. Example: with inflated and stored both marked,
                // the stored size is read at e + 12 and the header offset keeps its own value.
                qsizetype next = e + 4 + (field(directory, at + 24, 4) == 0xffffffffu ? 8 : 0);
                if (stored == 0xffffffffu) stored = field(extra, next, 8), next += 8;
                if (headerAt == 0xffffffffu) headerAt = field(extra, next, 8);
                break;
            }
        }
        // The method at byte 10 is kept; dataOf later accepts only 0 (stored) and 8 (deflate).
        parts.push_back({QString::fromUtf8(directory.mid(at + 46, nameBytes)), inflated, stored, headerAt,
                         int(field(directory, at + 10, 2))});
        at += 46 + nameBytes + extraBytes + commentBytes;
    }
    return parts;
}

}  // namespace

// Hands the part's inflated bytes to `take` piece by piece until it returns false; false when the
// part does not inflate to what it declares (or `take` stopped).
bool ZipArchive::inflatePart(const ZipPart& part, std::uint64_t dataAt,
                             const std::function<bool(const char*, std::size_t)>& take) {
    if (!file_.seek(qint64(dataAt))) return false;
    // The input holds at most kPiece stored bytes and at least 1, so an empty part still gets a
    // real buffer.
    const auto inBytes = std::size_t(std::clamp<std::uint64_t>(part.storedBytes, 1, kPiece));
    char* const input = input_.take(inBytes);
    std::uint64_t left = part.storedBytes, out = 0;
    // The next stored piece in `input`: its size, 0 at the end, -1 when the file cannot be read.
    const auto readPiece = [&]() -> qint64 {
        const qint64 got = file_.read(input, qint64(std::min<std::uint64_t>(inBytes, left)));
        if (got > 0) left -= std::uint64_t(got);
        return got;
    };
    // A stored part goes through unchanged. A short read or a refusal by `take` fails it, and its
    // stored and declared inflated sizes must agree.
    if (part.method == 0) {
        while (left > 0) {
            const qint64 got = readPiece();
            if (got <= 0 || !take(input, std::size_t(got))) return false;
        }
        return part.storedBytes == part.inflatedBytes;
    }
    z_stream z{};
    // Negative window bits make zlib read raw deflate with no header.
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return false;
    // One byte more than the part declares: a part that is whole ends in the buffer it fills.
    const auto outBytes = std::size_t(std::min<std::uint64_t>(part.inflatedBytes + 1, kPiece));
    char* const inflated = output_.take(outBytes);
    int rc = Z_OK;
    // Each outer pass feeds one stored piece, and the inner loop drains output for as long as
    // inflate fills the whole buffer. Z_FINISH is passed once no stored bytes remain.
    while (rc == Z_OK) {
        const qint64 got = left > 0 ? readPiece() : 0;
        z.next_in = reinterpret_cast<Bytef*>(input);
        z.avail_in = uInt(std::max<qint64>(got, 0));
        do {
            z.next_out = reinterpret_cast<Bytef*>(inflated);
            z.avail_out = uInt(outBytes);
            rc = ::inflate(&z, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            const std::size_t made = outBytes - z.avail_out;
            out += made;
            // Output beyond the declared size is counted but never handed on, and it ends
            // inflation as a data error. So `take` receives no more than the declared size in
            // total.
            if (out > part.inflatedBytes || (made && !take(inflated, made))) rc = Z_DATA_ERROR;
            // Output space ran out (with all the input given, inflate says so as a buffer error).
        } while ((rc == Z_OK || rc == Z_BUF_ERROR) && z.avail_out == 0);
        if (rc == Z_BUF_ERROR && left > 0) rc = Z_OK;  // it wants the next piece
        // A pass that read no input and did not end the stream means a truncated part or
        // unreadable file; this stops the loop.
        if (got <= 0 && rc == Z_OK) rc = Z_DATA_ERROR;
    }
    inflateEnd(&z);
    // Success needs both the deflate end and exactly the declared number of bytes.
    return rc == Z_STREAM_END && out == part.inflatedBytes;
}

char* ZipArchive::Buffer::take(std::size_t size) {
    // The buffer only grows, so successive parts reuse one allocation; its bytes start
    // uninitialised.
    if (size > size_) {
        bytes_ = std::make_unique_for_overwrite<char[]>(size);
        size_ = size;
    }
    return bytes_.get();
}

ZipArchive::ZipArchive(const QString& path) : file_(path) {
    // When the file cannot be opened or has no readable directory, parts_ stays empty and every
    // lookup finds nothing.
    if (file_.open(QIODevice::ReadOnly)) parts_ = readDirectory(file_);
}

const ZipPart* ZipArchive::find(const QString& name) const {
    if (!parts_) return nullptr;
    // The last entry of the name, should the archive list it twice.
    const ZipPart* found = nullptr;
    for (const ZipPart& p : *parts_)
        if (p.name == name) found = &p;
    return found;
}

std::optional<std::uint64_t> ZipArchive::dataOf(const ZipPart& part, std::uint64_t limit) {
    // Parts over the caller's limit, or stored by any method but 0 or 8, are refused before
    // anything is read.
    if (part.inflatedBytes > limit || (part.method != 0 && part.method != 8)) return std::nullopt;
    const QByteArray header = readAt(file_, qint64(part.headerAt), 30);
    if (field(header, 0, 4) != 0x04034b50u) return std::nullopt;
    // The data follows the 30-byte local header plus that header's own name and extra lengths
    // (bytes 26 and 28), which need not match the directory's. The stored bytes must then fit
    // within the file.
    const std::uint64_t dataAt = part.headerAt + 30 + field(header, 26, 2) + field(header, 28, 2);
    const auto size = std::uint64_t(file_.size());
    if (dataAt > size || part.storedBytes > size - dataAt) return std::nullopt;
    return dataAt;
}

std::optional<std::string> ZipArchive::inflate(const QString& name, std::uint64_t limit) {
    const ZipPart* part = find(name);
    const auto at = part ? dataOf(*part, limit) : std::nullopt;
    if (!at) return std::nullopt;
    std::string out;
    // The reservation is bounded by `limit`, which dataOf has already checked.
    out.reserve(std::size_t(part->inflatedBytes));
    if (!inflatePart(*part, *at, [&](const char* data, std::size_t size) {
            out.append(data, size);
            return true;
        }))
        return std::nullopt;
    return out;
}

PartStream ZipArchive::stream(const QString& name, const std::function<void(const char*, std::size_t)>& take,
                              std::uint64_t limit) {
    const ZipPart* part = find(name);
    if (!part) return PartStream::Missing;
    const auto at = dataOf(*part, limit);
    if (!at) return PartStream::Damaged;
    // The inflation is C: what `take` throws waits outside it and is thrown again once it is closed.
    std::exception_ptr failure;
    const bool whole = inflatePart(*part, *at, [&](const char* data, std::size_t size) {
        try {
            take(data, size);
            return true;
        } catch (...) {
            failure = std::current_exception();
            return false;
        }
    });
    // A handler's exception takes precedence over the result and is rethrown only after inflateEnd
    // has run.
    if (failure) std::rethrow_exception(failure);
    return whole ? PartStream::Read : PartStream::Damaged;
}

bool ZipArchive::contains(const QString& name, std::string_view text) {
    const ZipPart* part = find(name);
    const auto at = part ? dataOf(*part, kMaxWorkbookPartBytes) : std::nullopt;
    if (!at) return false;
    // The end of the previous piece goes along, for a text that spans two pieces.
    std::string window;
    bool found = false;
    // Stopping at a match makes inflatePart report failure, so its result is ignored; `found`
    // alone says whether the text appeared in the bytes inflated.
    inflatePart(*part, *at, [&](const char* data, std::size_t size) {
        window.append(data, size);
        found = window.find(text) != std::string::npos;
        // Only the last text.size() bytes carry over, which keeps memory bounded. Example: for a
        // 5-byte text, at most 5 bytes of each piece go on to the next search.
        window.erase(0, window.size() - std::min(window.size(), text.size()));
        return !found;
    });
    return found;
}

// Every listed entry is checked by its declared inflated size, whether or not it is ever read. The
// message gives megabytes rounded down (>> 20).
void ZipArchive::refuseOversized(std::uint64_t limit) const {
    if (!parts_) return;
    for (const ZipPart& p : *parts_)
        if (p.inflatedBytes > limit)
            throw WorkbookError(
                QStringLiteral("Файл \"%1\" не прочитан: его часть \"%2\" в распакованном виде занимает %3 МБ, "
                               "больше допустимых %4 МБ.")
                    .arg(file_.fileName(), p.name)
                    .arg(qulonglong(p.inflatedBytes >> 20))
                    .arg(qulonglong(limit >> 20)));
}

// Each free function opens the file anew and closes it when its temporary archive is destroyed, so
// nothing persists between calls.
std::optional<std::vector<ZipPart>> ReadZipDirectory(const QString& path) { return ZipArchive(path).directory(); }

std::optional<std::string> InflateZipPart(const QString& path, const QString& name, std::uint64_t limit) {
    return ZipArchive(path).inflate(name, limit);
}

PartStream StreamZipPart(const QString& path, const QString& name,
                         const std::function<void(const char*, std::size_t)>& take, std::uint64_t limit) {
    return ZipArchive(path).stream(name, take, limit);
}

bool ZipPartContains(const QString& path, const QString& name, std::string_view text) {
    return ZipArchive(path).contains(name, text);
}

void RefuseOversizedParts(const QString& path, std::uint64_t limit) { ZipArchive(path).refuseOversized(limit); }

}  // namespace velm::excel
