#pragma once
// The analogs of a subgroup as the modelling page lists them: all of them, or the training or
// the control half, in the order of the modelling sample (SCCost, then ID), with the value of
// every factor in use; sortable by any column without touching the database.
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::model3 {

enum class AnalogSelection { All = 0, Training = 1, Control = 2 };

// A factor column of the list: the factors in use (Standart >= 1) whose column Analogs has.
struct AnalogListFactor {
    qint64 factorId = 0;
    QString column;       // FF<id> or FI<id>
    bool numeric = true;
    QString name;
    QString unit;
    std::map<int, QString> texts;  // qualitative: value text of each code
    // The text of a qualitative code; empty when the factor has no such value.
    QString textOf(double code) const;
};

struct AnalogListRow {
    qint64 id = 0;
    QString name, cadastralNo, source, promoText, elaboration;
    double area = 0.0, scCost = 0.0, cost = 0.0;
    int category = 0;
    bool excluded = false;
    std::vector<double> values;  // one per factor column, a null read as 0
};

// The fixed columns before the factor columns (factor k is column kFirstFactorColumn + k).
enum AnalogListColumn {
    kAnalogNo = 0, kAnalogExclude, kAnalogName, kAnalogCadastralNo, kAnalogArea, kAnalogSource, kAnalogPromoText,
    kAnalogSCCost, kAnalogCost, kAnalogCategory, kAnalogElaboration, kFirstFactorColumn
};

struct AnalogList {
    std::vector<AnalogListFactor> factors;
    std::vector<AnalogListRow> rows;
};

// Reads the analogs of a subgroup. `condition` is its clause over Type3 (" WHERE ..."), read
// over Analogs; an empty condition lists every analog.
AnalogList ReadAnalogList(const db::Connection& c, const QString& condition, AnalogSelection selection);

// The name of a new analog: "Аналог %04d" for the first number from the count of listed
// analogs + 1 that no listed analog bears; empty when 100 numbers are taken.
QString NewAnalogName(const QStringList& listedNames);

// Sorts the rows by a column (ascending or descending); ties keep their order. A qualitative
// factor sorts by its value texts; a row whose value has no text stays where it is.
void SortAnalogRows(AnalogList& list, int column, bool descending);

}  // namespace velm::model3
