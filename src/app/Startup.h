#pragma once
class QApplication;

namespace velm {

// Start-up of the program: the application title and the Russian texts of the standard buttons,
// then the application-wide objects in their fixed order (the address classifier, the data
// module, the main window, then every page and dialog). Returns false when the program must
// stop at once (the address classifier is missing; its module has said so).
// With StartOrder::FirstFrameFirst (the program itself) the classifier's region list and the
// pages and dialogs of the subsystems, which the empty main window does not show, are set up after
// its first frame is painted, in steps between the user's events, or all at once before the first
// command if one comes sooner.
enum class StartOrder { Complete, FirstFrameFirst };
bool StartApplication(QApplication& app, StartOrder order = StartOrder::Complete);

// Reads the computer's font configuration on a thread of its own. Called before the application
// object is made, so that the reading (some fifty configuration files parsed) goes on while the
// program connects to the window system, instead of holding up the window's first text; the
// start-up takes it over then. Optional: without it the start-up reads the configuration itself.
void ReadFontConfigurationAside();

// Destroys the objects in the reverse order of their creation, the data modules last.
void StopApplication();

}  // namespace velm
