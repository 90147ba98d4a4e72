#pragma once
#include <QString>
#include <functional>

namespace velm {

// The system calls by which the program's writers give a finished file its name and make that
// name last, each answering with the system's error number (0 when it succeeded).

// Syncs the entries of the folder that holds `path`: a name just given there survives a power cut
// only once this succeeds.
int SyncFolderOf(const QString& path);
// Syncs the entries of `folder` itself.
int SyncFolder(const QString& folder);
// Gives the file `fromName` in the folder open on `fromFolder` the name `to` only while nothing
// (not even a link) is there: EEXIST otherwise. File systems without such a rename answer EINVAL
// (or ENOSYS).
int RenameToFreeName(int fromFolder, const QString& fromName, const QString& to);
// Gives the file `existingName` in the folder open on `folder` the second name `name`, which must
// be free. File systems without second names answer EPERM.
int AddSecondName(int folder, const QString& existingName, const QString& name);

// For tests (through the hook below, as "leftover name"): asked before each name inside a
// leftover work folder is looked at to be removed, with its path; another program may rename
// anything there then. An error number keeps that name (and so the folder).
int LeftoverNameFault(const QString& path);

// For tests: asked before each of the calls above with its name ("folder sync", "rename to a
// free name", "second name") and the folder synced or the name to be given; an error number it
// returns is that call's answer, and the call is not made. 0 lets the call be made.
using FileCallFault = std::function<int(const char* call, const QString& path)>;
FileCallFault SetFileCallFault(FileCallFault fault);

// The reason told when a file (or a folder) took its name but the sync of the folder holding it
// failed (`error`): the new content is there now, but the disk has not confirmed its name.
QString UnconfirmedNameReason(int error);

}  // namespace velm
