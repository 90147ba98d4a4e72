/*
 * Holds one sheet's cells row by row, each row a list of cells sorted by column, with texts kept
 * in three stores: whole strings, shared strings packed into fixed-size pieces, and UTF-8 texts in
 * pieces that count how many cells still use them. Writers reach a cell through cellFor with
 * 0-based places, filling rows in order; readers go through cellAt with 1-based places. Each
 * change updates the counts of cells and text bytes, and the sheet is refused once either passes
 * its limit. releaseRows lets go of rows already used and keeps their emptied lists as room for
 * later rows; appendBlock joins a sheet filled apart at the end.
 */
#include "SheetData.h"
#include "CellValues.h"
#include "platform/CountWords.h"
#include <QLocale>
#include <algorithm>
#include <iterator>
#include <utility>

namespace velm::excel {

namespace {
// Orders cells by column for lower_bound; it holds because a row's cells stay sorted by column.
bool byColumn(const auto& cell, std::uint16_t column) { return cell.column < column; }

// Built where the limit is met, both in cellFor and in appendBlock; NumberForm picks the noun's
// form for kMaxCells.
SheetRefused tooManyCells() {
    return SheetRefused(QStringLiteral("в его листе больше %1 %2 со значениями, больше, чем программа "
                                        "принимает из одной книги")
                             .arg(QLocale(QLocale::Russian).toString(qulonglong(SheetData::kMaxCells)),
                                  NumberForm(qint64(SheetData::kMaxCells), "ячейки", "ячеек", "ячеек")));
}
}  // namespace

SheetData::Row* SheetData::heldRow(int row) {
    return const_cast<Row*>(std::as_const(*this).heldRow(row));
}

const SheetData::Row* SheetData::heldRow(int row) const {
    // Rows from dropped_ on are still in rows_, at their place minus dropped_; an earlier row is
    // found only if releaseRows set it aside in early_ while it still held cells.
    if (row >= dropped_) return row < rowCount() ? &rows_[static_cast<size_t>(row - dropped_)] : nullptr;
    const auto early = early_.find(row);
    return early != early_.end() ? &early->second : nullptr;
}

// Takes 0-based places and returns null outside the sheet's bounds or for a row already let go of,
// so a write there is dropped without a word.
SheetData::Cell* SheetData::cellFor(int row, int column) {
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns) return nullptr;
    // The cells of a row come one after another: the row is found once for all of them.
    if (row != filling_.row) {
        // Grows the sheet to this row first, so heldRow finds it. filling_ points into rows_,
        // which does not move rows while others come, and it is reset wherever rows are moved.
        extendRows(row + 1);
        // A sheet is filled in row order: a row let go of is not written again.
        Row* held = heldRow(row);
        if (!held) return nullptr;
        filling_.row = row;
        filling_.cells = held;
    }
    Row& r = *filling_.cells;
    // A row without room takes a spare list left by a released row, or reserves as many cells as
    // the last row filled had, capped at kMaxSpareCells.
    if (r.capacity() == 0) {
        if (!spare_.empty()) {
            r = std::move(spare_.back());
            spare_.pop_back();
        } else {
            // A row has as many cells as the one before as a rule: its room taken at once
            // instead of grown a cell at a time.
            r.reserve(lastRowCells_);
        }
    }
    const auto col = static_cast<std::uint16_t>(column);
    // Cells come in ascending columns as a rule: they go at the end.
    auto at = r.end();
    if (!r.empty() && r.back().column >= col) {
        // Reached only when the new column is not past the last one. Example: cells at columns 2
        // and 5 and a write to 3: lower_bound stops at 5 and the new cell goes before it. A write
        // to 5 returns the existing cell, so it is not counted twice.
        at = std::lower_bound(r.begin(), r.end(), col, byColumn<Cell>);
        if (at->column == col) return &*at;
    }
    // Checked only for a new cell, so rewriting a cell never throws.
    if (cells_ >= kMaxCells) throw tooManyCells();
    ++cells_;
    if (column + 1 > columns_) columns_ = column + 1;
    Cell cell;
    cell.column = col;
    Cell* added = at == r.end() ? &r.emplace_back(cell) : &*r.insert(at, cell);
    lastRowCells_ = std::min(r.size(), kMaxSpareCells);
    return added;
}

// Takes 1-based places, unlike cellFor. A row filled from its first column without gaps answers
// without a search.
const SheetData::Cell* SheetData::cellAt(int row, int column) const {
    if (row < 1 || column < 1 || column > kMaxColumns) return nullptr;
    const Row* held = heldRow(row - 1);
    if (!held) return nullptr;
    const Row& r = *held;
    const auto col = static_cast<std::uint16_t>(column - 1);
    // A row filled from its first column holds column c at c.
    if (col < r.size() && r[col].column == col) return &r[col];
    const auto at = std::lower_bound(r.begin(), r.end(), col, byColumn<Cell>);
    return at != r.end() && at->column == col ? &*at : nullptr;
}

