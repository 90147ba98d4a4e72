// The .xlsx reader (in the reader program): the table of shared strings, then the first sheet,
// each inflated piece by piece and parsed as it comes, every cell handed on at once. A shared
// string goes as the text of the first cell that names it and to the program's table only once a
// second cell names it: the program holds only the strings its cells share.
// Styles, formulas' texts and the other sheets are skipped; a formula cell gives its cached result.
#include "CellSink.h"
#include "WorkbookParts.h"
#include "IsolatedSheetRead.h"
#include "SheetData.h"
#include "WorkbookReader.h"
#include "XlsxSheetXml.h"
#include "ZipDirectory.h"
#include <algorithm>
#include <exception>
#include <limits>
#include <new>
#include <string>
#include <vector>

namespace velm::excel {

namespace {

// Streams the part through `parser`; false when the archive does not hold it. Throws for a part
// that is damaged or not XML.
bool parsePart(ZipArchive& zip, const QString& path, const QString& part, XmlPushParser& parser) {
    const PartStream read = zip.stream(part, [&](const char* data, std::size_t size) { parser.feed(data, size); });
    if (read == PartStream::Missing) return false;
    if (read == PartStream::Damaged)
        throw XlsxDamaged(path, QStringLiteral("часть \"%1\" не распаковывается в заявленный размер").arg(part));
    parser.finish();
    return true;
}

// Keeps the workbook's table of shared strings and hands a string on as the text of the first
// cell that names it; only when a second cell names it is it handed on to the program's own table
// (numbered in the order they are handed on) and named from then on. So the program keeps only
// strings its cells share, whatever the table holds besides: the names, addresses and numbers of a
// region's plots, each in one cell, leave the program with their rows. A string goes down the
// pipe at most twice.
class SharedOnFirstUse : public CellSink {
public:
    explicit SharedOnFirstUse(CellSink& to) : to_(to) {}

    // Room for the texts of a table whose part inflates to `partBytes`: they are shorter than
    // their part, and the table of a region's sheet, grown by doubling, would be copied whole
    // again and again (tens of megabytes). Only address space: pages are taken as texts fill them.
    void reserveFor(std::uint64_t partBytes) {
        constexpr std::uint64_t kMostReserved = std::uint64_t(256) << 20;
        bytes_.reserve(std::size_t(std::min(partBytes, kMostReserved)));
    }

