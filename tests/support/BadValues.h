#pragma once
// Figures the program refuses or stores whichever way they come in: typed, pasted, given to group
// modification, loaded from a workbook, from a list for rating or from a building-data file.
namespace badvalues {

// A figure outside the range of a column, with the words of the rule that end the window's message
// and the protocol's line.
struct BadValue {
    const char* table;
    const char* column;
    double value;
    const char* rule;
};

inline constexpr BadValue kBadValues[] = {
    {"RegPochvy", "HeightG", 200, "выходит за рамки расчетного диапазона (от 1 до 160)"},
    {"RegPochvy", "HeightG", 0, "выходит за рамки расчетного диапазона (от 1 до 160)"},
    {"RegPochvy", "PercentGl", 90, "выходит за рамки расчетного диапазона (от 1 до 80)"},
    {"VegetableCosts", "CenaV", -1, "не может быть отрицательным"},
    {"VegetableCosts", "CenaS", -2.5, "не может быть отрицательным"},
    {"Parcels", "Cost", -5, "не может быть отрицательным"},
    {"Parcels", "SCCost", -0.5, "не может быть отрицательным"},
    {"Parcels", "Area", -50, "должно быть не меньше 0.01"},
    {"Parcels", "InnerArea", -7, "не может быть отрицательным"},
    {"Analogs", "Area", -1, "должно быть не меньше 0.01"},
    {"Analogs", "Cost", -100, "не может быть отрицательным"},
    {"Analogs", "SCCost", -3, "не может быть отрицательным"},
};

// The kinds of range a figure a user or a file gives is held to.
enum RangeKind {
    kValue,    // a value or a specific value, руб. or руб./м²: 0 up to below 10^16
    kArea,     // an area, м²: 0.01 up to a region's
    kPercent,  // an adjustment or an indexation in %: −100 up to 1000
    kRoubles,  // an adjustment or an indexation in руб.: either way below 10^16
    kBuildingArea,  // the area of a plot's buildings, м²: 0 up to a region's
    kPrice,    // a price in roubles and kopecks (an analog's): as a value, with two decimals
    kRangeKinds
};

// The columns of each kind (table, column).
struct RangedColumn {
    const char* table;
    const char* column;
    RangeKind kind;
};
inline constexpr RangedColumn kRangedColumns[] = {
    {"Parcels", "Cost", kValue},          {"Parcels", "SCCost", kValue},        {"Parcels", "CurCost", kValue},
    {"Parcels", "Area", kArea},           {"Parcels", "Servitut", kRoubles},    {"Parcels", "ServitutPercent", kPercent},
    {"Type7", "Index", kRoubles},         {"Type7", "IndexPercent", kPercent},  {"Analogs", "Area", kArea},
    {"Analogs", "Cost", kPrice},          {"Analogs", "SCCost", kValue},        {"VegetableCosts", "CenaV", kValue},
};

// A figure as written, and for each kind of range the words of the rule that refuses it (null: it
// is stored as the figure it writes). kNoFigure: the text is no figure at all. kMoreDigits: the
// text writes more significant digits than a figure keeps (the double nearest to it reads back as
// other digits), which is said of it before any range is asked.
inline constexpr const char* kNoFigure = "*";
inline constexpr const char* kMoreDigits = "#";
// The reason a refusal gives for a text of the rule kMoreDigits, quoting it as %1.
inline constexpr const char* kMoreDigitsReason = "в числе \"%1\" больше значащих цифр, чем сохраняет число";
inline constexpr const char* kNegative = "не может быть отрицательным";
inline constexpr const char* kTiny = "отлично от нуля, но меньше 0.0001 по модулю";
inline constexpr const char* kSmallArea = "должно быть не меньше 0.01";
inline constexpr const char* kHuge = "должно быть меньше 10000000000000000";
// More decimals than the column keeps: four for a value, an adjustment or an indexation, two for an
// area or a price. A figure closer to 0 than 0.0001 has more than four.
inline constexpr const char* kDecimals4 = "должно иметь не более 4 цифр после десятичного разделителя";
inline constexpr const char* kDecimals2 = "должно иметь не более 2 цифр после десятичного разделителя";
struct Figure {
    const char* text;
    double value;
    const char* rule[kRangeKinds];
};
inline constexpr const char* kRegion = "должно быть не больше 3100000000000";
inline constexpr Figure kFigures[] = {
    //                value       area        percent                        roubles  building area  price
    {"0", 0, {nullptr, kSmallArea, nullptr, nullptr, nullptr, nullptr}},
    {"-1", -1, {kNegative, kSmallArea, nullptr, nullptr, kNegative, kNegative}},
    {"1e-9", 1e-9, {kDecimals4, kSmallArea, kDecimals4, kDecimals4, kDecimals2, kDecimals2}},
    {"1e-300", 1e-300, {kDecimals4, kSmallArea, kDecimals4, kDecimals4, kDecimals2, kDecimals2}},
    {"4.9e-324", 4.9e-324, {kDecimals4, kSmallArea, kDecimals4, kDecimals4, kDecimals2, kDecimals2}},
    {"1e16", 1e16, {kHuge, kRegion, "должно быть не больше 1000", kHuge, kRegion, kHuge}},
    {"1e308", 1e308, {kHuge, kRegion, "должно быть не больше 1000", kHuge, kRegion, kHuge}},
    {"0x10", 0, {kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure}},
    {"1e309", 0, {kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure}},
    {"-250", -250, {kNegative, kSmallArea, "должно быть не меньше -100", nullptr, kNegative, kNegative}},
    {"-1e9", -1e9, {kNegative, kSmallArea, "должно быть не меньше -100", nullptr, kNegative, kNegative}},
    {"12%", 0, {kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure}},
    {"abc", 0, {kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure, kNoFigure}},
    // Stored as 9007199254740992, as 10^16 (past the ceiling, which the text is not) and as
    // 1234567890123.4568 were they read: each is refused for its digits.
    {"9007199254740993", 9007199254740993.0, {kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits}},
    {"9999999999999999", 9999999999999999.0, {kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits}},
    {"1234567890123.4567", 1234567890123.4567, {kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits, kMoreDigits}},
    // Longer than 15 digits, yet held as written: stored so.
    {"123456789012345.6", 123456789012345.6, {nullptr, kRegion, "должно быть не больше 1000", nullptr, kRegion, nullptr}},
    // Held as written, with more decimals than any column keeps (0.1 + 0.2 as a table program
    // writes it): refused as typing refuses its fifth decimal, never rounded.
    {"0.30000000000000004", 0.30000000000000004, {kDecimals4, kDecimals2, kDecimals4, kDecimals4, kDecimals2, kDecimals2}},
    // One decimal past a column's, and as many as it keeps.
    {"1.23456", 1.23456, {kDecimals4, kDecimals2, kDecimals4, kDecimals4, kDecimals2, kDecimals2}},
    {"1.234", 1.234, {nullptr, kDecimals2, nullptr, nullptr, kDecimals2, kDecimals2}},
    {"1.2345", 1.2345, {nullptr, kDecimals2, nullptr, nullptr, kDecimals2, kDecimals2}},
    {"12.34", 12.34, {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
};

}  // namespace badvalues
