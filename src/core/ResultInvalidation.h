#pragma once
#include <QStringList>
#include <functional>

namespace velm {
namespace db { class Connection; }

// Before an input edit would make stored results stale: when such results exist, ask the user;
// Yes erases them (in one transaction) and returns true, No changes nothing and returns false.
// With nothing stored they return true at once.
bool ConfirmDropType1Costs();       // soil values and type-1 plot values
bool ConfirmDropType1ParcelCosts(); // type-1 plot values
bool ConfirmDropType3Costs();       // type-3 plot values

// The question of ConfirmDropType1ParcelCosts alone: true when nothing is stored or the user
// agreed; nothing is erased until DropType1ParcelCosts runs (an import runs it once it stored a row).
bool AskDropType1ParcelCosts();
void DropType1ParcelCosts();

// The same results for a change that has more to ask, or may fail, after the question: the
// question alone first, then the statements that erase the results run by the change itself,
// in its own transaction, and the flag follows once that transaction committed. A change that is
// cancelled or fails after the question leaves the results as they were.
enum class StaleResults { Type1ParcelCosts, Type3Costs };

// The question of ConfirmDropType1ParcelCosts or ConfirmDropType3Costs: true when nothing is
// stored or the user agreed; nothing is erased.
bool AskDropResults(StaleResults results);
// Whether such results are stored (the question would be asked).
bool ResultsStored(StaleResults results);
// The statements that erase them (fixed texts).
QStringList DropStatements(StaleResults results);
// Runs DropStatements on `c`, inside the caller's transaction (nothing when none are stored).
void DropResultsIn(StaleResults results, db::Connection& c);
// After the transaction that erased them committed.
void ResultsDropped(StaleResults results);

// A change of anything the type-3 values are computed from (a factor's values or codes, the
// analogs, a subgroup's model, a plot's calculation type) made by `change` on `c`. When it changes
// nothing (`changes` false) it runs with no question and no erase. Otherwise, with values stored,
// the question comes first: "Нет" runs nothing and returns false; "Да" runs the change and the
// erase in one transaction (an exception from the change undoes both and goes on to the caller).
bool ChangeType3Inputs(db::Connection& c, bool changes, const std::function<void()>& change);

// Many records changed as one (a group modification): while it is open the question is asked at
// most once; answered "Нет", every later ask in it is refused without asking, and the change is
// declined whole.
class OneChange {
public:
    OneChange();
    ~OneChange();
    OneChange(const OneChange&) = delete;
    OneChange& operator=(const OneChange&) = delete;
    // Whether the question was answered "Нет" in the open change.
    static bool Declined();
};

}  // namespace velm
