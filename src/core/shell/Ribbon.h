#pragma once
#include "ThemeIcons.h"
#include <QStringList>
#include <QWidget>
#include <vector>

class QAction;
class QMenu;
class QStackedWidget;
class QTabBar;
class QToolButton;

namespace velm {

// The main window's ribbon: tabs of labelled groups of tool buttons, an application menu with
// the recent databases, and a help button.
class TRibbon : public QWidget {
    Q_OBJECT
public:
    explicit TRibbon(QWidget* parent = nullptr);

    // Adds a button for `action` to the group of that tab (both created on first use). The tab
    // appears at once; its groups and buttons are made when the tab is first shown (or by
    // BuildAllTabs, or when asked for a button or group), so that the tabs not shown cost the
    // start-up nothing.
    void AddButton(const QString& tab, const QString& group, QAction* action, bool large,
                   const QString& buttonText = {});
    // Makes the groups and buttons of that tab, or of every tab, not made yet.
    void BuildTab(int t);
    void BuildAllTabs();
    // The same in small steps, so that an event waits for no more than one of them: each step
    // makes one group of the tab with its buttons and measures it, and the step after its last
    // group fits the tab; a step on a tab made is nothing. PendingGroups tells how many groups
    // are left to make (a tab needs that many steps and one more).
    void BuildTabStep(int t);
    int PendingGroups(int t) const;
    // The application menu: commands and separators, then the recent list.
    QMenu* ApplicationMenu() const { return menu_; }
    void AddMenuAction(QAction* action);
    void AddMenuSeparator();
    // Lays out the application menu and makes its window, so that its first opening only shows it.
    void PrepareApplicationMenu();

    // Rebuilds the recent items: captions are file names, tool tips the full paths, in order.
    void SetRecentItems(const QStringList& paths);
    QList<QAction*> RecentItems() const { return recent_; }
    void SetDocumentName(const QString& name);

    int TabCount() const;
    QString TabText(int i) const;
    void SetCurrentTab(int i);
    int CurrentTab() const;
    // The tool button showing `action` (null when none).
    QToolButton* ButtonFor(const QAction* action) const;

    // Lets go of the highlight of every button the mouse is no longer over. A button under the
    // mouse when a command greyed it for a moment (a reopen of the project, a modal dialog's
    // close) is never told that the mouse left, and stayed lit as if its page were on screen.
    void DropHoverAwayFromCursor();

    QToolButton* HelpButton() const { return help_; }
    QToolButton* MenuButton() const { return menuButton_; }
    // The button standing for a group that is too wide for the window: one large button with the
    // group's caption that opens a menu of the group's commands (null for an unknown group).
    QToolButton* GroupMenuButton(const QString& tab, const QString& group) const;
    bool IsGroupCollapsed(const QString& tab, const QString& group) const;

signals:
    void RecentItemClicked(int index);
    void HelpClicked();

protected:
    void resizeEvent(QResizeEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    struct Group {
        int tab;
        QString caption;
        QWidget* body;              // the buttons
        QToolButton* menuButton;    // shown instead of the buttons when collapsed
    };
    // A button waiting for its tab to be shown.
    struct PendingButton {
        QString group;
        QAction* action;
        bool large;
    };
    int tabIndex(const QString& tab);
    QWidget* groupWidget(int tab, const QString& group);
    void makeButton(int tab, const QString& group, QAction* action, bool large);
    // Makes the buttons waiting for `group` of tab `t`, in the order they were added.
    void makeGroup(int t, const QString& group);
    // Makes the groups and buttons of tab `t` unless they are made, and fits them.
    void showTab(int t);
    const Group* findGroup(const QString& tab, const QString& group) const;
    // Collapses groups from the right of each tab until the tab fits the ribbon's width.
    void fitGroups();
    void fitTab(int t);
    static void setCollapsed(const Group& g, bool collapsed);

    QTabBar* tabs_;
    QStackedWidget* pages_;
    QToolButton* menuButton_;
    QToolButton* help_;
    QMenu* menu_;
    QAction* recentTitle_ = nullptr;
    QList<QAction*> recent_;
    QList<QToolButton*> buttons_;
    std::vector<Group> groups_;
    // Per tab: the buttons still to be made; false once the tab is made.
    std::vector<std::vector<PendingButton>> pending_;
    std::vector<bool> built_;
};

}  // namespace velm
