// The .xlsx reader (in the reader program): the table of shared strings, then the first sheet,
// each inflated piece by piece and parsed as it comes, every string and cell handed on at once.
// Styles, formulas' texts and the other sheets are skipped; a formula cell gives its cached result.
#include "CellSink.h"
#include "WorkbookParts.h"
#include "IsolatedSheetRead.h"
#include "WorkbookReader.h"
#include "XlsxSheetXml.h"
#include "ZipDirectory.h"
#include <exception>
#include <new>
#include <string>

namespace velm::excel {

namespace {

// Streams the part through `parser`; false when the archive does not hold it. Throws for a part
// that is damaged or not XML.
bool parsePart(const QString& path, const QString& part, XmlPushParser& parser) {
    const PartStream read = StreamZipPart(path, part, [&](const char* data, std::size_t size) { parser.feed(data, size); });
    if (read == PartStream::Missing) return false;
    if (read == PartStream::Damaged)
        throw XlsxDamaged(path, QStringLiteral("часть \"%1\" не распаковывается в заявленный размер").arg(part));
    parser.finish();
    return true;
}

}  // namespace

WorkbookError XlsxDamaged(const QString& path, const QString& reason) {
    return WorkbookError(QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён (%2).").arg(path, reason));
}

void ReadXlsxInProcess(const QString& path, CellSink& sink) {
    // A part declaring more than any sheet needs is refused before anything is inflated.
    RefuseOversizedParts(path);
    if (!ReadZipDirectory(path)) throw XlsxDamaged(path, QStringLiteral("это не архив zip"));
    try {
        const auto workbook = InflateZipPart(path, QStringLiteral("xl/workbook.xml"));
        if (!workbook) throw XlsxDamaged(path, QStringLiteral("нет читаемой части \"xl/workbook.xml\""));
        const std::string rels = InflateZipPart(path, QStringLiteral("xl/_rels/workbook.xml.rels")).value_or(std::string());
        // Every shared string before the first cell, as the cells name them by number. A table the
        // workbook names but does not hold leaves the cells that name it empty.
        if (const auto strings = SharedStringsPart(rels)) {
            SharedStringsXml parser(sink);
            parsePart(path, *strings, parser);
        }
        WorksheetXml sheet(sink);
        const QString sheetPart = FirstSheetPart(*workbook, rels);
        if (!parsePart(path, sheetPart, sheet)) throw XlsxDamaged(path, QStringLiteral("нет части \"%1\"").arg(sheetPart));
    } catch (const WorkbookError&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw WorkbookError(QStringLiteral("Файл \"%1\" не прочитан: для его чтения не хватило памяти читающего процесса.")
                                .arg(path));
    } catch (const std::exception& e) {
        throw XlsxDamaged(path, QString::fromLocal8Bit(e.what()));
    }
}

}  // namespace velm::excel
