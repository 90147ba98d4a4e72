/*
 * Builds the ribbon lazily. AddButton records each button under its tab in pending_ until that tab
 * is built, which happens on show, on a tab switch, through BuildTab, BuildAllTabs or
 * BuildTabStep, or when a button or group is asked for. makeButton then places each button in the
 * grid of a group frame, which groupWidget finds or creates and records in groups_ with its
 * collapsed menu button. pending_, built_, the tab bar and the stacked pages share one index per
 * tab, all grown together in tabIndex. fitTab first restores every group of a tab, then collapses
 * the widest groups until the row fits the ribbon's width.
 */
#include "Ribbon.h"
#include <QCoreApplication>
#include <QHoverEvent>
#include <QCursor>
#include <algorithm>
#include "RecentList.h"
#include <QAction>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTabBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace velm {

namespace {
// A large button spans this many grid rows, and a column of small buttons holds at most this many.
constexpr int kSmallRows = 3;
const char* kGroupBody = "ribbonGroupBody";

// A large button's text goes on two lines when long, broken at the space nearest the middle.
QString largeButtonText(const QString& t) {
    // Only a text longer than 12 characters is split, at the first space at or after half its
    // length less three. "Расчет кадастровой стоимости" (28 characters) searches from 11, finds
    // the space at 18, and becomes "Расчет кадастровой" over "стоимости"; a text with no such
    // space stays whole.
    const int mid = t.size() > 12 ? t.indexOf(QLatin1Char(' '), t.size() / 2 - 3) : -1;
    return mid > 0 ? t.left(mid) + QLatin1Char('\n') + t.mid(mid + 1) : t;
}

// A large button: icon over its text, at least as wide as its longest line, which the style
// would otherwise cut.
void makeLarge(QToolButton* b, const QString& text) {
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setIconSize(QSize(32, 32));
    b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Expanding);
    int widest = 0;
    for (const QString& line : text.split(QLatin1Char('\n')))
        widest = std::max(widest, b->fontMetrics().horizontalAdvance(line));
    // The 24 pixels leave room beside the text for the button's border and padding; no large
    // button is narrower than 64.
    b->setMinimumWidth(std::max(64, widest + 24));
}
}  // namespace

TRibbon::TRibbon(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("Ribbon"));
    // The height is fixed, so the pages never change the window's layout, however many rows a
    // group holds.
    setFixedHeight(143);
    setAutoFillBackground(true);
    setStyleSheet(QStringLiteral(
        "velm--TRibbon { background: #dfe9f5; }"
        "QStackedWidget { background: #f3f7fc; border: 1px solid #a9bfd6; border-radius: 3px; }"
        "QScrollArea, QWidget#ribbonPage { background: #f3f7fc; }"
        "QFrame#ribbonGroup { border-right: 1px solid #c5d3e3; }"
        "QLabel#ribbonGroupCaption { color: #3b5a7a; }"
        "QToolButton { border: 1px solid transparent; border-radius: 3px; padding: 1px; }"
        "QToolButton:hover { background: #fbe7a6; border-color: #e3c468; }"
        "QToolButton:pressed { background: #f8cf76; }"
        "QToolButton#ribbonMenuButton { background: #2a66b0; color: white; font-weight: bold; padding: 3px 12px; }"
        "QToolButton#ribbonMenuButton:hover { background: #3a78c4; }"));

    menuButton_ = new QToolButton(this);
    menuButton_->setObjectName(QStringLiteral("ribbonMenuButton"));
    menuButton_->setText(QStringLiteral("Файл"));
    menuButton_->setToolTip(QStringLiteral("Файл (F)"));
    menuButton_->setPopupMode(QToolButton::InstantPopup);
    // The menu is a child of the button and is deleted with it; the recent items and the menu
    // commands all live in it.
    menu_ = new QMenu(menuButton_);
    menu_->setObjectName(QStringLiteral("ramb"));
    menuButton_->setMenu(menu_);

    tabs_ = new QTabBar(this);
    tabs_->setObjectName(QStringLiteral("RibbonTabs"));
    tabs_->setDrawBase(false);
    tabs_->setExpanding(false);
    help_ = new QToolButton(this);
    help_->setObjectName(QStringLiteral("RibbonHelpButton"));
    help_->setIcon(ThemeIcon("help-about"));
    help_->setToolTip(QStringLiteral("О программе"));
    help_->setAutoRaise(true);
    connect(help_, &QToolButton::clicked, this, &TRibbon::HelpClicked);

    auto* top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(menuButton_);
    top->addWidget(tabs_);
    top->addStretch();
    top->addWidget(help_);

    pages_ = new QStackedWidget(this);
    // showTab builds a tab before its page becomes current, so the user never sees a page without
    // buttons.
    connect(tabs_, &QTabBar::currentChanged, this, &TRibbon::showTab);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(0);
    layout->addLayout(top);
    layout->addWidget(pages_, 1);
}

