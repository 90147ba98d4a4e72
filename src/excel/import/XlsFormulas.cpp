#include "XlsFormulas.h"
#include "CellValues.h"
#include "SheetData.h"
#include <algorithm>
#include <cstring>
#include <optional>

namespace velm::excel {

namespace {

constexpr std::uint32_t kBof = 0x0809, kEof = 0x000A, kBoundSheet = 0x0085, kFilePass = 0x002F, kFormula = 0x0006,
                        kString = 0x0207, kContinue = 0x003C, kSharedFormula = 0x04BC, kArray = 0x0221, kTable = 0x0236;
constexpr std::uint32_t kBiff8 = 0x0600, kBiff5 = 0x0500;
// The columns the format holds.
constexpr int kFormatColumns = 256;

std::uint32_t U16(std::string_view b, std::size_t at) {
    return std::uint8_t(b[at]) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t U32(std::string_view b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

struct Record {
    std::uint32_t type = 0;
    std::string_view data;
};

// The records of the stream from an offset on; none past one whose length reaches past the stream.
class Records {
public:
    Records(std::string_view stream, std::size_t at) : stream_(stream), at_(at) {}
    bool next(Record& r) {
        if (at_ > stream_.size() || stream_.size() - at_ < 4) return false;
        const std::size_t length = U16(stream_, at_ + 2);
        if (stream_.size() - at_ - 4 < length) return false;
        r = {U16(stream_, at_), stream_.substr(at_ + 4, length)};
        at_ += 4 + length;
        return true;
    }
    // The type of the record that next() gives next; 0 when there is none.
    std::uint32_t peek() const {
        Records copy = *this;
        Record r;
        return copy.next(r) ? r.type : 0;
    }

private:
    std::string_view stream_;
    std::size_t at_;
};

// The text an error result shows, by the code the format gives it.
std::optional<QString> ErrorText(std::uint8_t code) {
    switch (code) {
    case 0x00: return QStringLiteral("#NULL!");
    case 0x07: return QStringLiteral("#DIV/0!");
    case 0x0F: return QStringLiteral("#VALUE!");
    case 0x17: return QStringLiteral("#REF!");
    case 0x1D: return QStringLiteral("#NAME?");
    case 0x24: return QStringLiteral("#NUM!");
    case 0x2A: return QStringLiteral("#N/A");
    case 0x2B: return QStringLiteral("#GETTING_DATA");
    default: return std::nullopt;
    }
}

// Characters of a string as the format lays them out: one byte each (the low bytes of UTF-16)
// or two.
void AppendChars(QString& out, std::string_view bytes, bool wide) {
    if (!wide) {
        out += QString::fromLatin1(bytes.data(), qsizetype(bytes.size()));
        return;
    }
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) out += QChar(char16_t(U16(bytes, i)));
}

class SheetFormulas {
public:
    SheetFormulas(std::unordered_map<std::uint32_t, XlsFormulaResult>& results, int& rows, int& columns, bool biff8,
                  bool encrypted)
        : results_(results), rows_(rows), columns_(columns), biff8_(biff8), encrypted_(encrypted) {}

    void read(Records records) {
        Record r;
        int depth = 0;
        while (records.next(r)) {
            if (r.type == kBof)
                ++depth;
            else if (r.type == kEof && --depth <= 0)
                break;
            // A sheet's records, not those of a chart inside it.
            if (depth != 1 || r.type != kFormula) continue;
            if (r.data.size() < 14) continue;  // no room for a result: no cell the format knows
            const int row = int(U16(r.data, 0)), column = int(U16(r.data, 2));
            if (column >= kFormatColumns) continue;
            if (encrypted_) refuse(row, column, QStringLiteral("книга зашифрована паролем"));
            const std::string_view result = r.data.substr(6, 8);
            if (U16(result, 6) != 0xFFFF) {
                double value = 0;
                std::memcpy(&value, result.data(), sizeof value);
                put(row, column, value);
                continue;
            }
            switch (std::uint8_t(result[0])) {
            case 0: put(row, column, stringAfter(records, row, column)); break;
            case 1: put(row, column, XlsFormulaResult(std::in_place_type<bool>, result[2] != 0)); break;
            case 2:
                if (const auto text = ErrorText(std::uint8_t(result[2])))
                    put(row, column, *text);
                else
                    refuse(row, column, QStringLiteral("неизвестный код ошибки %1").arg(std::uint8_t(result[2])));
                break;
            case 3: put(row, column, QString()); break;
            default: refuse(row, column, QStringLiteral("результат неизвестного вида %1").arg(std::uint8_t(result[0])));
            }
        }
    }

private:
    // The text of the STRING record that follows a formula of a text result (after the records
    // of a formula shared or entered for a range, if any), its characters going on in the
    // CONTINUE records after it.
    QString stringAfter(Records& records, int row, int column) {
        const QString missing = QStringLiteral("текст результата не записан в файле");
        Record r;
        for (;;) {
            const std::uint32_t type = records.peek();
            if (type != kSharedFormula && type != kArray && type != kTable) break;
            records.next(r);
        }
        if (records.peek() != kString || !records.next(r)) refuse(row, column, missing);
        const QString cut = QStringLiteral("текст результата обрывается");
        if (r.data.size() < (biff8_ ? 3u : 2u)) refuse(row, column, cut);
        std::size_t left = U16(r.data, 0);
        QString text;
        if (!biff8_) {
            // Bytes of the workbook's code page: only ASCII reads the same in every one of them.
            const std::string_view bytes = r.data.substr(2);
            if (bytes.size() < left) refuse(row, column, cut);
            for (std::size_t i = 0; i < left; ++i)
                if (std::uint8_t(bytes[i]) >= 0x80)
                    refuse(row, column,
                           QStringLiteral("текст результата записан в кодовой странице книги Excel 5.0/95"));
            return QString::fromLatin1(bytes.data(), qsizetype(left));
        }
        bool wide = (r.data[2] & 0x01) != 0;
        std::string_view chars = r.data.substr(3);
        for (;;) {
            const std::size_t width = wide ? 2 : 1, here = std::min(left, chars.size() / width);
            AppendChars(text, chars.substr(0, here * width), wide);
            left -= here;
            if (left == 0) return text;
            // The rest in the next record, after a byte saying how wide its characters are.
            if (records.peek() != kContinue || !records.next(r) || r.data.empty()) refuse(row, column, cut);
            wide = (r.data[0] & 0x01) != 0;
            chars = r.data.substr(1);
        }
    }

    void put(int row, int column, XlsFormulaResult value) {
        results_[std::uint32_t(row) << 16 | std::uint32_t(column)] = std::move(value);
        rows_ = std::max(rows_, row + 1);
        columns_ = std::max(columns_, column + 1);
    }

    [[noreturn]] static void refuse(int row, int column, const QString& why) {
        throw SheetRefused(QStringLiteral("результат формулы в ячейке %1 (строка %2, столбец %3) не прочитан: %4")
                               .arg(CellName(row, column))
                               .arg(row + 1)
                               .arg(column + 1)
                               .arg(why));
    }

    std::unordered_map<std::uint32_t, XlsFormulaResult>& results_;
    int& rows_;
    int& columns_;
    bool biff8_;
    bool encrypted_;
};

}  // namespace

XlsFormulaResults::XlsFormulaResults(std::string_view workbook) {
    Records globals(workbook, 0);
    Record r;
    if (!globals.next(r) || r.type != kBof || r.data.size() < 2) return;
    const std::uint32_t version = U16(r.data, 0);
    if (version != kBiff8 && version != kBiff5) return;
    bool encrypted = false;
    std::optional<std::uint32_t> sheetAt;
    while (globals.next(r) && r.type != kEof) {
        if (r.type == kFilePass) encrypted = true;
        // The first sheet, which the parser reads: where its records begin.
        if (r.type == kBoundSheet && r.data.size() >= 4 && !sheetAt) sheetAt = U32(r.data, 0);
    }
    if (!sheetAt) return;
    SheetFormulas(results_, rows_, columns_, version == kBiff8, encrypted).read(Records(workbook, *sheetAt));
}

const XlsFormulaResult* XlsFormulaResults::at(int row, int column) const {
    if (results_.empty() || row < 0 || column < 0 || row > 0xFFFF || column > 0xFFFF) return nullptr;
    const auto it = results_.find(std::uint32_t(row) << 16 | std::uint32_t(column));
    return it == results_.end() ? nullptr : &it->second;
}

}  // namespace velm::excel
