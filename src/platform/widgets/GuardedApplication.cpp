/*
 * Runs every event delivery inside RunReported and returns Qt's handled flag.
 */
#include "GuardedApplication.h"
#include "platform/ReportedHandler.h"

namespace velm {

bool TGuardedApplication::notify(QObject* receiver, QEvent* event) {
    // Stays false when the handler threw.
    bool handled = false;
    RunReported([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

}  // namespace velm