int TRibbon::tabIndex(const QString& tab) {
    int t = -1;
    // There is no break, so the last tab with that text wins; tabs are only added when no tab has
    // the text, so at most one ever matches.
    for (int i = 0; i < tabs_->count(); ++i)
        if (tabs_->tabText(i) == tab) t = i;
    if (t < 0) {
        // A tab wider than the window scrolls sideways instead of squeezing its buttons.
        auto* scroll = new QScrollArea;
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setWidgetResizable(true);
        scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        auto* page = new QWidget;
        page->setObjectName(QStringLiteral("ribbonPage"));
        auto* row = new QHBoxLayout(page);
        row->setContentsMargins(2, 2, 2, 0);
        row->setSpacing(2);
        // The trailing stretch stays last; groupWidget inserts each group just before it, so
        // groups keep left-aligned in the order they were made.
        row->addStretch();
        scroll->setWidget(page);
        // The page, pending_ and built_ are grown before addTab because adding the first tab makes
        // QTabBar emit currentChanged, which reaches showTab and BuildTab with the new index.
        pages_->addWidget(scroll);
        pending_.emplace_back();
        built_.push_back(false);
        t = tabs_->addTab(tab);
    }
    return t;
}

void TRibbon::showTab(int t) {
    // The tab's buttons are made before its page is shown, so the user never sees it empty; a
    // ribbon not shown yet makes the tab it shows in its show event.
    if (isVisible()) BuildTab(t);
    // A tab switched to while the ribbon is hidden only changes the page; showEvent builds it
    // later.
    pages_->setCurrentIndex(t);
}

void TRibbon::BuildTab(int t) {
    // built_ is set before the buttons are made, so a later call, including one made while this
    // build runs, does nothing.
    if (t < 0 || t >= int(built_.size()) || built_[t]) return;
    built_[t] = true;
    const std::vector<PendingButton> waiting = std::move(pending_[t]);
    // A moved-from vector is only valid but unspecified, so it is cleared to be surely empty.
    pending_[t].clear();
    for (const PendingButton& b : waiting) makeButton(t, b.group, b.action, b.large);
    fitTab(t);
}

void TRibbon::BuildTabStep(int t) {
    if (t < 0 || t >= int(built_.size()) || built_[t]) return;
    // With no group left, this step marks the tab built and fits it, which is the extra step
    // PendingGroups leaves out of its count.
    if (pending_[t].empty()) {
        BuildTab(t);
        return;
    }
    const QString group = pending_[t].front().group;
    // Only the group of the first waiting button is made, with all its buttons, so groups appear
    // in the order of their first button.
    makeGroup(t, group);
    // Measured now, so that the step fitting the tab finds every group's size known: polishing
    // the buttons and shaping their texts is the larger part of making a group.
    if (QWidget* body = groupWidget(t, group)) body->sizeHint();
}

int TRibbon::PendingGroups(int t) const {
    if (t < 0 || t >= int(built_.size()) || built_[t]) return 0;
    // Each distinct group counts once, whatever the number of its buttons.
    QStringList groups;
    for (const PendingButton& b : pending_[t])
        if (!groups.contains(b.group)) groups << b.group;
    return int(groups.size());
}

