#pragma once
// An .xlsx put together by hand around a sheet's own XML, for sheets no writer library would
// produce: rows out of order, a sheet that breaks off.
#include <QByteArray>
#include <QString>

namespace importtest {

// The <row> elements of data rows `from` .. `to` (1-based): column A the cadastral number
// "61:44:1:<row>" as a shared string (rows up to 40,000), column B the area <row> as a number.
QByteArray PlotRowsXml(int from, int to);

// Writes a workbook whose first sheet holds `sheetData` inside <sheetData>, after a header row
// ("Кадастровый номер", "Площадь"); `tail` follows the rows and ends the sheet's XML as given
// (pass the normal closing tags for a sound sheet).
void WriteRawXlsx(const QString& path, const QByteArray& sheetData,
                  const QByteArray& tail = "</sheetData></worksheet>");

}  // namespace importtest
