#pragma once
// The first worksheet of a workbook, held in memory: numbers as numbers, texts in one pool.
// Only the cells that hold something take room: a row keeps its cells by column, so a single
// value in the sheet's last column costs what a value in its first does.
#include "RowQueue.h"
#include <QString>
#include <algorithm>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace velm::excel {

// A sheet the program does not read on: it holds more than the program takes from one workbook,
// or what it holds makes no sense. The text (Russian) says why, as the end of "Файл … не прочитан: …".
class SheetRefused : public std::runtime_error {
public:
    explicit SheetRefused(const QString& reason) : std::runtime_error(reason.toStdString()), text(reason) {}
    QString text;
};

class SheetData {
public:
    // The largest sheet the readers keep (the limits of the .xlsx format).
    static constexpr int kMaxRows = 1048576;
    static constexpr int kMaxColumns = 16384;
    // The most one sheet in memory holds: cells with a value, and bytes of text. Far above a
    // region's list of plots read whole, far below what would exhaust the program.
    static constexpr std::size_t kMaxCells = std::size_t(1) << 24;
    static constexpr std::size_t kMaxTextBytes = std::size_t(512) << 20;
    // The longest text one cell (or one shared string) may bring: bytes of UTF-8, or UTF-16
    // units (never more than the bytes of the same text). Far above the 32,767 characters of a
    // cell in the office programs, far below what a hostile file could make the program copy.
    static constexpr std::size_t kMaxCellTextBytes = std::size_t(1) << 20;

    // Rows and columns up to the last used cell (0 for an empty sheet).
    int rowCount() const { return dropped_ + static_cast<int>(rows_.size()); }
    // The rows the sheet has in its file, those a read counted without keeping them included.
    int rowsInFile() const { return std::max(rowCount(), rowsCounted_); }
    // Counts the sheet's rows up to `rows` without keeping any.
    void countRowsUpTo(int rows) { rowsCounted_ = std::max(rowsCounted_, std::min(rows, kMaxRows)); }
    int columnCount() const { return columns_; }

    // The cell's text, 1-based; empty outside the used range. Numbers are written with "."
    // as decimal point (NumberText), dates as "dd.MM.yyyy", booleans as "ИСТИНА"/"ЛОЖЬ".
    QString text(int row, int column) const;
    // The bytes of a text cell kept as the file gives it (UTF-8), 1-based, as long as its row is
    // held; nothing for any other cell, whose text() is then made from what it holds.
    std::optional<std::string_view> utf8(int row, int column) const;
    // The value of a number cell, 1-based; nothing for any other cell.
    std::optional<double> number(int row, int column) const;
    bool isEmpty(int row, int column) const;
    // The columns (1-based, ascending) of the cells row `row` holds, whatever their value.
    void forEachCellOfRow(int row, const std::function<void(int column)>& take) const;

    // Filling, 0-based (as the readers see the sheet); cells outside the limits are ignored.
    // A cell or a text past kMaxCells or kMaxTextBytes throws SheetRefused.
    int addString(const QString& s);  // returns its index in the pool
    void setString(int row, int column, int index);
    // The workbook's table of shared strings, which cells name by its own numbering; kept as the
    // file gives them (UTF-8, end to end), a text made only when a cell is read: a region's sheet
    // has millions of them.
    int addSharedString(std::string_view utf8);
    void setSharedString(int row, int column, std::uint32_t sharedIndex);
    void setText(int row, int column, const QString& s) { setString(row, column, addString(s)); }
    // A text kept as the file gives it, made into a QString only when read; it leaves with its row.
    void setUtf8Text(int row, int column, std::string_view utf8);
    void setNumber(int row, int column, double value);
    void setBool(int row, int column, bool value);
    void clear();
    // Makes the sheet count at least `rows` rows (the rows added are empty).
    void extendRows(int rows);
    // Frees the cells of rows `first` .. `last` (1-based), which then read as empty; the row
    // count stays. A sheet stored while it is read lets go of the rows it has stored.
    void releaseRows(int first, int last);
    // Rows let go of keep their room for rows to come (a few thousand at most): a sheet filled
    // block by block on one thread and let go of on another hands them back to the filling one,
    // which then neither allocates a row's cells nor frees another thread's memory.
    struct SpareRows;
    SpareRows takeSpareRows();
    void addSpareRows(SpareRows&& spare);
    // Moves the rows of `block` to the end of this sheet, its row 0 becoming row `firstRow`
    // (0-based, not before the rows held); its texts and shared strings come along, appended to
    // this sheet's.
    void appendBlock(SheetData&& block, int firstRow);

private:
    struct Cell {
        enum Kind : std::uint8_t { Empty, Number, String, Shared, Bool, Utf8 };
        union {
            double number = 0;
            struct {
                std::uint32_t offset, size;
            } bytes;  // of a Utf8 cell, in its piece
        };
        std::uint32_t index = 0;   // string pool index, text piece, or the boolean
        std::uint16_t column = 0;  // 0-based
        Kind kind = Empty;
    };
    // A row's cells in ascending columns.
    using Row = std::vector<Cell>;
    std::vector<Row> spare_;  // emptied, their room kept
    Cell* cellFor(int row, int column);
    // Row `row` (0-based) as held, or null for a row let go of from the front.
    Row* heldRow(int row);
    const Row* heldRow(int row) const;
    const Cell* cellAt(int row, int column) const;
    void set(int row, int column, Cell::Kind kind, std::uint32_t index, double number);
    void addTextBytes(std::size_t bytes);