void TRibbon::makeGroup(int t, const QString& group) {
    std::vector<PendingButton> now, later;
    // Partitions the waiting buttons and keeps the relative order of both parts.
    for (PendingButton& b : pending_[t]) (b.group == group ? now : later).push_back(std::move(b));
    pending_[t] = std::move(later);
    for (const PendingButton& b : now) makeButton(t, b.group, b.action, b.large);
}

void TRibbon::PrepareApplicationMenu() {
    menu_->ensurePolished();
    menu_->adjustSize();
    // winId forces the native window to be created now instead of at the menu's first popup.
    menu_->winId();
}

void TRibbon::BuildAllTabs() {
    for (int t = 0; t < int(built_.size()); ++t) BuildTab(t);
}

void TRibbon::showEvent(QShowEvent* e) {
    // currentIndex is -1 while there are no tabs, and BuildTab ignores that.
    BuildTab(tabs_->currentIndex());
    QWidget::showEvent(e);
}

QWidget* TRibbon::groupWidget(int t, const QString& group) {
    // Groups are direct child frames of the page, told apart by their "caption" property; the body
    // is found by its object name.
    QWidget* page = static_cast<QScrollArea*>(pages_->widget(t))->widget();
    for (QFrame* g : page->findChildren<QFrame*>(QStringLiteral("ribbonGroup"), Qt::FindDirectChildrenOnly))
        if (g->property("caption").toString() == group) return g->findChild<QWidget*>(QLatin1String(kGroupBody));

    auto* frame = new QFrame(page);
    frame->setObjectName(QStringLiteral("ribbonGroup"));
    frame->setProperty("caption", group);
    auto* body = new QWidget(frame);
    body->setObjectName(QLatin1String(kGroupBody));
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(1);
    auto* caption = new QLabel(group, frame);
    caption->setObjectName(QStringLiteral("ribbonGroupCaption"));
    caption->setAlignment(Qt::AlignCenter);
    auto* collapsed = new QToolButton(frame);
    collapsed->setObjectName(QStringLiteral("ribbonGroupMenu"));
    collapsed->setAutoRaise(true);
    // InstantPopup opens the group's command menu on any click, since the collapsed button has no
    // command of its own.
    collapsed->setPopupMode(QToolButton::InstantPopup);
    collapsed->setText(largeButtonText(group));
    collapsed->setToolTip(group);
    makeLarge(collapsed, collapsed->text());
    collapsed->setMenu(new QMenu(collapsed));
    collapsed->hide();
    auto* v = new QVBoxLayout(frame);
    v->setContentsMargins(3, 1, 3, 1);
    v->setSpacing(0);
    v->addWidget(body, 1);
    // Body and menu button share the stretch, and setCollapsed keeps exactly one of them visible.
    v->addWidget(collapsed, 1);
    v->addWidget(caption);
    auto* row = static_cast<QHBoxLayout*>(page->layout());
    row->insertWidget(row->count() - 1, frame);
    // fitTab keeps pointers into groups_, so no group may be made while a fit runs, or they could
    // dangle.
    groups_.push_back({t, group, body, collapsed});
    return body;
}

const TRibbon::Group* TRibbon::findGroup(const QString& tab, const QString& group) const {
    // The tab is compared by its text, so the first group with that caption on a tab of that name
    // is returned.
    for (const Group& g : groups_)
        if (g.caption == group && tabs_->tabText(g.tab) == tab) return &g;
    return nullptr;
}

QToolButton* TRibbon::GroupMenuButton(const QString& tab, const QString& group) const {
    // Building changes only widgets, not what the query means; the cast lets a const lookup find
    // buttons on tabs never shown.
    const_cast<TRibbon*>(this)->BuildAllTabs();
    const Group* g = findGroup(tab, group);
    return g ? g->menuButton : nullptr;
}

bool TRibbon::IsGroupCollapsed(const QString& tab, const QString& group) const {
    const_cast<TRibbon*>(this)->BuildAllTabs();
    const Group* g = findGroup(tab, group);
    // isHidden reflects setHidden even while the ribbon itself is not shown, which isVisible would
    // not.
    return g && g->body->isHidden();
}

