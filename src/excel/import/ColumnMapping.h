#pragma once
// Pairing the columns of a worksheet with the fields of the target dataset: the three lists of
// the mapping dialog, which fields must be paired, and the RELATION list built on acceptance.
#include "ImportJob.h"
#include "SheetData.h"
#include "platform/db/Field.h"
#include <QString>
#include <QStringList>
#include <vector>

namespace velm::excel {

// A field of the target dataset as the mapping sees it. Tag 0: not offered; 10 or more:
// required; tag modulo 10 equal to 2: captioned as text whatever its type.
struct MappingField {
    QString name;
    QString label;  // display label; "||" is a line break
    db::FieldType type = db::FieldType::Unknown;
    int tag = 0;
};

// The caption of an offered field: the label on one line and a suffix naming its kind.
QString FieldCaption(const MappingField& f);

class ColumnMapping {
public:
    static constexpr int kRequiredFlag = 32768;  // bit 15 of a field item's object

    struct Item {
        QString text;
        int object = 0;  // column: its number; field: index | required flag; pair: column * 65536 + field object
    };

    // Fills the column list from the header cells (cell i is column i + 1; blank titles are not
    // offered, the others cut as a protocol line quotes them) and the field list from the offered
    // fields; drops every pair.
    void fill(const QStringList& headerCells, const std::vector<MappingField>& fields);
    // Drops every pair and both lists.
    void clear();
    // The lists for a workbook shown again: without pairs they are filled (fill()). The pairs
    // stay while every paired column bears the title it was paired by (files of one layout load
    // one after another); the columns not paired are then this workbook's. When a paired column's
    // title differs the lists are filled anew and the answer says why (PairedTitleChange);
    // otherwise it is empty.
    QString offer(const QStringList& headerCells, const std::vector<MappingField>& fields);

    const std::vector<Item>& columns() const { return columns_; }  // alphabetical
    const std::vector<Item>& fields() const { return fields_; }    // alphabetical
    const std::vector<Item>& pairs() const { return pairs_; }      // in the order made
    int unpairedRequired() const { return unpairedRequired_; }

    // Keeps the paired column in the column list for the next pairing (once).
    bool keepColumn = false;

    bool canPair(int column, int field) const;
    bool canAccept() const { return !pairs_.empty() && unpairedRequired_ == 0; }
    // Pairs the column item with the field item (indexes into the lists).
    void pair(int column, int field);
    // Removes a pair, giving its column and field back to their lists; returns the pair to
    // select afterwards (-1 when none is left).
    int unpair(int pairIndex);

    // The pairs as RELATION records, in list order, with the names of `fields` (the list given
    // to fill()) and the titles their columns had in the header cells given to fill().
    RelationList relations(const std::vector<MappingField>& fields) const;

    static bool isRequired(int fieldObject) { return (fieldObject & kRequiredFlag) != 0; }

private:
    static void insertSorted(std::vector<Item>& list, Item item);

    std::vector<Item> columns_, fields_, pairs_;
    QStringList titles_;  // the header cells the lists were filled from
    int unpairedRequired_ = 0;
};

// Whether the pairs fit a workbook. Pairs read columns by their positions: a workbook whose
// paired columns bear other titles than the one the pairs were made on has another layout, and
// its values would go to the wrong fields. The answer names the first paired column whose title
// differs ("в столбце 3 заголовок "…", а при сопоставлении столбцов был "…""); empty when every paired column bears its
// title (blanks around a title do not count), so that workbooks of one layout load one after
// another by the same pairs. A relation without a title is not checked.
// The header cells as the preview shows them (cell i is column i + 1) ...
QString PairedTitleChange(const RelationList& relations, const QStringList& headerCells);
// ... and the header row of a sheet read for loading, where a date shows as its day number.
QString PairedTitleChange(const RelationList& relations, const SheetData& sheet, int headerRow);

}  // namespace velm::excel
