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

// Page rules read these short forms of the page's dataset and filter.
struct PageFacts {
    bool O = false;  // dataset open
    bool R = false;  // at least one record
    bool B = false;  // browse state (no edit pending)
    bool A = false;  // IsAdmin
    bool F = false;  // the page's filter condition is not empty
};

// The rules of the all-plots page, with the file commands they also govern ("aNew", "aOpen",
// "aSaveAs", "aCompress", "aExit" follow B) and the pressed state of the filter button under
// the key "tbFilter.down".
EnabledMap ParcelsPageRules(const PageFacts& f);

// "Размер базы данных: N МБ" for a file of `bytes` bytes (N = bytes / 1,024,000, whole file
// length, remainder dropped).
QString DatabaseSizeText(qint64 bytes);
// "N записей".
QString RecordCountText(qint64 count);

}  // namespace velm
