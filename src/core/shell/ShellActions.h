#pragma once
#include <QString>
#include <vector>

namespace velm {

// Where a ribbon action lives and how it looks.
struct ActionDef {
    const char* name;      // component name, e.g. "aParcels"
    QString caption;       // text on the ribbon or in the application menu
    QString tab;           // ribbon tab; empty for the application menu
    QString group;         // group inside the tab
    bool large;            // large button
    const char* icon;      // icon name in the freedesktop icon theme
    bool pageAction;       // shows a page or a dialog of another subsystem: enabled only once
                           // that subsystem has registered its handler
};

// Every command of the main window, in ribbon order (tabs, groups, buttons), then the
// application menu in its order.
const std::vector<ActionDef>& ShellActionDefs();
const ActionDef* FindActionDef(const QString& name);

// The application menu, in order; an empty name is a separator.
const std::vector<const char*>& ApplicationMenuOrder();

// The ribbon's tabs in display order.
QStringList RibbonTabs();

}  // namespace velm
