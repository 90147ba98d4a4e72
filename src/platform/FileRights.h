#pragma once
#include <QByteArray>
#include <QString>
#include <sys/types.h>
#include <unistd.h>

namespace velm {

// Who may do what with a file, as the system decides it, and the group a copy of a file keeps.

// Whether the user `uid` may do `access` (R_OK, W_OK or both) with the file at `path` (followed
// where it is a link), as the system decides it for him: root and the file's owner (who may give
// himself any right) may; anybody else by the file's access list where it has one (his own
// entry, else the entries of his groups, the owning group's among them, each under the list's
// mask, else the entry for others), by its mode otherwise. His groups are those the system's user
// database lists. Where it cannot be decided (a user the system does not know, an access list of
// a kind it cannot read, a file changed while it was looked at, no file at all), nobody but root
// and the owner may.
bool UserMay(uid_t uid, const QByteArray& path, int access);

// The login of the user `uid`, or his number when the system does not know him.
QString UserName(uid_t uid);

// A copy of a file of the group `group` keeps that group: the new file `name` in the folder open
// on `dir` (an empty `name`: the file open on `dir` itself; its group seen as `fileGroup`, its mode
// to be `mode`) is given the group where the
// user may give it (he is root or one of that group), before anything is written into it; where
// he may not, the copy gets no rights for its own group. `group` -1 leaves the group as it is.
// Returns the mode the file is to have; the mode itself is the caller's to set.
mode_t KeepGroup(int dir, const char* name, gid_t fileGroup, gid_t group, mode_t mode);

}  // namespace velm
