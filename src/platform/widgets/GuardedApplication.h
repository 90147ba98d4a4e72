#pragma once
#include <QApplication>

namespace velm {

// The application object of the program: no exception leaves an event handler. A failure that
// escapes a handler is shown to the user (a database failure in Russian) and the event loop
// goes on; Qt's own event handling never sees the exception.
// It is the last resort, not the place to catch: Qt's widget and GUI libraries are built without
// unwinding cleanups, so an exception thrown through their frames (a slot of a button's signal, a
// widget's mouse or key handler) leaks what those frames hold and can leave their state half
// changed. Handlers connected to widgets catch their own failures (RunReported), as the ribbon's
// commands and the pages' tool buttons do.
class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace velm
