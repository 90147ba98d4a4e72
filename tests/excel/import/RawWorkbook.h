#pragma once
// An .xlsx put together by hand around a sheet's own XML, for sheets no writer library would
// produce: rows out of order, a sheet that breaks off.
#include <QByteArray>
#include <QString>
#include <functional>
#include <string_view>
#include <utility>
#include <vector>

namespace importtest {

// The <row> elements of data rows `from` .. `to` (1-based): column A the cadastral number
// "61:44:1:<row>" as a shared string (rows up to 40,000), column B the area <row> as a number.
QByteArray PlotRowsXml(int from, int to);

// Writes a workbook whose first sheet holds `sheetData` inside <sheetData>, after a header row
// ("Кадастровый номер", "Площадь"); `tail` follows the rows and ends the sheet's XML as given
// (pass the normal closing tags for a sound sheet).
void WriteRawXlsx(const QString& path, const QByteArray& sheetData,
                  const QByteArray& tail = "</sheetData></worksheet>");

// The sheet's XML as WriteRawXlsx writes it.
QByteArray SheetXml(const QByteArray& sheetData, const QByteArray& tail = "</sheetData></worksheet>");

// A part written piece by piece: calls `put` with its bytes in order, never holding them whole.
using PartPieces = std::function<void(const std::function<void(std::string_view)>& put)>;

// Hands `count` copies of `piece` to `put`, about a megabyte at a time.
void PutRepeated(const std::function<void(std::string_view)>& put, std::string_view piece, std::size_t count);

// Writes the workbook WriteRawXlsx writes (an empty sheet), with the parts named in `replaced`
// put in or replaced by the bytes given; a null QByteArray leaves the part out. The parts named in
// `deflated` are put in or replaced by what their writers give, deflated as they go: a part of
// hundreds of megabytes takes a file of one.
void WriteWorkbookParts(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& replaced,
                        const std::vector<std::pair<QByteArray, PartPieces>>& deflated = {});

// Writes an archive of the parts, stored, in the order given (an .ods: "mimetype" first).
void WriteArchive(const QString& path, const std::vector<std::pair<QByteArray, QByteArray>>& parts);

}  // namespace importtest
