#include "XlsStructure.h"
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velm::excel {

namespace {

constexpr std::uint32_t kEndOfChain = 0xFFFFFFFE;
constexpr std::uint32_t kFreeSector = 0xFFFFFFFF;
constexpr int kRecordSst = 0x00FC, kRecordContinue = 0x003C, kRecordEof = 0x000A, kRecordDimensions = 0x0200;
// The largest sheet the format holds.
constexpr std::uint32_t kMaxRows = 65536, kMaxColumns = 256;

std::uint32_t U16(std::string_view b, std::size_t at) {
    return std::uint8_t(b[at]) | std::uint32_t(std::uint8_t(b[at + 1])) << 8;
}
std::uint32_t U32(std::string_view b, std::size_t at) { return U16(b, at) | U16(b, at + 2) << 16; }

// The compound file: its sectors and their allocation table, enough to read one stream.
class CompoundFile {
public:
    explicit CompoundFile(std::string_view file) : file_(file) {}

    // The named stream of the root storage, from its sectors or from the mini stream. Nothing,
    // with no damage named, when the file is not a compound file or has no such stream (left to
    // the parser); nothing, with the damage named, when the sectors cannot be followed.
    std::optional<std::string> stream(std::u16string_view name1, std::u16string_view name2) {
        if (file_.size() < 512 || file_.substr(0, 8) != std::string_view("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8))
            return std::nullopt;
        const std::uint32_t shift = U16(file_, 30);
        if (shift != 9 && shift != 12) return std::nullopt;
        sector_ = std::size_t(1) << shift;
        if (!readFat()) {
            damage = QStringLiteral("таблица размещения секторов выходит за файл");
            return std::nullopt;
        }
        const auto directory = chain(U32(file_, 48), SIZE_MAX);
        if (!directory) {
            damage = QStringLiteral("цепочка секторов каталога разорвана");
            return std::nullopt;
        }
        const std::uint32_t cutoff = U32(file_, 56);
        for (std::size_t at = 0; at + 128 <= directory->size(); at += 128) {
            const std::string_view entry = std::string_view(*directory).substr(at, 128);
            if (entry[66] != 2) continue;  // not a stream
            const std::uint32_t nameBytes = U16(entry, 64);
            if (nameBytes < 2 || nameBytes > 64) continue;
            std::u16string name;
            for (std::size_t i = 0; i + 2 < nameBytes; i += 2) name += char16_t(U16(entry, i));
            if (name != name1 && name != name2) continue;
            const std::uint32_t size = U32(entry, 120);
            if (size < cutoff) return miniStream(*directory, U32(entry, 116), size);
            auto out = chain(U32(entry, 116), size);
            if (!out) damage = QStringLiteral("цепочка секторов книги разорвана");
            return out;
        }
        return std::nullopt;
    }

    QString damage;

private:
    std::size_t sectors() const { return file_.size() < sector_ ? 0 : file_.size() / sector_ - 1; }
    std::string_view sectorAt(std::uint32_t s) const { return file_.substr((std::size_t(s) + 1) * sector_, sector_); }

    bool readFat() {
        std::vector<std::uint32_t> fatSectors;
        for (std::size_t i = 0; i < 109; ++i) fatSectors.push_back(U32(file_, 76 + 4 * i));
        std::uint32_t difat = U32(file_, 68);
        // A chain of the table's own sectors is followed at most once round the file.
        for (std::size_t n = U32(file_, 72), steps = 0; n > 0 && difat < sectors() && steps < sectors(); --n, ++steps) {
            const std::string_view s = sectorAt(difat);
            for (std::size_t i = 0; i + 4 < sector_; i += 4) fatSectors.push_back(U32(s, i));
            difat = U32(s, sector_ - 4);
        }
        for (const std::uint32_t s : fatSectors) {
            if (fat_.size() >= sectors()) break;  // entries past the file's sectors name nothing
            if (s == kFreeSector) continue;
            if (s >= sectors()) return false;
            const std::string_view b = sectorAt(s);
            for (std::size_t i = 0; i < sector_; i += 4) fat_.push_back(U32(b, i));
        }
        return !fat_.empty();
    }

    // A stream smaller than the cutoff: its small sectors in the mini stream, which the root
    // entry (the first of the directory) keeps in ordinary sectors, followed through their own
    // allocation table.
    std::optional<std::string> miniStream(std::string_view directory, std::uint32_t start, std::size_t size) {
        const auto broken = [this] {
            damage = QStringLiteral("цепочка малых секторов книги разорвана");
            return std::nullopt;
        };
        const std::uint32_t shift = U16(file_, 32);
        if (directory.size() < 128 || shift != 6) return broken();  // 64 bytes in every version
        const auto mini = chain(U32(directory, 116), U32(directory, 120));
        const auto table = chain(U32(file_, 60), SIZE_MAX);
        if (!mini || !table) return broken();
        const std::size_t miniSector = std::size_t(1) << shift, entries = table->size() / 4;
        std::string out;
        for (std::size_t steps = 0; out.size() < size; ++steps) {
            if (start == kEndOfChain || start >= entries || steps > entries ||
                (std::size_t(start) + 1) * miniSector > mini->size())
                return broken();
            out.append(*mini, std::size_t(start) * miniSector, miniSector);
            start = U32(*table, std::size_t(start) * 4);
        }
        out.resize(size);
        return out;
    }

    // The sectors of a chain end to end, cut to `size`; nothing for a chain that leaves the file
    // or the table, loops, or ends early.
    std::optional<std::string> chain(std::uint32_t s, std::size_t size) const {
        std::string out;
        for (std::size_t steps = 0; s != kEndOfChain && size != 0; ++steps) {
            if (s >= sectors() || s >= fat_.size() || steps > fat_.size()) return std::nullopt;
            out.append(sectorAt(s));
            if (out.size() >= size) break;
            s = fat_[s];
        }
        if (size != SIZE_MAX) {
            if (out.size() < size) return std::nullopt;
            out.resize(size);
        }
        return out;
    }

    std::string_view file_;
    std::size_t sector_ = 512;
    std::vector<std::uint32_t> fat_;
};

// The shared-string table's records: the SST record and the CONTINUE records after it.
std::vector<std::string_view> StringTableRecords(std::string_view workbook) {
    std::vector<std::string_view> records;
    for (std::size_t at = 0; at + 4 <= workbook.size();) {
        const std::uint32_t type = U16(workbook, at), length = U16(workbook, at + 2);
        if (at + 4 + length > workbook.size()) break;
        const std::string_view data = workbook.substr(at + 4, length);
        at += 4 + length;
        if (type == kRecordSst && records.empty())
            records.push_back(data);
        else if (type == kRecordContinue && !records.empty())
            records.push_back(data);
        else if (!records.empty() || type == kRecordEof)
            break;
    }
    return records;
}

// A sheet's size beyond what the format holds: the parser sizes its table of cells by it, and the
// product overflows.
QString DimensionsDamage(std::string_view workbook) {
    for (std::size_t at = 0; at + 4 <= workbook.size();) {
        const std::uint32_t type = U16(workbook, at), length = U16(workbook, at + 2);
        if (at + 4 + length > workbook.size()) break;
        if (type == kRecordDimensions && length >= 12) {
            const std::uint32_t rows = U32(workbook, at + 8), columns = U16(workbook, at + 14);
            if (rows > kMaxRows || columns > kMaxColumns)
                return QStringLiteral("размеры листа %1 × %2 больше допустимых форматом").arg(rows).arg(columns);
        }
        at += 4 + length;
    }
    return {};
}

// Walks the strings as the format lays them out, and names the first place where a length
// reaches past what the parser can follow: a string's header outside its record, its characters
// running on past the one CONTINUE record the parser joins, or its formatting runs and extra
// data reaching past the next record.
QString TableDamage(const std::vector<std::string_view>& records) {
    if (records.empty()) return {};
    if (records[0].size() < 8) return QStringLiteral("таблица строк короче своего заголовка");
    const std::uint32_t count = U32(records[0], 4);
    std::size_t record = 0, at = 8;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string_view r = records[record];
        if (at >= r.size()) {
            if (++record == records.size()) return {};  // fewer strings than counted: the parser stops
            at -= r.size();
            r = records[record];
            if (at >= r.size()) return QStringLiteral("строка %1 начинается за концом записи").arg(i + 1);
        }
        if (at + 3 > r.size()) return QStringLiteral("заголовок строки %1 выходит за запись").arg(i + 1);
        const std::uint32_t chars = U16(r, at), flags = std::uint8_t(r[at + 2]);
        std::size_t header = 3, skip = 0;
        if (flags & 0x08) {
            header += 2;
            if (at + header <= r.size()) skip += 4 * std::size_t(U16(r, at + 3));
        }
        if (flags & 0x04) {
            if (at + header + 4 <= r.size()) skip += U32(r, at + header);
            header += 4;
        }
        if (at + header > r.size()) return QStringLiteral("заголовок строки %1 выходит за запись").arg(i + 1);
        at += header;
        const std::size_t bytes = std::size_t(chars) * ((flags & 0x01) ? 2 : 1);
        if (at + bytes > r.size()) {
            // The characters go on in the next record, after a byte of their own flags.
            const std::size_t taken = (flags & 0x01) ? (r.size() - at) / 2 : r.size() - at;
            if (++record == records.size()) return QStringLiteral("строка %1 обрывается с концом таблицы").arg(i + 1);
            r = records[record];
            if (r.empty()) return QStringLiteral("строка %1 обрывается с концом записи").arg(i + 1);
            const std::size_t rest = (chars - taken) * ((r[0] & 0x01) ? 2 : 1);
            if (1 + rest > r.size()) return QStringLiteral("строка %1 длиннее двух записей").arg(i + 1);
            at = 1 + rest;
        } else {
            at += bytes;
        }
        at += skip;
        if (at > r.size() && record + 1 < records.size() && at - r.size() > records[record + 1].size())
            return QStringLiteral("оформление строки %1 выходит за следующую запись").arg(i + 1);
    }
    return {};
}

}  // namespace

std::optional<std::string> XlsWorkbookStream(const QByteArray& file) {
    CompoundFile compound(std::string_view(file.constData(), std::size_t(file.size())));
    return compound.stream(u"Workbook", u"Book");
}

QString XlsStructureDamage(const QByteArray& file) {
    CompoundFile compound(std::string_view(file.constData(), std::size_t(file.size())));
    const auto workbook = compound.stream(u"Workbook", u"Book");
    if (!workbook) return compound.damage;
    const QString damage = TableDamage(StringTableRecords(*workbook));
    return damage.isEmpty() ? DimensionsDamage(*workbook) : damage;
}

}  // namespace velm::excel
