#pragma once
#include <QString>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::registers {

// One bar of the type-1 value chart: the plots of one specific value.
struct ChartBar {
    double specificValue = 0;  // SCCost, roubles per m2 (NaN for plots without one)
    double area = 0;           // their total area, m2
    int count = 0;             // the number of them that have a specific value
    QString label;             // the specific value to one decimal, in the locale's form
};

// The bars of the type-1 plots of a land user (when landUserId >= 0) or of the places under
// an address code, in ascending specific value. Nothing chosen: no bars.
std::vector<ChartBar> Type1ChartBars(const db::Connection& c, qint64 landUserId, const QString& kladrCode);

}  // namespace velm::registers