void TRibbon::setCollapsed(const Group& g, bool collapsed) {
    g.body->setHidden(collapsed);
    g.menuButton->setVisible(collapsed);
    QWidget* frame = g.body->parentWidget();
    // Invalidating the frame's layout drops its cached size hint, so the row measures the new
    // form.
    frame->layout()->invalidate();
    frame->updateGeometry();
}

void TRibbon::resizeEvent(QResizeEvent* e) {
    QWidget::resizeEvent(e);
    fitGroups();
}

void TRibbon::fitGroups() {
    for (int t = 0; t < pages_->count(); ++t) fitTab(t);
}

void TRibbon::fitTab(int t) {
    // Activating the ribbon's layout first gives pages_ its width for the current size before room
    // is read.
    if (layout()) layout()->activate();
    const int room = pages_->contentsRect().width();
    QLayout* row = static_cast<QScrollArea*>(pages_->widget(t))->widget()->layout();
    std::vector<const Group*> ofTab;
    for (const Group& g : groups_)
        if (g.tab == t) {
            // A group shown whole is measured as it stands; showing it again would lay its
            // buttons out for nothing (the first time, a page not even shown yet).
            if (g.body->isHidden()) setCollapsed(g, false);
            // Collapsed groups are restored first, so the sort below and the row's width start
            // from every group shown whole.
            ofTab.push_back(&g);
        }
    row->invalidate();
    // The widest groups give way first, so that as many commands as possible keep their
    // buttons; the scroll bar stays for a window narrower than every group collapsed.
    std::stable_sort(ofTab.begin(), ofTab.end(), [](const Group* a, const Group* b) {
        // stable_sort keeps groups of equal width in left-to-right order, so the leftmost of them
        // collapses first.
        return a->body->sizeHint().width() > b->body->sizeHint().width();
    });
    // With 800 pixels of room and a row hint of 1000, the widest group collapses first. If its
    // menu button saves 250, the row is 750 and the loop stops; otherwise the next widest follows
    // until the row fits or every group is collapsed.
    for (auto it = ofTab.begin(); it != ofTab.end() && row->sizeHint().width() > room; ++it) {
        setCollapsed(**it, true);
        row->invalidate();
    }
}

void TRibbon::AddButton(const QString& tab, const QString& group, QAction* action, bool large,
                        const QString& buttonText) {
    const int t = tabIndex(tab);
    // The button's text is the action's icon text, so that it survives the action's changes.
    if (!buttonText.isEmpty()) action->setIconText(buttonText);
    // The two-line split is stored in the action's icon text, which makeLarge measures and the
    // button shows.
    if (large) action->setIconText(largeButtonText(action->iconText()));
    // On a tab already built, the button appears at once; otherwise it waits in order with the
    // others.
    if (built_[t])
        makeButton(t, group, action, large);
    else
        pending_[t].push_back({group, action, large});
}

void TRibbon::makeButton(int t, const QString& group, QAction* action, bool large) {
    QWidget* body = groupWidget(t, group);
    auto* grid = static_cast<QGridLayout*>(body->layout());
    auto* b = new QToolButton(body);
    b->setObjectName(QStringLiteral("btn_") + action->objectName());
    b->setAutoRaise(true);
    // Buttons fill columns: a large button takes a whole column, small ones stack by three.
    int column = body->property("column").isValid() ? body->property("column").toInt() : -1;
    int rows = body->property("rows").toInt();
    if (large) {
        makeLarge(b, action->iconText());
        grid->addWidget(b, 0, ++column, kSmallRows, 1);
        rows = kSmallRows;
    } else {
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setIconSize(QSize(16, 16));
        b->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Fixed);
        // Four small buttons in a row go to (row 0, column 0), (1, 0), (2, 0), then (0, 1). A
        // large button sets rows to 3, so a small one after it opens a new column.
        if (column < 0 || rows >= kSmallRows) {
            ++column;
            rows = 0;
        }
        grid->addWidget(b, rows++, column, Qt::AlignLeft | Qt::AlignTop);
    }
    b->setDefaultAction(action);
    // The same command in the menu of the group's collapsed form.
    for (const Group& g : groups_)
        if (g.body == body) {
            QToolButton* collapsed = g.menuButton;
            collapsed->menu()->addAction(action);
            // The collapsed button takes the icon of the first command that has one.
            if (collapsed->icon().isNull()) collapsed->setIcon(action->icon());
            // Enabled while any of its commands is.
            auto follow = [collapsed] {
                bool any = false;
                for (const QAction* a : collapsed->menu()->actions()) any = any || a->isEnabled();
                collapsed->setEnabled(any);
            };
            // Any change to any action of the group re-runs the check; the connection is tied to
            // the collapsed button, so it ends when that button is destroyed.
            connect(action, &QAction::changed, collapsed, follow);
            follow();
        }
    body->setProperty("column", column);
    body->setProperty("rows", rows);
    // buttons_ is what ButtonFor searches.
    buttons_ << b;
}

