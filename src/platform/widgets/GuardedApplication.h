#pragma once
#include <QApplication>

namespace velm {

// The application object of the program: no exception leaves an event handler. A failure that
// escapes a handler is shown to the user (a database failure in Russian) and the event loop
// goes on; Qt's own event handling never sees the exception.
class TGuardedApplication : public QApplication {
public:
    TGuardedApplication(int& argc, char** argv) : QApplication(argc, argv) {}
    bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace velm
