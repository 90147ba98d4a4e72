#pragma once
#include <QString>

namespace velm {

// Whether a project file is exactly as the program left it when it last closed it cleanly, so
// that opening it again needs no read of the whole file to trust it. A file is known by its
// identity, length and change times (any write, by whatever program, changes the last), kept in
// the user's settings for the projects closed most recently.

// Notes the file as closed cleanly; called once the program's connection to it has closed. A
// file whose log still holds changes (another program has it open) is not noted.
void NoteCleanClose(const QString& path);

// True when the file is as the last clean close noted it and no log beside it holds changes.
bool UnchangedSinceCleanClose(const QString& path);

}  // namespace velm
