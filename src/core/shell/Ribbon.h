#pragma once
#include <QStringList>
#include <QWidget>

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

    // Adds a button for `action` to the group of that tab (both created on first use).
    void AddButton(const QString& tab, const QString& group, QAction* action, bool large,
                   const QString& buttonText = {});
    // The application menu: commands and separators, then the recent list.
    QMenu* ApplicationMenu() const { return menu_; }
    void AddMenuAction(QAction* action);
    void AddMenuSeparator();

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

    QToolButton* HelpButton() const { return help_; }
    QToolButton* MenuButton() const { return menuButton_; }

signals:
    void RecentItemClicked(int index);
    void HelpClicked();

private:
    QWidget* groupWidget(const QString& tab, const QString& group);

    QTabBar* tabs_;
    QStackedWidget* pages_;
    QToolButton* menuButton_;
    QToolButton* help_;
    QMenu* menu_;
    QAction* recentTitle_ = nullptr;
    QList<QAction*> recent_;
    QList<QToolButton*> buttons_;
};

// Icons come from the installed freedesktop icon theme (Breeze where available).
void SetUpIconTheme();
QIcon ThemeIcon(const char* name);

}  // namespace velm
