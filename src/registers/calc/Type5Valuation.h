#pragma once
#include "RegisterList.h"
#include "RunControl.h"
#include <QStringList>
#include <optional>
#include <utility>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::registers {

// The items of a neighbour list: separated by ";" or line breaks, each without leading and
// trailing blanks and control characters, empty items dropped.
QStringList NeighbourItems(const QString& text);

// An item's figure, read as every figure that comes in is (ReadFigure: "12,5" reads 12.5); nothing
// for an item that is no figure as a whole ("0x10", "40 %", "1e309") or whose figure a double does
// not hold as written ("9007199254740993").
std::optional<double> ItemFigure(const QString& item);

// Why a plot got no value from its neighbours.
enum class Type5Gap {
    None,
    NoNeighbours,  // no value of a neighbour is given
    FewerShares,   // fewer perimeter shares than neighbours' values: nothing is summed
    NotPositive,   // the sum is not above 0.0001
    NoFigure,      // an item of either list is no figure (ItemFigure)
    BadItems,      // a share outside 0-100 % or a negative value of a neighbour
    OutOfRange,    // the specific value, or it times the area, is no figure in range (ComputedFigure.h)
};

// The specific value of a plot from the shares of its perimeter (percent) that its neighbours
// border and their specific values: sum of share * value * 0.01 over the values (a share
// list shorter than the value list gives nothing). Empty when the sum is not above 0.0001;
// otherwise the sum with the six decimals it is written with. `gap` (optional) gets why there
// is no value.
// An item that is no figure gives nothing (NoFigure; `noFigure`, optional, gets the item as
// written), a share outside 0-100 % or a negative neighbour value too (BadItems), and so does a
// sum that is not a figure in range (OutOfRange).
std::optional<double> AdjacentSpecificValue(const QString& perimeters, const QString& values, Type5Gap* gap = nullptr,
                                            QString* noFigure = nullptr);

struct Type5Result {
    int plotsWritten = 0;
    int plotsValued = 0;   // written with a value
    int plotsListed = 0;
    // The plots written without a value, by why.
    int noNeighbours = 0;
    int fewerShares = 0;
    int notPositive = 0;
    int noFigure = 0;
    int badItems = 0;
    int outOfRange = 0;
    // The plots left without a value by NoFigure, BadItems or OutOfRange: cadastral number and why.
    std::vector<std::pair<QString, QString>> named;
    bool cancelled = false;
};

// Values every plot of a type-5 list (the page's list with its address and filter): the
// plot's SCCost becomes the neighbours' value, or NULL. Each plot is written by its ID. All
// writes are one transaction; a cancel keeps the plots done and leaves the others without a
// value (the run did not value them), an error keeps none.
Type5Result ValueType5List(db::Connection& c, const ListQuery& list, const RunControl& control = {});

// The end message of a finished run: how many of the listed plots got a value, and why the
// others have none.
QString Type5EndMessage(const Type5Result& result);

}  // namespace velm::registers
