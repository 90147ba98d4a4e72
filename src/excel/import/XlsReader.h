#pragma once
// The .xls reader's words for why the reading library refused a workbook.
#include <QString>

namespace velm::excel {

// What an error code of the .xls reading library (freexl) means, in the user's words: "в книге
// нет ни одного листа", "файл обрывается раньше, чем указано в его заголовке", ...; an unknown
// code is named by its number.
QString XlsErrorReason(int code);

// The message refusing the workbook at `path` for that code.
QString XlsRefusal(const QString& path, int code);

}  // namespace velm::excel