void SheetData::set(int row, int column, Cell::Kind kind, std::uint32_t index, double number) {
    if (Cell* c = cellFor(row, column)) {
        c->kind = kind;
        c->index = index;
        c->number = number;
    }
}

// Written as a subtraction so that textBytes_ plus bytes cannot wrap. It stays correct because
// textBytes_ only grows through this check.
void SheetData::addTextBytes(std::size_t bytes) {
    if (bytes > kMaxTextBytes - textBytes_)
        throw SheetRefused(QStringLiteral("тексты его листа занимают больше %1 МБ, больше, чем программа "
                                           "принимает из одной книги")
                                .arg(kMaxTextBytes >> 20));
    textBytes_ += bytes;
}

void SheetData::forEachCellOfRow(int row, const std::function<void(int column)>& take) const {
    const Row* held = row >= 1 ? heldRow(row - 1) : nullptr;
    if (!held) return;
    for (const Cell& c : *held)
        if (c.kind != Cell::Empty) take(c.column + 1);
}

// String cells whose row was released read as empty because stringAt returns null for them. Shared
// cells with an index past the shared store also read as empty.
QString SheetData::text(int row, int column) const {
    const Cell* c = cellAt(row, column);
    if (!c) return {};
    switch (c->kind) {
    case Cell::Number: return NumberText(c->number);
    case Cell::String: {
        const QString* text = stringAt(c->index);
        return text ? *text : QString();
    }
    case Cell::Shared: {
        if (c->index >= sharedBegins_.size()) return {};
        const std::string_view s = sharedString(c->index);
        return QString::fromUtf8(s.data(), static_cast<qsizetype>(s.size()));
    }
    case Cell::Utf8: {
        const TextPiece* piece = pieces_[c->index].get();
        if (!piece) return {};
        return QString::fromUtf8(piece->bytes.data() + c->bytes.offset, static_cast<qsizetype>(c->bytes.size));
    }
    case Cell::Bool: return c->index ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    case Cell::Empty: break;
    }
    return {};
}

// Gives bytes only for shared and in-place UTF-8 texts. Number, Bool and String cells give
// nothing, even when they have a text form.
std::optional<std::string_view> SheetData::utf8(int row, int column) const {
    const Cell* c = cellAt(row, column);
    if (!c) return std::nullopt;
    if (c->kind == Cell::Shared && c->index < sharedBegins_.size()) return sharedString(c->index);
    if (c->kind == Cell::Utf8) {
        const TextPiece* piece = pieces_[c->index].get();
        if (piece) return std::string_view(piece->bytes).substr(c->bytes.offset, c->bytes.size);
    }
    return std::nullopt;
}

std::optional<double> SheetData::number(int row, int column) const {
    const Cell* c = cellAt(row, column);
    if (!c || c->kind != Cell::Number) return std::nullopt;
    return c->number;
}

// True also for a cell whose text is "", such as an empty string value.
bool SheetData::isEmpty(int row, int column) const {
    const Cell* c = cellAt(row, column);
    return !c || c->kind == Cell::Empty || text(row, column).isEmpty();
}

// Counted at two bytes per UTF-16 unit. The index returned is the one setString and stringAt take.
int SheetData::addString(const QString& s) {
    addTextBytes(static_cast<std::size_t>(s.size()) * sizeof(char16_t));
    strings_.push_back(s);
    return static_cast<int>(stringCount() - 1);
}

void SheetData::setString(int row, int column, int index) {
    if (index < 0 || static_cast<std::uint32_t>(index) >= stringCount()) return;
    set(row, column, Cell::String, static_cast<std::uint32_t>(index), 0);
}

int SheetData::addSharedString(std::string_view utf8) {
    if (utf8.size() > kMaxCellTextBytes)
        throw SheetRefused(QStringLiteral("в нём есть текст длиннее %1 МБ").arg(kMaxCellTextBytes >> 20));
    addTextBytes(utf8.size());
    keepSharedString(utf8);
    return static_cast<int>(sharedBegins_.size() - 1);
}

void SheetData::keepSharedString(std::string_view utf8) {
    if (sharedPieces_.empty() || sharedPieces_.back().size() + utf8.size() > kMaxCellTextBytes) sharedPieces_.emplace_back();
    std::string& piece = sharedPieces_.back();
    // A text's start is packed as its piece's number times kMaxCellTextBytes plus its offset in
    // the piece. A text never straddles two pieces: when it would overflow the last piece, a new
    // piece is started, and addSharedString refuses any text longer than one piece.
    sharedBegins_.push_back(static_cast<std::uint32_t>((sharedPieces_.size() - 1) * kMaxCellTextBytes + piece.size()));
    piece.append(utf8);
}

