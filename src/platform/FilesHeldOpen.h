#pragma once
#include <QString>
#include <QByteArray>
#include <utility>
#include <vector>
#include <sys/stat.h>

namespace velm {

// Whether this process already has `path` open (the project, its log or its shared-memory index,
// held by SQLite). Such a file must not be opened again by another descriptor: on Linux closing any
// descriptor of a file drops every lock the process holds on it. Looks only at the process's own
// descriptors and the file's identity; opens nothing.
bool HeldOpenByThisProcess(const QString& path);

// The files this process has open under the name `path` (an absolute name with no link in it, as
// the system keeps the name each descriptor was opened by), each as the system sees it now through
// the descriptor: the file itself, whatever is at the name by now. Opens nothing.
std::vector<struct stat> FilesOpenUnder(const QString& path);
// The same for several names at once (encoded as the system keeps them), in one look at the
// descriptors: each file with the index of its name.
std::vector<std::pair<size_t, struct stat>> FilesOpenUnderAny(const std::vector<QByteArray>& names);

// Narrows the permissions of the files this process has open under the name `path` (as above) to
// at most `allowed`, through the descriptors themselves: nothing is opened or closed, so no lock
// the engine holds on them is dropped. A file system without permissions keeps its files as they
// are. A file of another group than `group` (-1: any) gets that group where the user may give it,
// else no rights for its own group (KeepGroup). Returns how many files were narrowed.
int NarrowFilesOpenUnder(const QString& path, mode_t allowed, gid_t group = gid_t(-1));

}  // namespace velm
