/*
 * Presses a widget in another process the way a real pointer would: under xcb, a
 * WindowSystemPointer opens its own X connection, and PressAt sends a ButtonPress to the window
 * and point named by the text that PressPlace wrote in the other process. PressPlace gives the
 * middle of the target twice, relative to its top-level window and in root coordinates. Off xcb it
 * returns empty, and the other process calls PostPress to queue a QMouseEvent on the widget
 * itself.
 */
#include "WindowSystemPress.h"
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QWidget>
#include <cstdlib>
#include <sstream>
#ifdef VELM_BENCH_XCB
#include <xcb/xcb.h>
#endif

namespace benchstartup {

WindowSystemPointer::WindowSystemPointer() {
#ifdef VELM_BENCH_XCB
    const char* platform = std::getenv("QT_QPA_PLATFORM");
    // Unless QT_QPA_PLATFORM is exactly "xcb", connection_ stays null, so Ready() is false and
    // PressAt returns false.
    if (!platform || std::string(platform) != "xcb") return;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // A failed connect still hands back a connection object, which has to be released before
    // giving up.
    if (!c || xcb_connection_has_error(c)) {
        if (c) xcb_disconnect(c);
        return;
    }
    connection_ = c;
#endif
}

WindowSystemPointer::~WindowSystemPointer() {
#ifdef VELM_BENCH_XCB
    if (connection_) xcb_disconnect(static_cast<xcb_connection_t*>(connection_));
#endif
}

bool WindowSystemPointer::PressAt(const std::string& place) {
#ifdef VELM_BENCH_XCB
    if (!connection_) return false;
    std::istringstream in(place);
    std::string word;
    unsigned window = 0;
    int x = 0, y = 0, rootX = 0, rootY = 0;
    // The text must be the word "press" followed by five integers, e.g. " press 41943047 119 59
    // 519 359"; the leading space is skipped by >>, and any missing or non-numeric field returns
    // false.
    if (!(in >> word >> window >> x >> y >> rootX >> rootY) || word != "press") return false;
    auto* c = static_cast<xcb_connection_t*>(connection_);
    xcb_button_press_event_t press{};
    press.response_type = XCB_BUTTON_PRESS;
    press.detail = 1;  // the left button
    press.time = XCB_CURRENT_TIME;
    // The root window of the display's first screen.
    press.root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    press.event = window;
    press.child = XCB_NONE;
    press.root_x = int16_t(rootX);
    press.root_y = int16_t(rootY);
    press.event_x = int16_t(x);
    press.event_y = int16_t(y);
    press.same_screen = 1;
    // No event mask: the event goes to the client that made the window, whatever it selected
    // (the toolkit may take the pointer through the input extension rather than core events).
    xcb_send_event(c, false, window, 0, reinterpret_cast<const char*>(&press));
    // The event only leaves the client on flush; a positive result means the flush succeeded.
    return xcb_flush(c) > 0;
#else
    (void)place;
    return false;
#endif
}

std::string PressPlace(QWidget* target) {
    // A window id and root coordinates only mean something to an X server.
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    QWidget* window = target->window();
    // For a 40x20 target placed at (100, 50) in its window, rect().center() is (19, 9), so local
    // is (119, 59); the global point is the same spot in root coordinates.
    const QPoint local = target->mapTo(window, target->rect().center());
    const QPoint global = target->mapToGlobal(target->rect().center());
    std::ostringstream out;
    // Same field order PressAt reads: window id, event x and y, then root x and y.
    out << " press " << window->winId() << ' ' << local.x() << ' ' << local.y() << ' ' << global.x() << ' '
        << global.y();
    return out.str();
}

void PostPress(QWidget* target) {
    // Posted, not sent, so the press is handled when the target's event loop reaches it.
    const QPointF local = target->rect().center();
    QCoreApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, local, target->mapToGlobal(local),
                                                        Qt::LeftButton, Qt::LeftButton, Qt::NoModifier));
}

}  // namespace benchstartup
