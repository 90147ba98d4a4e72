#pragma once
#include "RunControl.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <optional>

namespace velm::db { class Connection; }

namespace velm::registers {

// One capital-construction object of a building-data file.
struct Building {
    QString name;
    QString purpose;
    double area = 0;  // NULL areas read 0
};

// The buildings of a building-data file (table Buildings), by cadastral number. The file is a
// Jet file or an SQLite file with the same table; it is only read. Throws (the reader's error)
// when the file cannot be read or has no such table. A number the file gives again keeps its
// first record; `repeated`, when given, gets a protocol line for each later one.
QHash<QString, Building> ReadBuildingFile(const QString& path, QStringList* repeated = nullptr);

// The building number of an item of a plot's list in its normal form "%02d:%02d:%07d:%04d";
// empty when the item does not read as four integers separated by ":".
QString NormalBuildingNumber(const QString& item);

// What a plot's list of building numbers (separated by ";") gives: names and purposes joined
// by "; " with an empty place for every number not found, and the total area.
struct PlotBuildings {
    QString names;          // empty when no building was found
    QString purposes;
    double area = 0;
    QString lastItem;       // the last number of the list, as written
    // Why the plot is left out: a building's area, or the area summed, that the plot's building
    // area cannot take ("площадь ОКС 34:01:0000123:0005: значение -80 не может быть
    // отрицательным"); empty when the plot is written.
    QString refused;
    bool changesPlot() const { return !names.isEmpty() || !purposes.isEmpty() || area > 0.0001; }
    // The protocol line of a changed plot: "<number>: + названия + назначения + площадь".
    QString protocolLine() const;
};
PlotBuildings CombineBuildings(const QString& numbers, const QHash<QString, Building>& buildings);

struct BuildingLoadResult {
    int plotsChanged = 0;
    QStringList protocol;   // one line per changed plot
    QString error;          // empty unless the load stopped on an error
    bool cancelled = false;
};

// Writes InnerNames, InnerDests and InnerArea of every plot whose list names at least one
// building of the file; a plot whose buildings are all missing keeps its values, and so does a
// plot refused for its area (PlotBuildings::refused), with a protocol line naming it. The plots
// written before an error or a cancel stay written, and their number is reported.
BuildingLoadResult LoadBuildingData(db::Connection& c, const QHash<QString, Building>& buildings,
                                    const RunControl& control = {});

}  // namespace velm::registers