    void addSharedString(std::string_view utf8) override {
        // A part is at most kMaxWorkbookPartBytes long: its texts fit 32-bit offsets.
        bytes_.append(utf8);
        ends_.push_back(std::uint32_t(bytes_.size()));
    }
    void setSharedString(int row, int column, std::uint32_t index) override {
        if (index >= ends_.size()) {
            to_.setSharedString(row, column, kNotHanded);  // past any table: an empty cell
            return;
        }
        if (handedAs_.size() < ends_.size()) handedAs_.resize(ends_.size(), kNotUsed);
        std::uint32_t& as = handedAs_[index];
        const std::uint32_t begin = index ? ends_[index - 1] : 0;
        const std::string_view text = std::string_view(bytes_).substr(begin, ends_[index] - begin);
        if (as == kNotUsed) {
            as = kUsedOnce;
            to_.setUtf8Text(row, column, text);
            return;
        }
        if (as == kUsedOnce) {
            to_.addSharedString(text);
            as = handed_++;
        }
        to_.setSharedString(row, column, as);
    }
    void setText(int row, int column, const QString& s) override { to_.setText(row, column, s); }
    void setNumber(int row, int column, double value) override { to_.setNumber(row, column, value); }
    void setDate(int row, int column, double day) override { to_.setDate(row, column, day); }
    void setBool(int row, int column, bool value) override { to_.setBool(row, column, value); }
    void setStatedRows(int rows) override { to_.setStatedRows(rows); }

private:
    static constexpr std::uint32_t kNotHanded = std::numeric_limits<std::uint32_t>::max();
    static constexpr std::uint32_t kNotUsed = kNotHanded - 1;
    static constexpr std::uint32_t kUsedOnce = kNotHanded - 2;
    CellSink& to_;
    std::string bytes_;
    std::vector<std::uint32_t> ends_;
    std::vector<std::uint32_t> handedAs_;
    std::uint32_t handed_ = 0;
};

// The most strings the table of shared strings may hold: what the cells of all the workbook's
// sheets could name (every string needs a cell of its own, the smallest such cell is
// <c t="s"><v>0</v></c>, and the parts besides the table bound what the sheets hold), but never
// fewer than a sheet has rows, as writers may leave strings that no cell names. A longer table is
// no workbook's: its strings would cost the reader time and memory for nothing (7·10⁷ empty ones,
// 1.8 MB, took 546 MB and 44 s).
std::uint64_t mostSharedStrings(const std::vector<ZipPart>& parts, const QString& stringsPart) {
    constexpr std::uint64_t kSmallestSharedCell = sizeof "<c t=\"s\"><v>0</v></c>" - 1;
    constexpr std::uint64_t kAlwaysTaken = SheetData::kMaxRows;
    std::uint64_t others = 0;
    for (const ZipPart& p : parts)
        if (p.name != stringsPart) others += p.inflatedBytes;
    return std::max(others / kSmallestSharedCell, kAlwaysTaken);
}

}  // namespace

WorkbookError SheetRefusedError(const QString& path, const QString& reason) {
    return WorkbookError(QStringLiteral("Файл \"%1\" не прочитан: %2.").arg(path, reason));
}

WorkbookError XlsxDamaged(const QString& path, const QString& reason) {
    return WorkbookError(QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён (%2).").arg(path, reason));
}

void ReadXlsxInProcess(const QString& path, CellSink& sink) {
    // A part declaring more than any sheet needs is refused before anything is inflated.
    ZipArchive zip(path);
    zip.refuseOversized();
    const auto& directory = zip.directory();
    if (!directory) throw XlsxDamaged(path, QStringLiteral("это не архив zip"));
    try {
        const QString workbookPart =
            WorkbookPart(zip.inflate(QStringLiteral("_rels/.rels")).value_or(std::string()));
        const auto workbook = zip.inflate(workbookPart);
        if (!workbook) throw XlsxDamaged(path, QStringLiteral("нет читаемой части \"%1\"").arg(workbookPart));
        const std::string rels = zip.inflate(RelationshipsPartOf(workbookPart)).value_or(std::string());
        // The whole table before the first cell, as the cells name its strings by number. A cell
        // naming a string the table does not hold (or a table the workbook does not hold) refuses
        // the sheet, as a reference that is no number does.
        SharedOnFirstUse shared(sink);
        std::uint64_t sharedStrings = 0;
        if (const auto strings = SharedStringsPart(rels, workbookPart)) {
            for (const ZipPart& p : *directory)
                if (p.name == *strings) shared.reserveFor(p.inflatedBytes);
            SharedStringsXml parser(shared, mostSharedStrings(*directory, *strings));
            parsePart(zip, path, *strings, parser);
            sharedStrings = parser.count();
        }
        // Which cell styles show numbers as dates.
        std::vector<bool> dateStyles;
        if (const auto styles = StylesPart(rels, workbookPart)) {
            CellStylesXml parser;
            if (parsePart(zip, path, *styles, parser)) dateStyles = parser.dateStyles();
        }
        WorksheetXml sheet(shared, std::move(dateStyles), sharedStrings);
        const QString sheetPart = FirstSheetPart(*workbook, rels, workbookPart);
        if (!parsePart(zip, path, sheetPart, sheet)) throw XlsxDamaged(path, QStringLiteral("нет части \"%1\"").arg(sheetPart));
    } catch (const WorkbookError&) {
        throw;
    } catch (const SheetRefused& e) {
        throw SheetRefusedError(path, e.text);
    } catch (const std::bad_alloc&) {
        throw WorkbookError(QStringLiteral("Файл \"%1\" не прочитан: для его чтения не хватило памяти читающего процесса.")
                                .arg(path));
    } catch (const std::exception& e) {
        throw XlsxDamaged(path, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace velm::excel
