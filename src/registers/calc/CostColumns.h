#pragma once
#include "RegisterSettings.h"
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace velm::registers {

// Which chain of value columns a list carries.
enum class CostFamily {
    AllParcels,      // every calculation type in one list: the family is chosen per row
    Type1,           // specific value, negative or tiny specific values shown as 0
    SpecificValue,   // types 5 and 6 under rule 1: SCCost is stored, the value follows
    Value,           // types 2, 4, 7 and 6 under the other rules: Cost is stored
};

struct CostColumn {
    QString name;  // the column's name in the list
    QString sql;   // its expression over Parcels (earlier columns written out in full)
};

// The computed value columns of a register list, in list order: AvSCCost, CurCost, CurSCCost,
// SCCost2 / Cost2, ServitutCost, ServitutSCCost, ServitutSCCost2, ServitutCost2, TotalCost,
// TotalSCCost. Specific values are rounded (half to even) to s.lenSCCost decimals, values to
// s.lenCost. `minCost` turns a value expression into the total value (the type-6 minimum);
// it is called with the expression of ServitutCost2 and the area column.
// `rawCurrentSpecific`: the current specific value is divided from the stored value in force
// rather than from the rounded one (the type-1 and type-2 lists).
using MinCostBuilder = std::function<QString(const QString& value, const QString& area)>;
std::vector<CostColumn> CostColumns(CostFamily family, const RegisterSettings& s, const MinCostBuilder& minCost,
                                    bool rawCurrentSpecific = false);

// The columns joined as a SELECT list ("expr AS name, ...").
QString SelectList(const std::vector<CostColumn>& columns);

// The family of a calculation type's own list.
CostFamily FamilyOfType(int calcType, int typeCost6);

}  // namespace velm::registers
