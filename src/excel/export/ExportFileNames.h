#pragma once
#include <QString>

namespace velm::excel {

// File names of exported workbooks.

// The characters a file name may not hold on the desktops the workbooks travel to.
bool IsInvalidFileChar(QChar c);
// A copy with each of \ / : * ? " < > | replaced by "_"; length and order stay.
QString ReplaceInvalidFileChars(const QString& text);
// A copy with each of \ / : * ? " < > | removed.
QString RemoveInvalidFileChars(const QString& text);

// A copy fit for a file name taken from a user's text: line breaks, tabs and other control
// characters become blanks; direction and other invisible format marks (which would show the
// name in another order than it sorts) are removed.
QString PrintableFileNameText(const QString& text);

// The longest file name (without folder) a Linux file system takes, in bytes of UTF-8.
inline constexpr int kMaxFileNameBytes = 255;

// The text shortened at its end, a whole character at a time, to at most `bytes` bytes of UTF-8.
QString ShortenToBytes(const QString& text, int bytes);

// The file name of one exported file: the stem, then " " and the part number when part > 0,
// then the extension (".xlsx", with its dot). The stem is shortened at its end, a whole
// character at a time, until the name fits kMaxFileNameBytes; the part number and the
// extension are always kept.
QString ExportFileName(const QString& stem, int part, const QString& extension);

// Data rows one .xls file holds at most: the grid's records are cut into numbered files of this
// many rows (the format itself stops at 65,536 rows, header and footer included).
inline constexpr int kXlsRowLimit = 65000;

// Whether a list of `records` records exported with `extension` goes into numbered parts:
// only .xls is cut, and the numbering starts at kXlsRowLimit records.
bool IsNumberedExport(int records, const QString& extension);
// The number of files a list of `records` records makes with `extension` (0 for none).
int ExportPartCount(int records, const QString& extension);
// The data rows one file of `extension` takes at most (0 = no limit).
int RowLimitOf(const QString& extension);

}  // namespace velm::excel
