/*
 * Keeps the three lists of the column-to-field pairing: columns and fields sorted
 * case-insensitively by caption, pairs in the order made. Each item's integer object encodes a
 * column number, a field index with the required flag, or both for a pair. fill builds the lists
 * afresh, pair and unpair move items between them while counting unpaired required fields, and
 * relations turns pairs into RELATION records by the field list given to fill. offer and
 * PairedTitleChange decide whether kept pairs still fit a workbook by comparing each paired
 * column's title with the one recorded when it was paired.
 */
#include "ColumnMapping.h"
#include "LoadContext.h"
#include "XlsxSheetXml.h"
#include "QuotedText.h"
#include <algorithm>

namespace velm::excel {

namespace {
// Joins the column and field captions in a pair's text; unpair splits that text again at the first
// occurrence.
const QString kArrow = QStringLiteral(" -> ");
}

QString FieldCaption(const MappingField& f) {
    QString caption = f.label.isEmpty() ? f.name : f.label;
    caption.replace(QStringLiteral("||"), QStringLiteral(" "));
    // The text suffix is chosen before the type is looked at, so an Integer field with tag 12
    // (required, last digit 2) is captioned "(текст)".
    if (f.tag % 10 == 2) return caption + QStringLiteral(" (текст)");
    switch (f.type) {
    case db::FieldType::Integer: return caption + QStringLiteral(" (целое число)");
    case db::FieldType::Float: return caption + QStringLiteral(" (дробное число)");
    case db::FieldType::Currency: return caption + QStringLiteral(" (деньги)");
    case db::FieldType::Boolean: return caption + QStringLiteral(" (логика (да/нет))");
    case db::FieldType::DateTime: return caption + QStringLiteral(" (дата время)");
    case db::FieldType::Text: return caption + QStringLiteral(" (текст)");
    case db::FieldType::Memo: return caption + QStringLiteral(" (текст (> 255 символов))");
    default: return caption;
    }
}

void ColumnMapping::insertSorted(std::vector<Item>& list, Item item) {
    // upper_bound puts the item after every caption that compares equal, so equal captions keep
    // their order of arrival, as stable_sort keeps them in fill.
    const auto at = std::upper_bound(list.begin(), list.end(), item, [](const Item& a, const Item& b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    list.insert(at, std::move(item));
}

void ColumnMapping::clear() {
    columns_.clear();
    fields_.clear();
    pairs_.clear();
    titles_.clear();
    unpairedRequired_ = 0;
}

void ColumnMapping::fill(const QStringList& headerCells, const std::vector<MappingField>& fields) {
    clear();
    titles_ = headerCells;
    // Titles as a protocol line quotes them, sorted once: a sheet may have 16,384 columns, and a
    // title a million characters.
    for (int i = 0; i < headerCells.size(); ++i)
        if (!headerCells[i].trimmed().isEmpty()) columns_.push_back({CutForLine(headerCells[i]), i + 1});
    std::stable_sort(columns_.begin(), columns_.end(), [](const Item& a, const Item& b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    // A field index must stay below kRequiredFlag so the flag bit stays apart from it. Example:
    // required field 5 gets object 32768 + 5 = 32773; paired with column 3 the pair's object is 3
    // * 65536 + 32773 = 229381, read back as column 229381 / 65536 = 3 and field 32773 % 32768 =
    // 5.
    for (size_t i = 0; i < fields.size() && i < static_cast<size_t>(kRequiredFlag); ++i) {
        const MappingField& f = fields[i];
        if (f.tag == 0) continue;
        int object = static_cast<int>(i);
        if (f.tag >= 10) {
            ++unpairedRequired_;
            object += kRequiredFlag;
        }
        insertSorted(fields_, {FieldCaption(f), object});
    }
}

QString ColumnMapping::offer(const QStringList& headerCells, const std::vector<MappingField>& fields) {
    if (pairs_.empty()) {
        fill(headerCells, fields);
        return {};
    }
    const QString change = PairedTitleChange(relations(fields), headerCells);
    if (!change.isEmpty()) {
        fill(headerCells, fields);
        return change;
    }
    // An identical header keeps both lists exactly as the user left them, unpaired columns
    // included.
    if (headerCells == titles_) return {};
    // The same paired titles, other columns besides: those are offered as this workbook has them.
    titles_ = headerCells;
    // Indexed by 1-based column number, hence one extra slot; paired columns are left out so none
    // is offered twice, while the field list is kept as it is.
    std::vector<bool> paired(static_cast<size_t>(headerCells.size()) + 1, false);
    for (const Item& p : pairs_)
        if (const int column = p.object / 65536; column >= 1 && column <= headerCells.size())
            paired[static_cast<size_t>(column)] = true;
    columns_.clear();
    for (int i = 0; i < headerCells.size(); ++i)
        if (!paired[static_cast<size_t>(i) + 1] && !headerCells[i].trimmed().isEmpty())
            columns_.push_back({CutForLine(headerCells[i]), i + 1});
    std::stable_sort(columns_.begin(), columns_.end(), [](const Item& a, const Item& b) {
        return QString::compare(a.text, b.text, Qt::CaseInsensitive) < 0;
    });
    return {};
}

bool ColumnMapping::canPair(int column, int field) const {
    return column >= 0 && field >= 0 && static_cast<size_t>(column) < columns_.size() &&
           static_cast<size_t>(field) < fields_.size();
}

void ColumnMapping::pair(int column, int field) {
    if (!canPair(column, field)) return;
    const Item c = columns_[static_cast<size_t>(column)];
    const Item f = fields_[static_cast<size_t>(field)];
    pairs_.push_back({c.text + kArrow + f.text, c.object * 65536 + f.object});
    // Only a field carrying the required flag lowers the count that canAccept waits to reach 0.
    if (isRequired(f.object)) --unpairedRequired_;
    // keepColumn holds for one pairing only: the column stays offered for another field, and the
    // flag resets.
    if (keepColumn)
        keepColumn = false;
    else
        columns_.erase(columns_.begin() + column);
    fields_.erase(fields_.begin() + field);
}

int ColumnMapping::unpair(int pairIndex) {
    if (pairIndex < 0 || static_cast<size_t>(pairIndex) >= pairs_.size()) return -1;
    const Item p = pairs_[static_cast<size_t>(pairIndex)];
    // The captions go back to their lists trimmed, and the column's number and field object come
    // from the pair's object, not from its text.
    const qsizetype arrow = p.text.indexOf(kArrow);
    const QString columnText = p.text.left(arrow).trimmed();
    const QString fieldText = p.text.mid(arrow + kArrow.size()).trimmed();
    const int fieldObject = p.object % 65536;
    if (isRequired(fieldObject)) ++unpairedRequired_;
    insertSorted(columns_, {columnText, p.object / 65536});
    insertSorted(fields_, {fieldText, fieldObject});
    pairs_.erase(pairs_.begin() + pairIndex);
    if (pairs_.empty()) return -1;
    // The pair now at the removed position is selected, or the last one when the removed pair was
    // last.
    return std::min(pairIndex, static_cast<int>(pairs_.size()) - 1);
}

RelationList ColumnMapping::relations(const std::vector<MappingField>& fields) const {
    RelationList out;
    for (const Item& p : pairs_) {
        // % 65536 takes the field object, % kRequiredFlag strips the flag to leave the index into
        // `fields`; a pair whose index is past `fields` gives no relation.
        const size_t index = static_cast<size_t>((p.object % 65536) % kRequiredFlag);
        const int column = p.object / 65536;
        // titles_.value gives an empty title for a column past the header cells, and such a
        // relation is then not checked.
        if (index < fields.size()) out.push_back({column, fields[index].name, titles_.value(column - 1)});
    }
    return out;
}

namespace {
bool SameTitle(const QString& paired, const QString& now) { return paired.trimmed() == now.trimmed(); }

// `titleNow(column, paired)`: the column's title now, or `paired` itself when the cell reads as it.
template <typename TitleNow>
QString FirstTitleChange(const RelationList& relations, TitleNow titleNow) {
    for (const RELATION& r : relations) {
        if (r.ExcelTitle.trimmed().isEmpty()) continue;
        const QString now = titleNow(r.ExcelColumn, r.ExcelTitle);
        if (SameTitle(r.ExcelTitle, now)) continue;
        const QString was = QStringLiteral("а при сопоставлении столбцов был \"%1\"").arg(CutForLine(r.ExcelTitle.trimmed()));
        if (now.trimmed().isEmpty())
            return QStringLiteral("в столбце %1 нет заголовка, %2").arg(QString::number(r.ExcelColumn), was);
        // One pass over the line: a title may itself hold "%1".
        return QStringLiteral("в столбце %1 заголовок \"%2\", %3").arg(QString::number(r.ExcelColumn), CutForLine(now.trimmed()), was);
    }
    return {};
}
}  // namespace

QString PairedTitleChange(const RelationList& relations, const QStringList& headerCells) {
    return FirstTitleChange(relations, [&](int column, const QString&) { return headerCells.value(column - 1); });
}

QString PairedTitleChange(const RelationList& relations, const SheetData& sheet, int headerRow) {
    return FirstTitleChange(relations, [&](int column, const QString& paired) {
        // A date the preview showed as a date is read for loading as its day number.
        if (const auto day = sheet.number(headerRow, column); day && SameTitle(paired, DayNumberText(*day)))
            return paired;
        return sheet.text(headerRow, column);
    });
}

}  // namespace velm::excel
