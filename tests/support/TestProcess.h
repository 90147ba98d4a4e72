#pragma once
#include <QString>

namespace testsupport {

// Gives this test program folders of its own for everything the program keeps between runs
// (settings, recent files, column choices, the kept classifier copy, the clean-close stamps) and
// for its temporary files: the home, the configuration, data, cache, state and runtime folders,
// the temporary folder and both scopes of the settings lie in one new folder, removed when the
// program ends. Test programs run side by side (ctest -j) can then never meet in a shared file.
// Called first in main, before the application object exists.
void UseFoldersOfItsOwn();

// The folder that holds them; empty before UseFoldersOfItsOwn.
QString ProcessFolder();

}  // namespace testsupport
