#pragma once
// Date pickers read the way a Russian user writes dates ("12.12.2026", Russian month names in the
// calendar), whatever the system locale: Qt would otherwise show "12 Dec 2026" under C or English.

class QDateEdit;

namespace velm {

// Day.month.year display, a calendar popup and the Russian locale for the picker and its calendar.
void ShowDatesInRussian(QDateEdit* picker);

}  // namespace velm
