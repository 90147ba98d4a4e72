#include "OdsRepeats.h"
#include "CellSink.h"
#include "CellValues.h"
#include "platform/TypedNumber.h"
#include "IsolatedSheetRead.h"
#include "SheetData.h"
#include "XmlPushParser.h"
#include "ZipDirectory.h"
#include <QFile>
#include <QStringDecoder>
#include <limits>
#include <string>
#include <vector>
#include "platform/CountWords.h"
#include <charconv>
#include <exception>

namespace velm::excel {

namespace {

constexpr std::string_view kTableNs = "urn:oasis:names:tc:opendocument:xmlns:table:1.0";
constexpr std::string_view kOfficeNs = "urn:oasis:names:tc:opendocument:xmlns:office:1.0";

// A repeat count as the office suite reads it: blanks before it skipped, a sign, then the digits
// up to the first other character ("1048576 ", "+16384" and "3.5" are counts; a count past 64 bits
// is the largest); 1 when it is missing, has no digit or is not positive.
std::uint64_t repeatOf(const XmlAttributes& attributes, std::string_view name) {
    for (const auto& [n, v] : attributes)
        if (n == name) {
            std::size_t i = 0;
            while (i < v.size() && v[i] != 0 && static_cast<unsigned char>(v[i]) <= 0x20) ++i;
            bool negative = false;
            if (i < v.size() && (v[i] == '+' || v[i] == '-')) negative = v[i++] == '-';
            constexpr std::uint64_t kMost = std::numeric_limits<std::uint64_t>::max();
            std::uint64_t count = 0;
            bool digits = false;
            for (; i < v.size() && v[i] >= '0' && v[i] <= '9'; ++i) {
                const auto digit = std::uint64_t(v[i] - '0');
                count = count > (kMost - digit) / 10 ? kMost : count * 10 + digit;
                digits = true;
            }
            return digits && !negative && count > 0 ? count : 1;
        }
    return 1;
}

// Counts as it parses: a cell holds something when it has a value type or anything inside it
// (a paragraph of text, an annotation); an empty cell repeated across a styled row costs nothing.
// With a sink, it also hands on the number cells of the first table whose figure the conversion
// would not carry as written (WrittenOdsNumbers).
class RepeatsXml final : public XmlPushParser {
public:
    RepeatsXml(std::uint64_t most, CellSink* written) : most_(most), written_(written) {}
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
        if (name == "table") {
            ++tables_;
            row_ = 0;
        } else if (name == "table-row") {
            rowRepeat_ = repeatOf(attributes, "number-rows-repeated");
            rowCells_ = 0;
            column_ = 0;
        } else if (name == "table-cell" || name == "covered-table-cell") {
            inCell_ = true;
            depthInCell_ = 0;
            cellRepeat_ = repeatOf(attributes, "number-columns-repeated");
            cellHolds_ = false;
            std::string_view type, value;
            bool hasValue = false;
            for (const auto& [n, v] : attributes) {
                if (n == "value-type") {
                    cellHolds_ = true;
                    type = v;
                } else if (n == "value") {
                    value = v;
                    hasValue = true;
                }
            }
            if (written_ && tables_ == 1 && hasValue && (type == "float" || type == "percentage" || type == "currency"))
                handOnWritten(value);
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
            column_ = saturated(column_, cellRepeat_);
        } else if (name == "table-row") {
            cells_ = add(cells_, multiply(rowCells_, rowRepeat_));
            row_ = saturated(row_, rowRepeat_);
        }
    }
    void text(std::string_view chars) override {
        if (inCell_ && chars.find_first_not_of(" \t\r\n") != std::string_view::npos) cellHolds_ = true;
    }

private:
    static std::uint64_t saturated(std::uint64_t a, std::uint64_t b) {
        return b > std::numeric_limits<std::uint64_t>::max() - a ? std::numeric_limits<std::uint64_t>::max() : a + b;
    }
    // A number cell of the first table at the row and column reached, repeats and all, within the
    // sheet the program reads. Its figure as written goes on when the number would not show so
    // (ShowsAsWritten): the conversion writes a figure of at most 15 digits, 1e309 as 0.
    void handOnWritten(std::string_view value) {
        const auto v = ReadDecimal(value);
        if (v && ShowsAsWritten(*v, value)) return;
        for (std::uint64_t r = row_; r < saturated(row_, rowRepeat_) && r < std::uint64_t(SheetData::kMaxRows); ++r)
            for (std::uint64_t c = column_; c < saturated(column_, cellRepeat_) && c < std::uint64_t(SheetData::kMaxColumns); ++c) {
                // Never more of them than the cells the count lets by.
                handedOn_ = add(handedOn_, 1);
                written_->setUtf8Text(int(r), int(c), value);
            }
    }

