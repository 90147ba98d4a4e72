#pragma once
// The plainest read of the plots' workbook the import could do: one pass over the archive with
// zlib, its table of shared strings and its first sheet parsed by libxml2's SAX as they inflate,
// every row turned into the values the import stores. Nothing is checked, nothing crosses a
// process or a thread: the read floor of the import.
#include <cstdint>
#include <string>
#include <string_view>

namespace plainread {

// One plot's values as the store takes them.
struct PlotValues {
    std::string_view number;  // as the cell holds it
    std::string_view normal;  // its normal form (region:district:quarter:plot, zero-padded)
    double area = 0;
    int calcNo = 0;
    std::string_view name, address;
    std::string_view district;  // the address code's first eight characters and "00000"
    double innerArea = 0;
    std::string_view use;
};

// Mixes a row's values into a sum, in any order of rows; a row read differently gives another sum.
std::uint64_t RowChecksum(const PlotValues& v);

struct PlainRead {
    long long rows = 0;          // rows of plots read (the header row left out)
    std::uint64_t checksum = 0;  // the sum of their RowChecksum
    bool ok = false;             // the archive held both parts and they parsed
};

// Reads the .xlsx at `path` whose first sheet holds a header row and then the plots in columns
// A-H: cadastral number, area, calculation type, name, address, address code, inner area, use.
PlainRead ReadPlots(const std::string& path);

}  // namespace plainread