std::string_view SheetData::sharedString(std::uint32_t index) const {
    const std::uint32_t begin = sharedBegins_[index];
    const std::string& piece = sharedPieces_[begin / kMaxCellTextBytes];
    const std::size_t offset = begin % kMaxCellTextBytes;
    std::size_t end = piece.size();
    // A text ends where the next one begins if that one starts in the same piece, otherwise at the
    // piece's end. Two equal starts give an empty text.
    if (index + 1 < sharedBegins_.size() && sharedBegins_[index + 1] / kMaxCellTextBytes == begin / kMaxCellTextBytes)
        end = sharedBegins_[index + 1] % kMaxCellTextBytes;
    return std::string_view(piece).substr(offset, end - offset);
}

void SheetData::setSharedString(int row, int column, std::uint32_t sharedIndex) {
    set(row, column, Cell::Shared, sharedIndex, 0);
}

void SheetData::setUtf8Text(int row, int column, std::string_view utf8) {
    // Pieces of about this size: a region's sheet holds a few hundred of them at a time at most.
    constexpr std::size_t kPieceBytes = std::size_t(256) << 10;
    if (utf8.size() > kMaxCellTextBytes)
        throw SheetRefused(QStringLiteral("в нём есть текст длиннее %1 МБ").arg(kMaxCellTextBytes >> 20));
    Cell* c = cellFor(row, column);
    if (!c) return;
    addTextBytes(utf8.size());
    // Texts go in pieces of about 256 KiB. A cell that already held a UTF-8 text gives up its
    // share of the old piece before taking room in the current one.
    if (c->kind == Cell::Utf8) releasePieceText(c->index);
    if (pieces_.empty() || !pieces_.back() || pieces_.back()->bytes.size() + utf8.size() > kPieceBytes)
        pieces_.push_back(std::make_unique<TextPiece>());
    TextPiece& piece = *pieces_.back();
    c->kind = Cell::Utf8;
    c->index = static_cast<std::uint32_t>(pieces_.size() - 1);
    c->bytes = {static_cast<std::uint32_t>(piece.bytes.size()), static_cast<std::uint32_t>(utf8.size())};
    piece.bytes.append(utf8);
    ++piece.live;
}

void SheetData::releasePieceText(std::uint32_t piece) {
    TextPiece* p = pieces_[piece].get();
    // The last piece is never reset, because new texts are still appended to it. Pieces are never
    // erased, so a cell's piece index stays valid.
    if (p && --p->live == 0 && piece + 1 < pieces_.size()) pieces_[piece].reset();
}

void SheetData::setNumber(int row, int column, double value) {
    set(row, column, Cell::Number, 0, value);
}

void SheetData::setBool(int row, int column, bool value) {
    set(row, column, Cell::Bool, value ? 1u : 0u, 0);
}

void SheetData::appendBlock(SheetData&& block, int firstRow) {
    filling_ = {};
    const std::uint32_t offset = stringCount();
    // Both limits are checked before anything of this sheet changes.
    if (block.cells_ > kMaxCells - cells_) throw tooManyCells();
    addTextBytes(block.textBytes_);
    cells_ += block.cells_;
    // Pads this sheet up to firstRow, so the block's first row lands at 0-based place firstRow
    // when the sheet held fewer rows.
    extendRows(firstRow);
    // A last piece nothing holds any more goes before others come after it.
    if (!pieces_.empty() && pieces_.back() && pieces_.back()->live == 0) pieces_.back().reset();
    // The block's String and Utf8 indices are shifted past this sheet's strings and pieces, since
    // the block's stores are appended after them.
    const auto pieceOffset = static_cast<std::uint32_t>(pieces_.size());
    for (std::size_t i = 0; i < block.rows_.size(); ++i) {
        Row& r = block.rows_[i];
        for (Cell& c : r) {
            if (c.kind == Cell::String) c.index += offset;
            if (c.kind == Cell::Utf8) c.index += pieceOffset;
        }
        rows_.push_back(std::move(r));
    }
    for (auto& piece : block.pieces_) pieces_.push_back(std::move(piece));
    strings_.insert(strings_.end(), std::make_move_iterator(block.strings_.begin()),
                    std::make_move_iterator(block.strings_.end()));
    // The block's own shared strings (a sheet filled block by block hands them over apart) come
    // after this sheet's; their bytes were counted with the block's texts above.
    for (std::uint32_t i = 0; i < block.sharedBegins_.size(); ++i) keepSharedString(block.sharedString(i));
    columns_ = std::max(columns_, block.columns_);
    // The block's spare lists join this sheet's, up to kMaxSpareRows. The block is then left
    // empty.
    addSpareRows({std::move(block.spare_)});
    block.clear();
}