    std::uint64_t add(std::uint64_t a, std::uint64_t b) const {
        if (b > most_ || a > most_ - b) throw TooMany{};
        return a + b;
    }
    std::uint64_t multiply(std::uint64_t a, std::uint64_t b) const {
        if (a != 0 && b > most_ / a) throw TooMany{};
        return a * b;
    }

    const std::uint64_t most_;
    CellSink* const written_;
    int tables_ = 0;
    std::uint64_t row_ = 0, column_ = 0, handedOn_ = 0;
    std::uint64_t cells_ = 0;
    std::uint64_t rowRepeat_ = 1, rowCells_ = 0, cellRepeat_ = 1;
    bool inCell_ = false, cellHolds_ = false;
    int depthInCell_ = 0;
};

// Hands a content to the parser from its root element on, in UTF-8, whatever the office suite
// also reads it in: UTF-16 (told by its first bytes) is made UTF-8, and the prolog before the
// root - the declaration that names the encoding, comments, instructions, a document type with
// its internal subset - is passed over. An entity that subset declares is not known to the parser,
// which then fails on its first use: such a content is left to the conversion's bounds.
class RootOnward {
public:
    explicit RootOnward(XmlPushParser& parser) : parser_(parser) {}
    // Thrown for a prolog longer than any content's, or a content with no element.
    struct NoRoot {};

    void feed(const char* data, std::size_t size) {
        if (encoding_ == Encoding::Unknown) {
            first_.append(data, size);
            if (first_.size() < 2) return;
            const auto b0 = static_cast<unsigned char>(first_[0]), b1 = static_cast<unsigned char>(first_[1]);
            if ((b0 == 0xFF && b1 == 0xFE) || (b0 == '<' && b1 == 0)) encoding_ = Encoding::Utf16LE;
            else if ((b0 == 0xFE && b1 == 0xFF) || (b0 == 0 && b1 == '<')) encoding_ = Encoding::Utf16BE;
            else encoding_ = Encoding::Utf8;
            if (encoding_ != Encoding::Utf8)
                decoder_ = QStringDecoder(encoding_ == Encoding::Utf16LE ? QStringConverter::Utf16LE : QStringConverter::Utf16BE);
            const std::string first = std::move(first_);
            feed(first.data(), first.size());
            return;
        }
        if (encoding_ == Encoding::Utf8) {
            utf8(data, size);
            return;
        }
        const QByteArray converted = QString(decoder_(QByteArrayView(data, qsizetype(size)))).toUtf8();
        utf8(converted.constData(), std::size_t(converted.size()));
    }
    void finish() {
        if (encoding_ == Encoding::Unknown) {
            encoding_ = Encoding::Utf8;
            utf8(first_.data(), first_.size());
        }
        if (!rooted_) throw NoRoot{};
        parser_.finish();
    }

private:
    enum class Encoding { Unknown, Utf8, Utf16LE, Utf16BE };
    static constexpr std::size_t kMostPrologBytes = std::size_t(1) << 20;

