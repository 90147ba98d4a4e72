#pragma once
#include <QStringList>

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

}  // namespace velm
