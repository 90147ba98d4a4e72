#pragma once
#include <functional>

class QWidget;

namespace velm {

// Runs `work` once, right after the first frame of `window` is painted: the first paint event of
// the window or of a widget in it, then a zero timer, so that the frame is on the screen before
// the work begins. Nothing runs when the window goes before it was painted.
void RunAfterFirstFrame(QWidget* window, std::function<void()> work);

}  // namespace velm
