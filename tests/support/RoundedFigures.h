#pragma once
// Stored figures and how every way out writes them at a column's decimals: the figure's shortest
// text rounded decimally, a half going to the even neighbour, whatever its size. The database's
// ROUND, the registers' and the statistics' value chains, the pages, the workbooks, the results
// file and the data fund all take this table.
namespace roundedfigures {

struct RoundedFigure {
    const char* stored;  // the figure as stored (its shortest text)
    double value;
    int decimals;
    const char* written;  // at `decimals`
};

inline constexpr RoundedFigure kRoundedFigures[] = {
    // Large figures stay themselves (the scaled product of the double is itself rounded there).
    {"8999999999999999", 8999999999999999.0, 4, "8999999999999999.0000"},
    {"930408284539.9949", 930408284539.9949, 4, "930408284539.9949"},
    {"999999999999999.9", 999999999999999.9, 4, "999999999999999.9000"},
    {"15226912990627", 15226912990627.0, 4, "15226912990627.0000"},
    {"15226912990627", 15226912990627.0, 2, "15226912990627.00"},
    // Halves of the figure as written go to the even neighbour, whatever the double holds
    // (1.015 is held as 1.01499999..., 1.035 as 1.03499999..., 2.675 as 2.67499999..., 2.00005
    // as 2.00004999...: rounded as held they go down; 8.345 is held as 8.34500000...06 and goes up).
    {"1.015", 1.015, 2, "1.02"},
    {"1.035", 1.035, 2, "1.04"},
    {"2.675", 2.675, 2, "2.68"},
    {"8.345", 8.345, 2, "8.34"},
    {"2.00005", 2.00005, 4, "2.0000"},
    {"2.00015", 2.00015, 4, "2.0002"},
};

}  // namespace roundedfigures
