/*
 * Counts the reload-page events a test page receives, and delivers posted events so a test can see
 * them.
 */
#include "DataModuleSupport.h"
#include "platform/AppEvents.h"
#include <QCoreApplication>

bool ReloadCounter::event(QEvent* e) {
    if (e->type() == QEvent::Type(velm::WM_RELOAD_PAGE)) {
        ++reloads;
        return true;
    }
    return QObject::event(e);
}

void DeliverPostedEvents() { QCoreApplication::sendPostedEvents(); }
