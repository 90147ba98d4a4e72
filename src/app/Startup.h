#pragma once
class QApplication;

namespace velm {

// Start-up of the program: the application title and the Russian texts of the standard buttons,
// then the application-wide objects in their fixed order (the address classifier, the data
// module, the main window, then every page and dialog). Returns false when the program must
// stop at once (the address classifier is missing; its module has said so).
bool StartApplication(QApplication& app);

// Destroys the objects in the reverse order of their creation, the data modules last.
void StopApplication();

}  // namespace velm
