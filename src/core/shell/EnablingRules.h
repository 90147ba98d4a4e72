#pragma once
#include <QString>
#include <map>

namespace velm {

// What the idle pass reads about the shell.
struct ShellState {
    bool connected = false;    // the project database is connected
    bool ready = false;        // opened and logged in (TWndMain::DatabaseReady)
    bool admin = false;        // IsAdmin
    bool historyOpen = false;  // the change-history table is available
};

using EnabledMap = std::map<QString, bool>;

// The ribbon actions whose state follows the shell state alone, with that state. The commands
// "aNew", "aOpen" and "aExit" are not in it: only the page rules change them. "aCompress" is
// enabled whenever the database is connected and ready.
EnabledMap ActionRules(const ShellState& s);

// The pages whose buttons the enabling pass governs, in the order in which the first visible
// one is looked for.
enum class Page {
    Parcels, Analogs, AgroZone, StatInfo, StatInfo2, StatInfo3, Zatraty, RegPochvy, VegetableCost, Zors,
    ZorPochvy, Type1, Groups, Parcels3St, Factors, Type2, Type3, Type4, Type5, Type6, Type7, Yields, ValDoxod
};

// What the page rules read of a page: its dataset, its filter and its choosers.
struct PageFacts {
    bool O = false;  // the page's dataset is open
    bool R = false;  // it holds at least one record
    bool B = false;  // it is in browse state (no edit pending)
    bool A = false;  // IsAdmin
    bool F = false;  // the page's filter condition is not empty
    bool frozen = false;          // the page's grid is frozen while an export walks its dataset
    bool gridExists = false;      // the page's grid has been built
    bool filterSwitchOn = false;  // the dataset's own filter is switched on (soil varieties)
    bool landUserChosen = false;  // a land user is chosen in cbZors
    bool pickerHasCode = false;   // the page's address picker holds a code
    bool addressTreeSelected = false;  // the address tree has a selected node
    bool groupingChosen = false;  // a grouping is chosen in cbGroups
    bool treeHasNodes = false;    // the page's tree tv has nodes
    bool nodeSelected = false;    // tv has a selected node
    bool nodeHasChildren = false; // the selected node of tv has child nodes
    bool factorsHaveRecords = false;     // adtFactors
    bool newFactorsHaveRecords = false;  // adsNewFactors
    bool newRangesOpen = false;          // adsNewRanges
    int newRangesCount = 0;
    bool newRangesEditing = false;
    int typeCost6 = 0;  // the project variable TypeCost6
};

// The rules of one page: the enabled state of its buttons (and of the file commands "aNew",
// "aOpen", "aSaveAs", "aCompress", "aExit" where the page governs them), and the pressed state of
// its filter button under the key "tbFilter.down". Empty when the page's condition is not met:
// its buttons then keep their state.
EnabledMap PageRules(Page page, const PageFacts& f);
EnabledMap ParcelsPageRules(const PageFacts& f);

// "Размер базы данных: N МБ" for a file of `bytes` bytes (N = bytes / 1,024,000, whole file
// length, remainder dropped).
QString DatabaseSizeText(qint64 bytes);
// "N записей".
QString RecordCountText(qint64 count);

}  // namespace velm
