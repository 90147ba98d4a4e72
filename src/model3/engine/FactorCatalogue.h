#pragma once
// The valuation factors: adding, changing and deleting a factor together with its table columns
// and its dependent rows, each as one transaction, and the values of qualitative factors.
#include <QString>
#include <optional>
#include <vector>

namespace velm::db { class Connection; }

namespace velm::model3 {

// Where a factor's values come from.
inline const QString kUserDataSource = QStringLiteral("User");

// One value of a qualitative factor as the factor editor holds it.
struct FactorValueInput {
    qint64 id = 0;  // FQValues.ID; 0 for a value added in the editor
    QString text;
    int code = 0;
};

// Standart: 2 the project's own factor (always in use), 1 a typical factor in use, 0 a typical
// factor not in use. A factor owns columns exactly while Standart >= 1.
struct FactorInput {
    QString name;            // stored as typed
    bool numeric = true;
    QString dataSource = kUserDataSource;  // "User", "Area" or "Cost"
    QString unit;            // EdIzm; cleared for a qualitative factor
    int standart = 2;
    bool modeling = false;
    // The values of a qualitative factor as edited, stored with the factor (see
    // ApplyFactorValues); nullopt keeps the stored values. A numeric factor keeps its stored
    // values whatever this holds.
    std::optional<std::vector<FactorValueInput>> values = std::nullopt;
};

// Adds the factor row and, when in use, its columns: all or nothing. Returns the new id.
// Throws the database's error after rolling everything back.
qint64 AddFactor(db::Connection& c, const FactorInput& factor);

// Outcome of adding a factor to the groupings.
enum class GroupingJoin { Added, AlreadyThere, NoSpread, NotAsked };

// Changes the factor and brings its columns in step (a change of kind drops the old columns and
// adds the new ones; going into or out of use adds or drops them): all or nothing. A factor whose
// Modeling is switched on joins the groupings it is not in yet (see AddFactorToGroupings); the
// outcome of that, NotAsked when Modeling was not switched on. Throws after rolling everything back.
// A change of kind is refused (ModelError with FactorKindChangeRefusal) while a grouping or a stored
// model uses the factor.
GroupingJoin EditFactor(db::Connection& c, qint64 factorId, const FactorInput& factor);
// Whether EditFactor would change a factor value a plot or an analog holds: a value it deletes or
// recodes, or the columns a change of kind or of use drops, while they hold values (what the models
// and the type-3 values were computed from).
bool FactorEditChangesHeldValues(const db::Connection& c, qint64 factorId, const FactorInput& factor);

// Why the factor cannot be deleted, empty when it can: a grouping split on it (its ranges cut
// the subgroups out) or a stored model built with it, named.
QString FactorDeleteRefusal(const db::Connection& c, qint64 factorId);
// Why the factor's kind cannot be changed, empty when it can: the same uses, as a new kind drops
// the values they are built on.
QString FactorKindChangeRefusal(const db::Connection& c, qint64 factorId);

// Deletes the factor, its columns, its values and its rows in the groupings: all or nothing.
// Throws ModelError with FactorDeleteRefusal when a grouping or a stored model uses it.
void DeleteFactor(db::Connection& c, qint64 factorId);

// How many values of the plots and analogs the factor's value columns hold (its FF or VID column,
// as the stored kind says); those a change of its kind drops.
int FactorValueCount(const db::Connection& c, qint64 factorId);

// Gives every grouping a factor row for the factor, over the range of its data (the codes of a
// qualitative factor), unless the factor is in the groupings already. A factor whose data have
// no spread joins none.
GroupingJoin AddFactorToGroupings(db::Connection& c, qint64 factorId);

// Values of qualitative factors. A value's text is unique within its factor (trimmed, without
// regard to letter case) and its code is above 0; otherwise ModelError.
qint64 AddFactorValue(db::Connection& c, qint64 factorId, const QString& text, int code);
// Changes a value; a changed code is written into the FI column of every plot and analog
// holding the value.
void EditFactorValue(db::Connection& c, qint64 valueId, const QString& text, int code);
// Deletes a value and clears it (FI and VID) from the plots and analogs that hold it.
void DeleteFactorValue(db::Connection& c, qint64 valueId);

// The values of a factor in the order of the value table (text, then code).
std::vector<FactorValueInput> ReadFactorValues(const db::Connection& c, qint64 factorId);
// Trims the texts of an edited value list and returns its first fault as the editor reports it,
// empty when there is none: two texts equal without regard to letter case, or a value without
// text or without a code above 0. Two values may share a code.
QString CheckFactorValues(std::vector<FactorValueInput>& values);
// Brings the stored values of a factor in step with an edited list, all or nothing: a value no
// longer listed is deleted and cleared (FI and VID) from the plots and analogs holding it; a
// changed one is rewritten, and a new code reaches the FI columns of its holders; a new one is
// added. Throws ModelError with the fault of CheckFactorValues.
void ApplyFactorValues(db::Connection& c, qint64 factorId, std::vector<FactorValueInput> values);

}  // namespace velm::model3
