#pragma once
// The central directory of a zip archive (an .xlsx is one), read before any part is inflated:
// each part's name and the size it declares once inflated.
#include <QFile>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velm::excel {

struct ZipPart {
    QString name;
    std::uint64_t inflatedBytes = 0;
    std::uint64_t storedBytes = 0;  // as it lies in the file
    std::uint64_t headerAt = 0;     // offset of its local header
    int method = 0;                 // 0 stored, 8 deflated
};

// The most a single part of a workbook may declare: far above the sheet of the largest region,
// far below what would exhaust the reader.
constexpr std::uint64_t kMaxWorkbookPartBytes = std::uint64_t(1) << 30;

enum class PartStream {
    Read,     // inflated whole, to the size it declares
    Missing,  // the archive does not list it
    Damaged,  // it declares more than `limit`, cannot be inflated or does not match what it declares
};

// An archive whose parts are read one after another: the file is opened and its directory read
// once, and the buffers a part is inflated through serve the next one. (A workbook is read
// through some six parts; each opened and looked up afresh, a small book cost its reader more in
// system calls and fresh pages than in its reading.)
class ZipArchive {
public:
    explicit ZipArchive(const QString& path);
    // The parts the archive's directory lists; nothing when the file has no readable directory
    // (the parser then says what is wrong with it).
    const std::optional<std::vector<ZipPart>>& directory() const { return parts_; }
    // See the functions of the same names below.
    std::optional<std::string> inflate(const QString& name, std::uint64_t limit = kMaxWorkbookPartBytes);
    PartStream stream(const QString& name, const std::function<void(const char*, std::size_t)>& take,
                      std::uint64_t limit = kMaxWorkbookPartBytes);
    bool contains(const QString& name, std::string_view text);
    void refuseOversized(std::uint64_t limit = kMaxWorkbookPartBytes) const;

private:
    // Room written before it is read: taken without filling, grown only for a larger part.
    class Buffer {
    public:
        char* take(std::size_t size);

    private:
        std::unique_ptr<char[]> bytes_;
        std::size_t size_ = 0;
    };
    // A large part is read and inflated this much at a time, so that what inflate makes goes to
    // the parser while it is in the cache; a smaller part takes buffers of its own size (fresh
    // memory is paid for page by page as it is first written).
    static constexpr std::uint64_t kPiece = std::uint64_t(1) << 18;
    const ZipPart* find(const QString& name) const;
    // Where the part's stored bytes begin, when it is one the archive can inflate within `limit`.
    std::optional<std::uint64_t> dataOf(const ZipPart& part, std::uint64_t limit);
    bool inflatePart(const ZipPart& part, std::uint64_t dataAt, const std::function<bool(const char*, std::size_t)>& take);
    QFile file_;
    std::optional<std::vector<ZipPart>> parts_;
    Buffer input_, output_;
};

// The parts the archive's directory lists (ZipArchive::directory).
std::optional<std::vector<ZipPart>> ReadZipDirectory(const QString& path);

// The part named `name` inflated, when the archive holds it and it declares no more than `limit`
// bytes; nothing otherwise, or when it does not inflate to what it declares.
std::optional<std::string> InflateZipPart(const QString& path, const QString& name,
                                          std::uint64_t limit = kMaxWorkbookPartBytes);

// Hands the part's inflated bytes to `take` piece by piece, never holding it whole; an exception
// from `take` ends the inflation and goes on.
PartStream StreamZipPart(const QString& path, const QString& name,
                         const std::function<void(const char*, std::size_t)>& take,
                         std::uint64_t limit = kMaxWorkbookPartBytes);

// Whether the part, inflated piece by piece and never held whole, holds `text`.
bool ZipPartContains(const QString& path, const QString& name, std::string_view text);

// Throws WorkbookError naming the file and the part when a part declares more than `limit`.
void RefuseOversizedParts(const QString& path, std::uint64_t limit = kMaxWorkbookPartBytes);

}  // namespace velm::excel
