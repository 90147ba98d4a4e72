#pragma once

namespace velm {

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

}  // namespace velm
