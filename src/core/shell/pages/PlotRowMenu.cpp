/*
 * Provides one shared context menu for plot rows, created on first use. Both of its actions read
 * the CadastralNo2 field of CurrentDataSet's current row: one opens the public map address, and
 * the other copies the number to the clipboard. AttachPlotRowMenu shows the menu on a grid's right
 * click and adds its actions to that grid so their shortcuts work within it. UpdatePlotRowMenu
 * enables or disables both actions together on each TWndMain::EnablingPass, and every handler
 * swallows exceptions.
 */
#include "PlotRowMenu.h"
#include "core/DataMode.h"
#include "core/ParcelHandlers.h"
#include "core/shell/MainWindow.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QAbstractScrollArea>
#include <QClipboard>
#include <QDesktopServices>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QUrl>

namespace velm {

namespace {
// The cadastral number of the visible page's current row, null when there is none.
QString currentCadastralNo() {
    // The checks run in order, so no field is read from a disconnected, inactive or empty dataset.
    if (!CurrentDataSet || !dm || !dm->Connected() || !CurrentDataSet->isActive() || CurrentDataSet->isEmpty()) return QString();
    const db::Field* f = CurrentDataSet->findField(QStringLiteral("CadastralNo2"));
    return f ? f->asString() : QString();
}
// The QPointer becomes null if the menu is deleted with its owner, and the next PlotRowMenu call
// then builds a new menu.
QPointer<QMenu>& sharedMenu() {
    static QPointer<QMenu> menu;
    return menu;
}
}  // namespace

void UpdatePlotRowMenu() {
    QMenu* menu = sharedMenu();
    if (!menu) return;
    bool enabled = false;
    try {
        enabled = CurrentDataSet && dm && dm->Connected() && CurrentDataSet->isActive() && !CurrentDataSet->isEmpty() &&
                  CurrentDataSet->findField(QStringLiteral("CadastralNo2"));
        // The value is read once so that a read that throws disables the menu through the catch
        // below.
        if (enabled) currentCadastralNo();
    } catch (...) {
        enabled = false;
    }
    // Every action in the menu gets the same state.
    for (QAction* a : menu->actions()) a->setEnabled(enabled);
}

void pmViewMapClick() {
    try {
        // No row gives an empty number. An empty address opens nothing.
        const QString address = PublicMapAddress(currentCadastralNo());
        if (!address.isEmpty()) QDesktopServices::openUrl(QUrl(address));
    } catch (...) {
    }
}

void pmCopyClick() {
    try {
        // These checks repeat those of currentCadastralNo so that the clipboard keeps its
        // contents, instead of being set to empty text, when there is no row.
        if (!CurrentDataSet || !dm || !dm->Connected() || !CurrentDataSet->isActive() || CurrentDataSet->isEmpty()) return;
        if (!CurrentDataSet->findField(QStringLiteral("CadastralNo2"))) return;
        if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(currentCadastralNo());
    } catch (...) {
    }
}

QMenu* PlotRowMenu(QWidget* owner) {
    QPointer<QMenu>& shared = sharedMenu();
    // Later calls return the existing menu and ignore owner.
    if (shared) return shared;
    auto* menu = new QMenu(owner);
    shared = menu;
    menu->setObjectName(QStringLiteral("PopupMenu"));
    QAction* map = menu->addAction(QStringLiteral("Отобразить на карте"), [] { pmViewMapClick(); });
    map->setObjectName(QStringLiteral("pmViewMap"));
    map->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_M));
    QAction* copy = menu->addAction(QStringLiteral("Копировать"), [] { pmCopyClick(); });
    copy->setObjectName(QStringLiteral("pmCopy"));
    copy->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    // The connection uses the menu as its context object, so it ends when the menu is destroyed.
    // It is made only if WndMain exists when the menu is created.
    if (WndMain) QObject::connect(WndMain, &TWndMain::EnablingPass, menu, [] { UpdatePlotRowMenu(); });
    return menu;
}

void AttachPlotRowMenu(QAbstractScrollArea* grid, QWidget* owner) {
    if (!grid) return;
    QMenu* menu = PlotRowMenu(owner);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(grid, &QWidget::customContextMenuRequested, menu,
                     [grid, menu](const QPoint& at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
    for (QAction* a : menu->actions()) {
        // The actions are shared, so every grid they are attached to gets them with this shortcut
        // context.
        a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        grid->addAction(a);
    }
}

}  // namespace velm
