/*
 * Creates each of the three statistics pages once, registers it with the main window and ties it
 * to the window's money formats.
 */
#include "StatPages.h"
#include "core/shell/MainWindow.h"

namespace velm {

namespace {
template <class Page>
void create(Page*& global, TWndMain* window) {
    if (global) return;
    global = new Page(window);
    // The global is reset when its page is destroyed, so a later call creates the page again.
    QObject::connect(global, &QObject::destroyed, [&global] { global = nullptr; });
    global->Register(window);
    QObject::connect(window, &TWndMain::MoneyFormatsApplied, global, &Page::ApplyMoneyFormat);
}
}  // namespace

void RegisterStatisticsPages(TWndMain* window) {
    create(frmStatInfo, window);
    create(frmStatInfo2, window);
    create(frmStatInfo3, window);
}

}  // namespace velm
