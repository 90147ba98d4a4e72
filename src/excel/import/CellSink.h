#pragma once
// Where a workbook reader puts the cells of the first sheet, 0-based, in the order the file
// holds them: a sheet in memory, or a stream that hands rows on while the file is still read.
#include <QString>
#include <cstdint>
#include <string_view>

namespace velm::excel {

class CellSink {
public:
    virtual ~CellSink() = default;
    // The workbook's table of shared strings, which cells name by its own numbering; UTF-8 as
    // the file holds it (a stream hands the text on to be converted by the thread that stores).
    virtual void addSharedString(std::string_view utf8) = 0;
    virtual void setSharedString(int row, int column, std::uint32_t sharedIndex) = 0;
    virtual void setText(int row, int column, const QString& s) = 0;
    // A cell's own text as UTF-8 (a shared string named by one cell so far): a sheet keeps the
    // bytes, made into a text only when read.
    virtual void setUtf8Text(int row, int column, std::string_view utf8) {
        setText(row, column, QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
    }
    virtual void setNumber(int row, int column, double value) = 0;
    // A number its format shows as a date: the day number (days since 30.12.1899, the time of day
    // as its fraction). Kept as the number it is unless the sink shows dates.
    virtual void setDate(int row, int column, double day) { setNumber(row, column, day); }
    virtual void setBool(int row, int column, bool value) = 0;
    // The rows the sheet says it spans (its stated size), before its first cell: a hint for the
    // progress of a store that runs while the rest is still read, never a bound on what is read.
    virtual void setStatedRows(int /*rows*/) {}
};

}  // namespace velm::excel
