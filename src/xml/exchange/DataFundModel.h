#pragma once
// What the data-fund export walks: the seven valuation groups (one per calculation type), the
// subgroups of calculation type 3 with the value definition stored for each, and the valuation
// factors in use with their qualitative values. Built from the project at the start of a run.

#include "model3/engine/ModelRecords.h"

#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::xml::exchange {

// One valuation group: calculation type `number`.
struct FdGroup {
    int number = 0;
    QString name;  // "1 группа"
    QString code;  // the 12-digit code written as every plot's use
};
const std::array<FdGroup, 7>& DataFundGroups();

// One value of a qualitative factor (a row of FQValues).
struct FdFactorValue {
    qint64 id = 0;
    QString text;  // at most 99 characters
    qint64 code = 0;
};

// A valuation factor used by some grouping.
struct FdFactor {
    qint64 id = 0;
    QString name;
    bool numeric = true;
    QString unit;                       // numeric factors, trimmed
    std::vector<FdFactorValue> values;  // qualitative factors, in table order

    // The value whose code is `code`; null when there is none.
    const FdFactorValue* ValueOfCode(qint64 code) const;
};

// A subgroup of a type-3 grouping (a leaf of Groups3) and how its value is defined.
struct FdSubgroup {
    qint64 id = 0;
    qint64 parentId = 0;
    QString name;
    int aspCode = -1;          // Parcels3St.AspCode (null reads as 0); -1 without a row
    bool wayChosen = false;    // Parcels3St.AspCode is not null
    model3::StoredModel model; // with a usable model (aspCode 1 to 3)
    QString unusable;          // why a subgroup valued otherwise than by a reference plot cannot
                               // be written (no row, no model, a damaged stored model); empty: it can

    bool ByReferencePlot() const { return aspCode == 0; }
    // The model's factor ids in model order ("FF12" and "FI12" both give 12).
    std::vector<qint64> ModelFactorIds() const;
};

// The leaf subgroups of every grouping in the order of Groups3's rows, with their value
// definitions. Stored models are read through their checked decoder: a model whose blocks
// are short, overlong or disagree with its factor list makes the subgroup unusable (with the
// reason), never a read past its data.
std::vector<FdSubgroup> LoadDataFundSubgroups(const db::Connection& c);

// The factors used by some grouping, in the order of their ids, with the qualitative values.
std::vector<FdFactor> LoadDataFundFactors(const db::Connection& c);

// The factor of that id in the list; null when it is not there.
const FdFactor* FindFactor(const std::vector<FdFactor>& factors, qint64 id);

}  // namespace velm::xml::exchange
