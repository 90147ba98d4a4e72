#include "OdsRepeats.h"
#include "IsolatedSheetRead.h"
#include "SheetData.h"
#include "XmlPushParser.h"
#include "ZipDirectory.h"
#include "platform/CountWords.h"
#include <charconv>
#include <exception>

namespace velm::excel {

namespace {

constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// A repeat count as the attribute gives it; 1 when it is missing or no count.
std::uint64_t repeatOf(const XmlAttributes& attributes, std::string_view name) {
    for (const auto& [n, v] : attributes)
        if (n == name) {
            std::uint64_t count = 0;
            const auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), count);
            return ec == std::errc() && end == v.data() + v.size() && count > 0 ? count : 1;
        }
    return 1;
}

// Counts as it parses: a cell holds something when it has a value type or anything inside it
// (a paragraph of text, an annotation); an empty cell repeated across a styled row costs nothing.
class RepeatsXml final : public XmlPushParser {
public:
    explicit RepeatsXml(std::uint64_t most) : most_(most) {}
    std::uint64_t cells() const { return cells_; }
    // Thrown once the count passes the most.
    struct TooMany {};

protected:
    void startElement(std::string_view name, std::string_view ns, const XmlAttributes& attributes) override {
        if (inCell_) {
            cellHolds_ = true;
            ++depthInCell_;
            return;
        }
        if (ns != kTableNs) return;
        if (name == "table-row") {
            rowRepeat_ = repeatOf(attributes, "number-rows-repeated");
            rowCells_ = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            inCell_ = true;
            depthInCell_ = 0;
            cellRepeat_ = repeatOf(attributes, "number-columns-repeated");
            cellHolds_ = false;
            for (const auto& [n, v] : attributes)
                if (n == "value-type") cellHolds_ = true;
        }
    }
    void endElement(std::string_view name, std::string_view ns) override {
        if (inCell_ && depthInCell_ > 0) {
            --depthInCell_;
            return;
        }
        if (ns != kTableNs) return;
        if (inCell_ && (name == "table-cell" || name == "covered-table-cell")) {
            inCell_ = false;
            if (cellHolds_) rowCells_ = add(rowCells_, cellRepeat_);
        } else if (name == "table-row") {
            cells_ = add(cells_, multiply(rowCells_, rowRepeat_));
        }
    }
    void text(std::string_view chars) override {
        if (inCell_ && chars.find_first_not_of(" \t\r\n") != std::string_view::npos) cellHolds_ = true;
    }

private:
    std::uint64_t add(std::uint64_t a, std::uint64_t b) const {
        if (b > most_ || a > most_ - b) throw TooMany{};
        return a + b;
    }
    std::uint64_t multiply(std::uint64_t a, std::uint64_t b) const {
        if (a != 0 && b > most_ / a) throw TooMany{};
        return a * b;
    }

    const std::uint64_t most_;
    std::uint64_t cells_ = 0;
    std::uint64_t rowRepeat_ = 1, rowCells_ = 0, cellRepeat_ = 1;
    bool inCell_ = false, cellHolds_ = false;
    int depthInCell_ = 0;
};

}  // namespace

std::optional<std::uint64_t> CheckOdsRepeats(const QString& path) {
    ZipArchive zip(path);
    if (!zip.directory()) return std::nullopt;
    RepeatsXml parser(SheetData::kMaxCells);
    try {
        const PartStream read =
            zip.stream(QStringLiteral("content.xml"), [&](const char* data, std::size_t size) { parser.feed(data, size); });
        if (read != PartStream::Read) return std::nullopt;
        parser.finish();
    } catch (const RepeatsXml::TooMany&) {
        throw SheetRefusedError(path, QStringLiteral("повторы строк и ячеек в его таблицах дают больше %1 со "
                                                     "значениями — больше, чем программа берет из листа")
                                          .arg(CountWords(qint64(SheetData::kMaxCells), "ячейки", "ячеек", "ячеек")));
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return parser.cells();
}

}  // namespace velm::excel
