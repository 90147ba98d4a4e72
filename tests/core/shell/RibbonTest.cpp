// The ribbon's groups too wide for the window collapse into one button each, the widest first:
// the same groups at every width, whether the window was narrowed or widened to it, and however
// its tabs were made (at once when first asked for, or a group at a time before or after the
// window is shown, as the start-up makes them).
#include "core/shell/Ribbon.h"
#include "core/shell/ShellActions.h"
#include <QAction>
#include <QMainWindow>
#include <QScrollArea>
#include <QSet>
#include <QStackedWidget>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>
#include <iterator>

using namespace velm;

namespace {

// A window whose ribbon holds every command of the shell in its tab and group.
struct RibbonWindow {
    QMainWindow window;
    TRibbon* ribbon = new TRibbon;

    explicit RibbonWindow(int width) {
        SetUpIconTheme();
        for (const ActionDef& def : ShellActionDefs()) {
            if (def.tab.isEmpty()) continue;
            auto* a = new QAction(ThemeIcon(def.icon), def.caption, &window);
            a->setObjectName(QLatin1String(def.name));
            ribbon->AddButton(def.tab, def.group, a, def.large);
        }
        ribbon->SetCurrentTab(2);
        window.setMenuWidget(ribbon);
        window.setCentralWidget(new QWidget);
        window.resize(width, 600);
    }

    void show() {
        window.show();
        QCoreApplication::processEvents();
    }

    void resize(int width) {
        window.resize(width, 600);
        QCoreApplication::processEvents();
    }

    // Every tab made a step at a time, as the start-up's steps make them.
    void makeByStepsOnly() {
        for (int t = 0; t < ribbon->TabCount(); ++t)
            for (int step = 0, groups = ribbon->PendingGroups(t); step <= groups; ++step) ribbon->BuildTabStep(t);
    }

    // The groups standing collapsed, as "tab number:group", in ribbon order: read off the
    // widgets as they are, without making what is not made yet.
    QString collapsed() const {
        auto* pages = ribbon->findChild<QStackedWidget*>();
        QSet<QString> standing;
        for (QToolButton* b : ribbon->findChildren<QToolButton*>(QStringLiteral("ribbonGroupMenu"))) {
            if (b->isHidden()) continue;
            QWidget* page = b;
            while (page && !qobject_cast<QScrollArea*>(page)) page = page->parentWidget();
            standing << QString::number(pages->indexOf(page)) + QLatin1Char(':') + b->toolTip();
        }
        const QStringList tabs = RibbonTabs();
        QStringList collapsed;
        for (const ActionDef& def : ShellActionDefs()) {
            const QString name = QString::number(tabs.indexOf(def.tab)) + QLatin1Char(':') + def.group;
            if (standing.contains(name) && !collapsed.contains(name)) collapsed << name;
        }
        return collapsed.join(QStringLiteral(", "));
    }
};

struct Width {
    int width;
    const char* collapsed;
};

// Widths of the window and the groups collapsed there, the buttons showing the theme's icons as
// in the program (1280 is the smallest screen the program is made for; at 640 every group of the
// first two tabs is collapsed).
const Width kWidths[] = {
    {1920, ""},
    {1280, "0:1 ВР, 1:1 ВР"},
    {1100, "0:1 ВР, 0:3 ВР, 1:1 ВР, 1:Показатели по районам"},
    {1024, "0:1 ВР, 0:3 ВР, 1:1 ВР, 1:2 ВР, 1:Показатели по районам"},
    {900, "0:1 ВР, 0:3 ВР, 1:1 ВР, 1:2 ВР, 1:3 ВР, 1:4 ВР, 1:5 ВР, 1:Показатели по районам"},
    {800, "0:Земельные участки, 0:1 ВР, 0:2 ВР, 0:3 ВР, 1:1 ВР, 1:2 ВР, 1:3 ВР, 1:4 ВР, 1:5 ВР, 1:6 ВР, 1:7 ВР, "
          "1:Показатели по районам"},
    {640, "0:Земельные участки, 0:1 ВР, 0:2 ВР, 0:3 ВР, 0:4 ВР, 0:5 ВР, 0:6 ВР, 0:7 ВР, 1:1 ВР, 1:2 ВР, 1:3 ВР, "
          "1:4 ВР, 1:5 ВР, 1:6 ВР, 1:7 ВР, 1:Все ВР, 1:Показатели по районам"},
};

}  // namespace

TEST(Ribbon, CollapsesTheSameGroupsAtEveryWidthHoweverItsTabsWereMade) {
    struct Making {
        const char* how;
        std::function<void(RibbonWindow&)> make;
    };
    const Making makings[] = {
        {"whole, when first asked for once shown", [](RibbonWindow& w) {
             w.show();
             w.ribbon->BuildAllTabs();
         }},
        {"whole, before it is shown", [](RibbonWindow& w) {
             w.ribbon->BuildAllTabs();
             w.show();
         }},
        {"a group a step, before it is shown", [](RibbonWindow& w) {
             w.makeByStepsOnly();
             w.show();
         }},
        {"a group a step, once shown", [](RibbonWindow& w) {
             w.show();
             w.makeByStepsOnly();
         }},
    };
    for (const Making& m : makings) {
        for (const Width& w : kWidths) {
            RibbonWindow window(w.width);
            m.make(window);
            for (int t = 0; t < window.ribbon->TabCount(); ++t) EXPECT_EQ(window.ribbon->PendingGroups(t), 0) << m.how;
            EXPECT_EQ(window.collapsed(), QString::fromUtf8(w.collapsed)) << m.how << ", " << w.width << " px";
        }
        // One window narrowed through every width, then widened back.
        RibbonWindow window(kWidths[0].width);
        m.make(window);
        for (const Width& w : kWidths) {
            window.resize(w.width);
            EXPECT_EQ(window.collapsed(), QString::fromUtf8(w.collapsed)) << m.how << ", narrowed to " << w.width << " px";
        }
        for (auto w = std::rbegin(kWidths); w != std::rend(kWidths); ++w) {
            window.resize(w->width);
            EXPECT_EQ(window.collapsed(), QString::fromUtf8(w->collapsed)) << m.how << ", widened to " << w->width << " px";
        }
    }
}

// Steps stop where the tab is made: one that is shown (or asked for) in the middle is made at
// once, whole, and the steps left over change nothing.
TEST(Ribbon, AStepAfterTheTabIsMadeChangesNothing) {
    RibbonWindow window(1280);
    const int groups = window.ribbon->PendingGroups(0);
    ASSERT_GT(groups, 2);
    window.ribbon->BuildTabStep(0);
    EXPECT_EQ(window.ribbon->PendingGroups(0), groups - 1);
    window.show();
    window.ribbon->SetCurrentTab(0);
    EXPECT_EQ(window.ribbon->PendingGroups(0), 0);
    const int buttons = int(window.ribbon->findChildren<QToolButton*>().size());
    const QString collapsed = window.collapsed();
    for (int step = 0; step <= groups; ++step) window.ribbon->BuildTabStep(0);
    EXPECT_EQ(window.ribbon->findChildren<QToolButton*>().size(), buttons);
    EXPECT_EQ(window.collapsed(), collapsed);
    EXPECT_EQ(collapsed, QString::fromUtf8(kWidths[1].collapsed).section(QStringLiteral(", "), 0, 0));
}
