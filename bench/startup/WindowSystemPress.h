#pragma once
#include <QPoint>
#include <string>

class QWidget;

namespace benchstartup {

// The bench's own client of the X display (DISPLAY), connected once before anything is timed: it
// presses the left button in another process's window the way the pointer does, the ButtonPress
// going through the X server to the client that made the window (read there by the toolkit's
// event thread, then handled when the main thread's event loop comes to it).
class WindowSystemPointer {
public:
    // Connects when the bench runs under xcb and the display can be reached.
    WindowSystemPointer();
    ~WindowSystemPointer();
    WindowSystemPointer(const WindowSystemPointer&) = delete;
    WindowSystemPointer& operator=(const WindowSystemPointer&) = delete;

    bool Ready() const { return connection_ != nullptr; }
    // Presses over the place a child named in its output (see PressPlace); false when the text
    // names none or the pointer is not ready.
    bool PressAt(const std::string& place);

private:
    void* connection_ = nullptr;
};

// In the child, where the parent's pointer should press to hit the middle of `target`: " press
// <window> <x> <y> <root x> <root y>" under xcb; empty on any other platform, where the child
// posts the press to the widget itself (PostPress).
std::string PressPlace(QWidget* target);
void PostPress(QWidget* target);

}  // namespace benchstartup
