#pragma once
// How the import reads the text of a worksheet cell: numbers, whole numbers, cadastral numbers
// and address codes. Every reading is strict: a cell is a value only when its whole text is one.
#include <QString>
#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace velm::excel {

// "B12" for a 0-based row and column, as a refusal of a reader names a cell.
QString CellName(int row, int column);

// The cell text as the loaders compare it: blanks and control characters removed at both ends.
QString TrimCellText(const QString& text);

// A text cell's UTF-8 bytes when they are already what the cell gives as a value of a text column
// holding up to `maxUnits` UTF-16 units (0: any length): valid UTF-8 that TrimCellText leaves as
// it is and no column cuts, read back as the same bytes. Nothing for an empty text and for any
// text that must be made a QString first (to be trimmed, cut or mended).
std::optional<std::string_view> UnchangedCellText(std::string_view utf8, int maxUnits);

// A number when the whole text is one, as every figure that comes in is read (ReadFigure,
// platform/TypedNumber.h): blanks and no-break spaces (group separators) are dropped, a decimal
// comma is read as a point, an exponent is allowed. Empty text, any other character (hexadecimal
// "0x10" among them), figures no double holds (1e309, 1e-400) and figures it holds only with other
// digits ("9007199254740993") give no number.
std::optional<double> ParseCellNumber(const QString& text);

// A whole number in [min, max] when ParseCellNumber reads an integral value in that range.
std::optional<qint64> ParseCellInteger(const QString& text, qint64 min, qint64 max);

// The number a sheet's number cell shows: what ParseCellNumber reads from its text (NumberText),
// without making the text. Nothing for a value that is not finite (its text is no number).
std::optional<double> ShownNumber(double value);

// The value as a whole number when it is integral and within [min, max].
std::optional<qint64> WholeNumber(double value, qint64 min, qint64 max);

// The four parts of a cadastral number "region:district:block:plot".
struct CadastralNumber {
    int region = 0;
    int district = 0;
    int block = 0;
    int plot = 0;
    // The normal form: 2, 2, 7 and 4 digits, zero-padded ("61:44:0012345:0007").
    QString normal() const;
    // The same written into `out` (at least kNormalMax bytes, ASCII); returns its length.
    static constexpr std::size_t kNormalMax = 32;
    std::size_t writeNormal(char* out) const;
};

// Reads a cadastral number: four groups of decimal digits separated by ":", nothing else (no
// sign, no blanks inside, no trailing text), each group within the width of its normal form
// (region and district up to 2 digits, block up to 7, plot up to 9).
std::optional<CadastralNumber> ParseCadastralNumber(const QString& text);
// The same for a text that needs no trimming (UnchangedCellText), as its UTF-8 bytes.
std::optional<CadastralNumber> ParseCadastralNumber(std::string_view text);

// Completes an address code as the sheets carry it: 12 or 10 characters get a "0" in front
// (the leading zero lost when the code was typed as a number), then 11 characters get "00"
// appended. The result is the code when it has 13 characters, else nothing.
std::optional<QString> NormaliseKladr(const QString& text);
// The same for a text cell's bytes that need no trimming (UnchangedCellText): the 13 characters
// of the completed code where the text is ASCII and NormaliseKladr completes it, else nothing
// (its code is then read from its text, which also says why it is refused).
std::optional<std::array<char, 13>> NormaliseKladr(std::string_view text);

// The 13-character code of the district or city of a code: its first 8 characters and "00000".
QString DistrictKladr(const QString& code13);

// Rounds to `decimals` places as every figure is rounded (RoundFigure: the figure's text, halves to
// the even digit), for money and cost comparison.
double RoundHalfEven(double value, int decimals);

// The text of a number as the import shows it: "." as decimal point, up to 15 significant
// digits, whole numbers without a fraction; a figure past any number named in words.
QString NumberText(double value);

// Whether NumberText(value) is `written` itself.
bool ShowsAsWritten(double value, std::string_view written);

// How a reader hands a number cell on, written as the file writes it (the `<v>` of an .xlsx
// cell): as its number when NumberText shows that as written, else as the text it is written
// with (a 16-digit figure, 4.9e-324, 1e309, "1E-3"), which the loaders read as they read a text
// cell: a figure in range stored as written, a refusal quoting the cell as written. No number cell
// is read as 0 or as infinity on the way.
class CellSink;
void PutNumberCell(CellSink& sink, int row, int column, std::string_view written);
// The same for a number the file holds as a double only (an .xls number record): written as the
// shortest text that reads back as the double ("9999999999999998", "5e-324").
void PutNumberCell(CellSink& sink, int row, int column, double value);

}  // namespace velm::excel