    void utf8(const char* data, std::size_t size) {
        if (rooted_) {
            parser_.feed(data, size);
            return;
        }
        head_.append(data, size);
        const std::size_t root = rootAt();
        if (root == std::string::npos) {
            if (head_.size() > kMostPrologBytes) throw NoRoot{};
            return;
        }
        rooted_ = true;
        parser_.feed(head_.data() + root, head_.size() - root);
        head_.clear();
        head_.shrink_to_fit();
    }

    // Where the root element begins in head_, npos while the prolog is not read past.
    std::size_t rootAt() {
        const std::string_view h(head_);
        std::size_t i = scanned_;
        for (;;) {
            if (h.substr(i, 3) == "\xEF\xBB\xBF") i += 3;
            while (i < h.size() && (h[i] == ' ' || h[i] == '\t' || h[i] == '\r' || h[i] == '\n')) ++i;
            scanned_ = i;
            if (i + 1 >= h.size()) return std::string::npos;
            if (h[i] != '<') throw NoRoot{};
            std::size_t end = std::string::npos;
            if (h[i + 1] == '?') {
                end = h.find("?>", i + 2);
                if (end != std::string::npos) end += 2;
            } else if (h.substr(i, 4) == "<!--") {
                end = h.find("-->", i + 4);
                if (end != std::string::npos) end += 3;
            } else if (h.substr(i, 9) == "<!DOCTYPE") {
                end = documentTypeEnd(h, i + 9);
            } else if (h[i + 1] == '!') {
                if (h.size() - i < 9) return std::string::npos;
                throw NoRoot{};
            } else {
                return i;
            }
            if (end == std::string::npos) return std::string::npos;
            i = end;
        }
    }
    // The end of a document type declaration whose name begins at `i`: past its ">", quoted
    // literals, its internal subset and the comments there skipped; npos when it runs on.
    static std::size_t documentTypeEnd(std::string_view h, std::size_t i) {
        bool subset = false;
        while (i < h.size()) {
            const char c = h[i];
            if (c == '"' || c == '\'') {
                const std::size_t close = h.find(c, i + 1);
                if (close == std::string::npos) return close;
                i = close + 1;
            } else if (subset && h.substr(i, 4) == "<!--") {
                const std::size_t close = h.find("-->", i + 4);
                if (close == std::string::npos) return close;
                i = close + 3;
            } else if (c == '[') {
                subset = true;
                ++i;
            } else if (c == ']') {
                subset = false;
                ++i;
            } else if (c == '>' && !subset) {
                return i + 1;
            } else {
                ++i;
            }
        }
        return std::string::npos;
    }

    XmlPushParser& parser_;
    Encoding encoding_ = Encoding::Unknown;
    QStringDecoder decoder_;
    std::string first_, head_;
    std::size_t scanned_ = 0;
    bool rooted_ = false;
};

}  // namespace

std::optional<std::uint64_t> CheckOdsRepeats(const QString& path, CellSink* written) {
    RepeatsXml parser(SheetData::kMaxCells, written);
    RootOnward content(parser);
    const auto take = [&](const char* data, std::size_t size) { content.feed(data, size); };
    try {
        ZipArchive zip(path);
        if (zip.directory()) {
            if (zip.stream(QStringLiteral("content.xml"), take) != PartStream::Read) return std::nullopt;
        } else {
            // Not an archive: the flat form, the document's XML itself.
            QFile file(path);
            if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
            std::vector<char> buffer(std::size_t(1) << 20);
            for (qint64 n; (n = file.read(buffer.data(), qint64(buffer.size()))) > 0;) take(buffer.data(), std::size_t(n));
        }
        content.finish();
    } catch (const RepeatsXml::TooMany&) {
        throw SheetRefusedError(path, QStringLiteral("повторы строк и ячеек в его таблицах дают больше %1 со "
                                                     "значениями — больше, чем программа берет из листа")
                                          .arg(CountWords(qint64(SheetData::kMaxCells), "ячейки", "ячеек", "ячеек")));
    } catch (const RootOnward::NoRoot&) {
        return std::nullopt;
    } catch (const std::exception&) {
        return std::nullopt;
    }
    return parser.cells();
}

}  // namespace velm::excel