// Lets another sheet take this one's spare room through addSpareRows, which keeps at most
// kMaxSpareRows.
SheetData::SpareRows SheetData::takeSpareRows() { return {std::exchange(spare_, {})}; }

void SheetData::addSpareRows(SpareRows&& spare) {
    for (Row& r : spare.rows) {
        if (spare_.size() >= kMaxSpareRows) break;
        spare_.push_back(std::move(r));
    }
}

// Takes 1-based rows first through last, capped at the sheet's end. Each row's in-place texts and
// strings are let go of with it. Shared strings stay, since other cells may use them.
void SheetData::releaseRows(int first, int last) {
    filling_ = {};
    const int to = std::min(last, rowCount());
    std::uint32_t lastString = 0;  // past the last text let go of
    for (int r = std::max(first, 1); r <= to; ++r) {
        Row* held = heldRow(r - 1);
        if (!held) continue;
        Row& row = *held;
        cells_ -= row.size();
        // Texts in place are the row's own: they go with it.
        for (const Cell& c : row) {
            if (c.kind == Cell::Utf8) {
                textBytes_ -= c.bytes.size;
                releasePieceText(c.index);
            } else if (c.kind == Cell::String) {
                if (auto* text = const_cast<QString*>(stringAt(c.index))) {
                    textBytes_ -= static_cast<std::size_t>(text->size()) * sizeof(char16_t);
                    *text = QString();
                }
                // Tracks the index just past the last string let go of, so dropReleasedStrings
                // knows how far the front can go.
                lastString = std::max(lastString, c.index + 1);
            }
        }
        // A list with room up to kMaxSpareCells is kept emptied as spare. Whatever is left in the
        // row is then freed, since clear alone keeps the capacity.
        if (spare_.size() < kMaxSpareRows && row.capacity() > 0 && row.capacity() <= kMaxSpareCells) {
            row.clear();
            spare_.push_back(std::move(row));
        }
        Row().swap(row);
    }
    dropReleasedStrings(lastString);
    // The rows up to the last one let go of leave the front; one that still holds cells waits aside.
    while (!rows_.empty() && dropped_ < to) {
        if (!rows_.front().empty()) early_.emplace(dropped_, std::move(rows_.front()));
        rows_.pop_front();
        ++dropped_;
    }
}

// Indices count the strings already dropped, so the place in strings_ is the index minus
// stringsDropped_.
const QString* SheetData::stringAt(std::uint32_t index) const {
    if (index >= stringsDropped_) return &strings_[index - stringsDropped_];
    const auto early = earlyStrings_.find(index);
    return early != earlyStrings_.end() ? &early->second : nullptr;  // let go of: reads as empty
}

// A string that is not null was never let go of, so it is kept in earlyStrings_ under its index.
void SheetData::dropReleasedStrings(std::uint32_t upTo) {
    // Texts come in the order of their rows: those up to the last one let go of leave the front,
    // and one still held there (a header row's) waits aside.
    while (!strings_.empty() && stringsDropped_ < upTo) {
        if (!strings_.front().isNull()) earlyStrings_.emplace(stringsDropped_, std::move(strings_.front()));
        strings_.pop_front();
        ++stringsDropped_;
    }
}

// Takes a row count, capped at kMaxRows. rows_ holds only rows from dropped_ on. Example: with
// dropped_ at 100, asking for 150 rows leaves 50 in rows_.
void SheetData::extendRows(int rows) {
    const int wanted = std::min(rows, kMaxRows);
    const int count = rowCount();
    if (rows <= 0 || wanted <= count) return;
    // A sheet is filled row after row: one row more as a rule.
    if (wanted == count + 1)
        rows_.emplace_back();
    else
        rows_.resize(static_cast<size_t>(wanted - dropped_));
}

// Spare lists and the size of the last row filled are kept, so a refilled sheet can reuse their
// room.
void SheetData::clear() {
    filling_ = {};
    rows_.clear();
    dropped_ = 0;
    rowsCounted_ = 0;
    early_.clear();
    pieces_.clear();
    strings_.clear();
    stringsDropped_ = 0;
    earlyStrings_.clear();
    sharedPieces_.clear();
    sharedBegins_.clear();
    columns_ = 0;
    cells_ = 0;
    textBytes_ = 0;
}

}  // namespace velm::excel
