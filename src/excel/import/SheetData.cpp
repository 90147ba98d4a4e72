#include "SheetData.h"
#include "CellValues.h"
#include <QLocale>
#include <algorithm>
#include <iterator>

namespace velm::excel {

namespace {
bool byColumn(const auto& cell, std::uint16_t column) { return cell.column < column; }

SheetRefused tooManyCells() {
    return SheetRefused(QStringLiteral("в его листе больше %1 ячеек со значениями, больше, чем программа "
                                        "принимает из одной книги")
                             .arg(QLocale(QLocale::Russian).toString(qulonglong(SheetData::kMaxCells))));
}
}  // namespace

SheetData::Cell* SheetData::cellFor(int row, int column) {
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns) return nullptr;
    if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
    Row& r = rows_[static_cast<size_t>(row)];
    const auto col = static_cast<std::uint16_t>(column);
    // Cells come in ascending columns as a rule: they go at the end.
    auto at = r.end();
    if (!r.empty() && r.back().column >= col) {
        at = std::lower_bound(r.begin(), r.end(), col, byColumn<Cell>);
        if (at->column == col) return &*at;
    }
    if (cells_ >= kMaxCells) throw tooManyCells();
    ++cells_;
    if (column + 1 > columns_) columns_ = column + 1;
    Cell cell;
    cell.column = col;
    return &*r.insert(at, cell);
}

const SheetData::Cell* SheetData::cellAt(int row, int column) const {
    if (row < 1 || column < 1 || column > kMaxColumns || static_cast<size_t>(row) > rows_.size()) return nullptr;
    const Row& r = rows_[static_cast<size_t>(row) - 1];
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

void SheetData::addTextBytes(std::size_t bytes) {
    if (bytes > kMaxTextBytes - textBytes_)
        throw SheetRefused(QStringLiteral("тексты его листа занимают больше %1 МБ, больше, чем программа "
                                           "принимает из одной книги")
                                .arg(kMaxTextBytes >> 20));
    textBytes_ += bytes;
}

void SheetData::forEachCellOfRow(int row, const std::function<void(int column)>& take) const {
    if (row < 1 || static_cast<size_t>(row) > rows_.size()) return;
    for (const Cell& c : rows_[static_cast<size_t>(row) - 1])
        if (c.kind != Cell::Empty) take(c.column + 1);
}

QString SheetData::text(int row, int column) const {
    const Cell* c = cellAt(row, column);
    if (!c) return {};
    switch (c->kind) {
    case Cell::Number: return NumberText(c->number);
    case Cell::String: return strings_[c->index];
    case Cell::Shared: {
        if (c->index >= sharedEnds_.size()) return {};
        const std::size_t begin = c->index ? sharedEnds_[c->index - 1] : 0;
        return QString::fromUtf8(sharedBytes_.data() + begin, static_cast<qsizetype>(sharedEnds_[c->index] - begin));
    }
    case Cell::Bool: return c->index ? QStringLiteral("ИСТИНА") : QStringLiteral("ЛОЖЬ");
    case Cell::Empty: break;
    }
    return {};
}

std::optional<double> SheetData::number(int row, int column) const {
    const Cell* c = cellAt(row, column);
    if (!c || c->kind != Cell::Number) return std::nullopt;
    return c->number;
}

bool SheetData::isEmpty(int row, int column) const {
    const Cell* c = cellAt(row, column);
    return !c || c->kind == Cell::Empty || text(row, column).isEmpty();
}

int SheetData::addString(const QString& s) {
    addTextBytes(static_cast<std::size_t>(s.size()) * sizeof(char16_t));
    strings_.push_back(s);
    return static_cast<int>(strings_.size() - 1);
}

void SheetData::setString(int row, int column, int index) {
    if (index < 0 || static_cast<size_t>(index) >= strings_.size()) return;
    set(row, column, Cell::String, static_cast<std::uint32_t>(index), 0);
}

int SheetData::addSharedString(std::string_view utf8) {
    addTextBytes(utf8.size());
    sharedBytes_.append(utf8);
    sharedEnds_.push_back(sharedBytes_.size());
    return static_cast<int>(sharedEnds_.size() - 1);
}

void SheetData::setSharedString(int row, int column, std::uint32_t sharedIndex) {
    set(row, column, Cell::Shared, sharedIndex, 0);
}

void SheetData::setNumber(int row, int column, double value) {
    set(row, column, Cell::Number, 0, value);
}

void SheetData::setBool(int row, int column, bool value) {
    set(row, column, Cell::Bool, value ? 1u : 0u, 0);
}

void SheetData::appendBlock(SheetData&& block, int firstRow) {
    const auto offset = static_cast<std::uint32_t>(strings_.size());
    if (block.cells_ > kMaxCells - cells_) throw tooManyCells();
    addTextBytes(block.textBytes_);
    cells_ += block.cells_;
    if (rows_.size() < static_cast<size_t>(firstRow)) rows_.resize(static_cast<size_t>(firstRow));
    for (auto& r : block.rows_) {
        for (Cell& c : r)
            if (c.kind == Cell::String) c.index += offset;
        rows_.push_back(std::move(r));
    }
    strings_.insert(strings_.end(), std::make_move_iterator(block.strings_.begin()),
                    std::make_move_iterator(block.strings_.end()));
    const std::size_t sharedOffset = sharedBytes_.size();
    sharedBytes_.append(block.sharedBytes_);
    for (const std::size_t end : block.sharedEnds_) sharedEnds_.push_back(sharedOffset + end);
    columns_ = std::max(columns_, block.columns_);
    block.clear();
}

void SheetData::releaseRows(int first, int last) {
    const int to = std::min(last, rowCount());
    for (int r = std::max(first, 1); r <= to; ++r) {
        Row& row = rows_[static_cast<size_t>(r) - 1];
        cells_ -= row.size();
        // Texts in place are the row's own: they go with it.
        for (const Cell& c : row)
            if (c.kind == Cell::String) {
                textBytes_ -= static_cast<std::size_t>(strings_[c.index].size()) * sizeof(char16_t);
                strings_[c.index] = QString();
            }
        Row().swap(row);
    }
}

void SheetData::extendRows(int rows) {
    if (rows > 0 && static_cast<size_t>(std::min(rows, kMaxRows)) > rows_.size()) rows_.resize(static_cast<size_t>(std::min(rows, kMaxRows)));
}

void SheetData::clear() {
    rows_.clear();
    strings_.clear();
    sharedBytes_.clear();
    sharedEnds_.clear();
    columns_ = 0;
    cells_ = 0;
    textBytes_ = 0;
}

}  // namespace velm::excel
