#pragma once
// The first worksheet of a workbook, held in memory: numbers as numbers, texts in one pool.
#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velm::excel {

class SheetData {
public:
    // The largest sheet the readers keep (the limits of the .xlsx format).
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;

    // Rows and columns up to the last used cell (0 for an empty sheet).
    int rowCount() const { return static_cast<int>(rows_.size()); }
    int columnCount() const { return columns_; }

    // The cell's text, 1-based; empty outside the used range. Numbers are written with "."
    // as decimal point (NumberText), dates as "dd.MM.yyyy", booleans as "ИСТИНА"/"ЛОЖЬ".
    QString text(int row, int column) const;
    // The value of a number cell, 1-based; nothing for any other cell.
    std::optional<double> number(int row, int column) const;
    bool isEmpty(int row, int column) const;

    // Filling, 0-based (as the readers see the sheet); cells outside the limits are ignored.
    int addString(const QString& s);  // returns its index in the pool
    void setString(int row, int column, int index);
    // The workbook's table of shared strings, which cells name by its own numbering; kept as the
    // file gives them (UTF-8, end to end), a text made only when a cell is read: a region's sheet
    // has millions of them.
    int addSharedString(std::string_view utf8);
    void setSharedString(int row, int column, std::uint32_t sharedIndex);
    void setText(int row, int column, const QString& s) { setString(row, column, addString(s)); }
    void setNumber(int row, int column, double value);
    void setBool(int row, int column, bool value);
    void clear();
    // Frees the cells of rows `first` .. `last` (1-based), which then read as empty; the row
    // count stays. A sheet stored while it is read lets go of the rows it has stored.
    void releaseRows(int first, int last);
    // Moves the rows of `block` to the end of this sheet, its row 0 becoming row `firstRow`
    // (0-based, not before the rows held); its texts and shared strings come along, appended to
    // this sheet's.
    void appendBlock(SheetData&& block, int firstRow);

private:
    struct Cell {
        enum Kind : std::uint8_t { Empty, Number, String, Shared, Bool };
        Kind kind = Empty;
        std::uint32_t index = 0;  // string pool index, or the boolean
        double number = 0;
    };
    Cell* cellFor(int row, int column);
    const Cell* cellAt(int row, int column) const;

    std::vector<std::vector<Cell>> rows_;
    std::vector<QString> strings_;
    std::string sharedBytes_;
    std::vector<std::size_t> sharedEnds_;
    int columns_ = 0;
};

}  // namespace velm::excel
