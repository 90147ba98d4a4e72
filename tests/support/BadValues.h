#pragma once
// Figures the program refuses whichever way they come in: typed, pasted, given to group
// modification or loaded from a workbook. Each names the stored column, a value outside its
// range and the words of the rule that end the window's message and the protocol's line.
namespace badvalues {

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
    {"Parcels", "Area", -50, "должно быть больше нуля"},
    {"Parcels", "InnerArea", -7, "не может быть отрицательным"},
    {"Analogs", "Area", -1, "не может быть отрицательным"},
    {"Analogs", "Cost", -100, "не может быть отрицательным"},
    {"Analogs", "SCCost", -3, "не может быть отрицательным"},
};

}  // namespace badvalues
