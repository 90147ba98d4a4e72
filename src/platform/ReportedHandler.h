#pragma once
#include <functional>

namespace velm {

// Runs a handler the user started (a tool button, a menu command) and tells the user of any
// failure it raises instead of letting it go on: a database failure in Russian, a refusal that
// has already been told (SilentAbort) silently, anything else as an internal error. Returns
// whether the handler ran to its end.
// Handlers connected to a widget's signal go through here: Qt's widget and GUI libraries are
// built without unwinding cleanups, so an exception thrown through their frames leaks what
// they hold and can leave their state half changed, however far up it is caught.
bool RunReported(const std::function<void()>& handler);

}  // namespace velm
