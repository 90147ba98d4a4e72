#pragma once
// The central directory of a zip archive (an .xlsx is one), read before any part is inflated:
// each part's name and the size it declares once inflated.
#include <QString>
#include <cstdint>
#include <functional>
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

// The parts the archive's directory lists; nothing when the file has no readable directory
// (the parser then says what is wrong with it).
std::optional<std::vector<ZipPart>> ReadZipDirectory(const QString& path);

// The most a single part of a workbook may declare: far above the sheet of the largest region,
// far below what would exhaust the reader.
constexpr std::uint64_t kMaxWorkbookPartBytes = std::uint64_t(1) << 30;

// The part named `name` inflated, when the archive holds it and it declares no more than `limit`
// bytes; nothing otherwise, or when it does not inflate to what it declares.
std::optional<std::string> InflateZipPart(const QString& path, const QString& name,
                                          std::uint64_t limit = kMaxWorkbookPartBytes);

// Hands the part's inflated bytes to `take` piece by piece, never holding it whole; an exception
// from `take` ends the inflation and goes on.
enum class PartStream {
    Read,     // inflated whole, to the size it declares
    Missing,  // the archive does not list it
    Damaged,  // it declares more than `limit`, cannot be inflated or does not match what it declares
};
PartStream StreamZipPart(const QString& path, const QString& name,
                         const std::function<void(const char*, std::size_t)>& take,
                         std::uint64_t limit = kMaxWorkbookPartBytes);

// Whether the part, inflated piece by piece and never held whole, holds `text`.
bool ZipPartContains(const QString& path, const QString& name, std::string_view text);

// Throws WorkbookError naming the file and the part when a part declares more than `limit`.
void RefuseOversizedParts(const QString& path, std::uint64_t limit = kMaxWorkbookPartBytes);

}  // namespace velm::excel
