#pragma once
#include <QString>

namespace velm::db { class Connection; }

namespace velm::registers {

// The project variables that shape the value columns of every register list.
struct RegisterSettings {
    int lenSCCost = 4;     // decimals of specific values (roubles per m2)
    int lenCost = 4;       // decimals of values (roubles)
    int typeCost6 = 0;     // how type-6 plots are valued (0..3)
    double enterCost6 = 0;    // rule 0: the fixed value of a plot
    double enterSCCost6 = 0;  // rule 1: the specific value
};

// Reads the settings from ProjectData2 of the project; a missing or unreadable variable keeps
// its default. Numbers are stored with "." (a "," is accepted too).
RegisterSettings ReadRegisterSettings(const db::Connection& c);

}  // namespace velm::registers
