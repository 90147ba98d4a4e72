#pragma once
// The XML exchange in the main window: its dialogs made once, the ribbon's export action, and
// the entries through which the plots page and the statistics pages open the dialogs.

#include <QString>

namespace velm {

class TWndMain;

void RegisterXmlExchange(TWndMain* window);

// "Экспорт данных участков в XML по районам" / "... по кварталам": the results export.
void ShowResultsExport(bool byBlocks);
// "Экспорт показателей в XML": the cost dictionary, from any of the statistics pages.
void ShowCostDictionaryExport();
// The specific value entered for calculation type 6 (EnterSCCost6) when the project says to use
// it (UseEnterSCCost6 = "1"), otherwise 0.
double EnteredType6SpecificCost();

// The list load with the plots page's old-data flag and address pattern; true when the run
// went through all its files (the plots page re-reads).
bool ShowListLoad(bool hasOldData, const QString& kladrPattern);

}  // namespace velm
