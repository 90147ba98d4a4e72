#pragma once
#include "RegisterSettings.h"
#include <QString>
#include <utility>
#include <vector>

namespace velm::registers {

// Which chain of value columns a list carries.
enum class CostFamily {
    AllParcels,      // every calculation type in one list: the family is chosen per row
    Type1,           // specific value, negative or tiny specific values shown as 0
    SpecificValue,   // types 3, 5 and 6 under rule 1: SCCost is stored, the value follows
    Value,           // types 2, 4, 7 and 6 under the other rules: Cost is stored
};

struct CostColumn {
    QString name;  // the column's name in the list
    QString sql;   // its expression
};

// The computed value columns of a register list in layers: the first layer's expressions
// read Parcels (they stand in the list's own SELECT), every later layer's expressions read the
// columns of the layers before it by name (each layer is a SELECT around the one before).
// Naming earlier columns keeps the text small: written out in full, the chain would repeat
// each step in every later one. The columns: AvSCCost, CurCost, CurSCCost, SCCost2, Cost2,
// ServitutCost, ServitutSCCost, ServitutSCCost2, ServitutCost2, TotalCost, TotalSCCost.
// Specific values are rounded (half to even) to s.lenSCCost decimals, values to s.lenCost. The
// adjusted value and specific value and the totals are figures in range or none (in_value_range,
// ComputedFigure.h): an adjustment that takes a value below zero or past the ceiling leaves the
// plot without a value, and so does a stored value outside the range.
// `minCost` is the minimum-cost rule over the columns "ServitutCost2" and "Area" (MinCost6Expr).
// `rawCurrentSpecific`: the current specific value is divided from the stored value in force
// rather than from the rounded one (the type-1 and type-2 lists).
using CostLayers = std::vector<std::vector<CostColumn>>;
CostLayers CostColumns(CostFamily family, const RegisterSettings& s, const QString& minCost,
                       bool rawCurrentSpecific = false);

// The list: `baseSelect` holds "%1" where the first layer's columns go (it must select Area,
// Servitut and ServitutPercent); every later layer wraps it as SELECT *, <layer> FROM (...).
QString LayeredSelect(const QString& baseSelect, const CostLayers& layers);

// The family of a calculation type's own list.
CostFamily FamilyOfType(int calcType, int typeCost6);

}  // namespace velm::registers
