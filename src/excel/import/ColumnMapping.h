#pragma once
// Pairing the columns of a worksheet with the fields of the target dataset: the three lists of
// the mapping dialog, which fields must be paired, and the RELATION list built on acceptance.
#include "ImportJob.h"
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
    // to fill()).
    RelationList relations(const std::vector<MappingField>& fields) const;

    static bool isRequired(int fieldObject) { return (fieldObject & kRequiredFlag) != 0; }

private:
    static void insertSorted(std::vector<Item>& list, Item item);

    std::vector<Item> columns_, fields_, pairs_;
    int unpairedRequired_ = 0;
};

}  // namespace velm::excel