void TRibbon::AddMenuAction(QAction* action) { menu_->addAction(action); }
void TRibbon::AddMenuSeparator() { menu_->addSeparator(); }

void TRibbon::SetRecentItems(const QStringList& paths) {
    for (QAction* a : recent_) {
        menu_->removeAction(a);
        // deleteLater lets this run from inside a recent action's own triggered signal without
        // deleting the sender under it.
        a->deleteLater();
    }
    recent_.clear();
    // The section is added once, on the first call. Commands added with AddMenuAction after that
    // call land below the recent items, since each is appended.
    if (!recentTitle_) recentTitle_ = menu_->addSection(QStringLiteral("Последние базы данных"));
    for (int i = 0; i < paths.size(); ++i) {
        // A 1-based mnemonic plus the file name: index 0 with "/data/base.db" reads "&1 base.db".
        auto* a = new QAction(QStringLiteral("&%1 %2").arg(i + 1).arg(FileNameOf(paths[i])), menu_);
        a->setObjectName(QStringLiteral("recent%1").arg(i));
        a->setToolTip(paths[i]);
        a->setStatusTip(paths[i]);
        a->setData(paths[i]);
        // The index is captured per action, so the signal reports the position within the paths
        // last passed in.
        connect(a, &QAction::triggered, this, [this, i] { emit RecentItemClicked(i); });
        menu_->addAction(a);
        recent_ << a;
    }
    // Without this, QMenu does not show action tool tips, which here carry the full paths.
    menu_->setToolTipsVisible(true);
}

void TRibbon::SetDocumentName(const QString& name) { menuButton_->setStatusTip(name); }

int TRibbon::TabCount() const { return tabs_->count(); }
QString TRibbon::TabText(int i) const { return tabs_->tabText(i); }
void TRibbon::SetCurrentTab(int i) { tabs_->setCurrentIndex(i); }
int TRibbon::CurrentTab() const { return tabs_->currentIndex(); }

void TRibbon::DropHoverAwayFromCursor() {
    const QPoint cursor = QCursor::pos();
    for (QToolButton* b : findChildren<QToolButton*>()) {
        // Only buttons still flagged as under the mouse while the cursor lies outside their
        // rectangle are touched; the button actually under the cursor keeps its highlight.
        if (!b->testAttribute(Qt::WA_UnderMouse) || b->rect().contains(b->mapFromGlobal(cursor))) continue;
        b->setAttribute(Qt::WA_UnderMouse, false);
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(b, &leave);
        const QPointF outside(-1, -1);
        // The hover-leave event carries a point outside the button as its new position and the
        // cursor's local position as the old one, so the style sees the mouse leave.
        QHoverEvent hoverLeave(QEvent::HoverLeave, outside, b->mapToGlobal(outside), b->mapFromGlobal(cursor));
        QCoreApplication::sendEvent(b, &hoverLeave);
        b->update();
    }
}

QToolButton* TRibbon::ButtonFor(const QAction* action) const {
    // Buttons exist only for built tabs, so every tab is built first to find any action's button.
    const_cast<TRibbon*>(this)->BuildAllTabs();
    for (QToolButton* b : buttons_)
        if (b->defaultAction() == action) return b;
    return nullptr;
}

}  // namespace velm