    // The shared strings, back to back in pieces of at most kMaxCellTextBytes, so that the table
    // grows a piece at a time instead of being copied whole each time it doubles (a region's
    // sheet hands over tens of megabytes of them). A string never spans two pieces; its place is
    // piece × kMaxCellTextBytes + offset, and it ends where the next one begins in its piece, or
    // at the end of what its piece holds.
    void keepSharedString(std::string_view utf8);
    std::string_view sharedString(std::uint32_t index) const;

    // The rows from row `dropped_` on: rows let go of at the front of the sheet (a sheet stored
    // while it is read) leave it altogether, so its memory follows the rows still held.
    // The bytes of the Utf8 cells, a piece at a time in the order they came; a piece goes once
    // none of its texts is held any more.
    struct TextPiece {
        std::string bytes;
        std::uint32_t live = 0;  // texts of held cells in it
    };
    void releasePieceText(std::uint32_t piece);
    std::vector<std::unique_ptr<TextPiece>> pieces_;

    // Rows before that still hold cells (a header row kept while the rows below it are let go
    // of) wait in `early_`.
    RowQueue<Row> rows_;
    int dropped_ = 0;
    std::map<int, Row> early_;
    // The texts of the cells that hold their own, numbered from 0 in the order they came; those
    // before `stringsDropped_` have left with their rows, but for the ones rows still held kept
    // aside hold (`earlyStrings_`).
    const QString* stringAt(std::uint32_t index) const;
    std::uint32_t stringCount() const { return stringsDropped_ + static_cast<std::uint32_t>(strings_.size()); }
    void dropReleasedStrings(std::uint32_t upTo);
    std::deque<QString> strings_;
    std::uint32_t stringsDropped_ = 0;
    std::map<std::uint32_t, QString> earlyStrings_;
    std::vector<std::string> sharedPieces_;
    std::vector<std::uint32_t> sharedBegins_;
    int columns_ = 0;
    int rowsCounted_ = 0;
    std::size_t lastRowCells_ = 1;  // of the row last given a cell (at most kMaxSpareCells)
    // The row last given a cell, while its place holds: rows added at the end leave it where it
    // is, rows let go of or moved do not (and a copied or moved sheet starts without it).
    struct Filling {
        int row = -1;
        Row* cells = nullptr;
        Filling() = default;
        Filling(const Filling&) {}
        Filling& operator=(const Filling&) {
            row = -1;
            cells = nullptr;
            return *this;
        }
    };
    Filling filling_;
    std::size_t cells_ = 0;      // cells held
    std::size_t textBytes_ = 0;  // bytes of the texts held

public:
    // Spare rows kept at most, and the most cells a spare row keeps room for (a hostile sheet's
    // long rows are let go of).
    static constexpr std::size_t kMaxSpareRows = 2048;
    static constexpr std::size_t kMaxSpareCells = 64;
    struct SpareRows {
        std::vector<Row> rows;
        // Moves rows of `from` here, `count` at most and while these are fewer than
        // kMaxSpareRows; `from` keeps the others.
        void takeFrom(SpareRows& from, std::size_t count) {
            for (; count > 0 && !from.rows.empty() && rows.size() < kMaxSpareRows; --count) {
                rows.push_back(std::move(from.rows.back()));
                from.rows.pop_back();
            }
        }
    };
};

}  // namespace velm::excel
