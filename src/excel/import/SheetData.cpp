#include "SheetData.h"
#include "CellValues.h"
#include <algorithm>
#include <iterator>

namespace velm::excel {

SheetData::Cell* SheetData::cellFor(int row, int column) {
    if (row < 0 || column < 0 || row >= kMaxRows || column >= kMaxColumns) return nullptr;
    if (static_cast<size_t>(row) >= rows_.size()) rows_.resize(static_cast<size_t>(row) + 1);
    auto& r = rows_[static_cast<size_t>(row)];
    if (static_cast<size_t>(column) >= r.size()) r.resize(static_cast<size_t>(column) + 1);
    if (column + 1 > columns_) columns_ = column + 1;
    return &r[static_cast<size_t>(column)];
}

const SheetData::Cell* SheetData::cellAt(int row, int column) const {
    if (row < 1 || column < 1 || static_cast<size_t>(row) > rows_.size()) return nullptr;
    const auto& r = rows_[static_cast<size_t>(row) - 1];
    if (static_cast<size_t>(column) > r.size()) return nullptr;
    return &r[static_cast<size_t>(column) - 1];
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
    strings_.push_back(s);
    return static_cast<int>(strings_.size() - 1);
}

void SheetData::setString(int row, int column, int index) {
    if (index < 0 || static_cast<size_t>(index) >= strings_.size()) return;
    if (Cell* c = cellFor(row, column)) *c = Cell{Cell::String, static_cast<std::uint32_t>(index), 0};
}

int SheetData::addSharedString(std::string_view utf8) {
    sharedBytes_.append(utf8);
    sharedEnds_.push_back(sharedBytes_.size());
    return static_cast<int>(sharedEnds_.size() - 1);
}

void SheetData::setSharedString(int row, int column, std::uint32_t sharedIndex) {
    if (Cell* c = cellFor(row, column)) *c = Cell{Cell::Shared, sharedIndex, 0};
}

void SheetData::setNumber(int row, int column, double value) {
    if (Cell* c = cellFor(row, column)) *c = Cell{Cell::Number, 0, value};
}

void SheetData::setBool(int row, int column, bool value) {
    if (Cell* c = cellFor(row, column)) *c = Cell{Cell::Bool, value ? 1u : 0u, 0};
}

void SheetData::appendBlock(SheetData&& block, int firstRow) {
    const auto offset = static_cast<std::uint32_t>(strings_.size());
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
    for (int r = std::max(first, 1); r <= to; ++r) std::vector<Cell>().swap(rows_[static_cast<size_t>(r) - 1]);
}

void SheetData::clear() {
    rows_.clear();
    strings_.clear();
    sharedBytes_.clear();
    sharedEnds_.clear();
    columns_ = 0;
}

}  // namespace velm::excel
