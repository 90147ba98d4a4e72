#pragma once
#include <QString>
#include <functional>
#include <memory>

class QTemporaryDir;

namespace velm {

// Work folders and work files a run makes for itself (a converter's output and profile, an
// export's pieces, a file or a database before it takes its name), named with the process id.
//
// A run holds a lock (flock) on each of them from its creation until it takes its name or goes:
// a process id alone does not tell a killed run from a live one in another process namespace (a
// container) or on another machine sharing the folder. A later run removes a work name only when
// its process does not run here AND its lock can be taken, and removes it while holding that lock.
// On a file system without such locks nobody can take them, and nothing is removed.

// The template of a work folder of this process in `folder` (for WorkFolder): hidden,
// "<prefix><process id>-XXXXXX".
QString WorkFolderTemplate(const QString& folder, const QString& prefix);

// A work folder made from a WorkFolderTemplate, locked for as long as the object lives; removed
// with everything in it on destruction unless setAutoRemove(false) (the folder took its name).
class WorkFolder {
public:
    // Sets errno as QTemporaryDir does when the folder cannot be made.
    explicit WorkFolder(const QString& templatePath);
    ~WorkFolder();
    WorkFolder(const WorkFolder&) = delete;
    WorkFolder& operator=(const WorkFolder&) = delete;

    bool isValid() const;
    QString path() const;
    QString filePath(const QString& name) const;
    void setAutoRemove(bool remove);

private:
    std::unique_ptr<QTemporaryDir> dir_;
    int lock_ = -1;
    bool autoRemove_ = true;
};

// Locks the work file or folder just made at `path` and open on `fd`. False when it is no longer
// this run's to use: its lock is held elsewhere (another run's removal has it) or the name no
// longer leads to it; the caller then closes `fd`, leaves the name alone and makes another.
// True also where the file system has no such locks.
bool LockNewWork(int fd, const QString& path);

// Removes from `folder`, with everything in them, the work folders "<prefix>*" of processes that
// no longer run, and those named without a process id, when their lock can be taken, as
// RemoveLeftoverFolder removes them (what is another user's, or holds what the program does not
// put there, stays whole). Work folders of running processes stay. Returns how many were removed.
int RemoveDeadWorkFolders(const QString& folder, const QString& prefix);

// What the program puts in a work folder of its own: files (regular, of one name) and folders of
// this user's; at its top, only the names `ownName` takes (any when it is empty), and folders
// among them only where `subfolders` says so.
struct WorkFolderContents {
    std::function<bool(const QString& name)> ownName;
    bool subfolders = true;
};

// The one way a work folder of the program goes (a leftover of a killed run, or a run's own at
// its end): the folder `path`, open on `dir` (without following a link) and locked, is removed
// only when the folder the descriptor holds is this user's and everything in it is what the
// program puts there (`contents`); anything else keeps it whole, as it is. It goes only through
// what was opened: each name inside is looked at and removed relative to the descriptor of the
// folder it is in, a folder inside entered only through a descriptor of its own opened without
// following anything; no link is ever followed, so nothing outside the folder is touched,
// whatever is renamed in it meanwhile. Returns how many names went, the folder's among them.
int RemoveLeftoverFolder(const QString& path, int dir, const WorkFolderContents& contents);

// Whether a work name "<prefix><process id>-..." was made by a process that no longer runs here
// (or carries no process id). Its lock still decides whether it is a leftover (TakeLeftover).
bool IsLeftoverWorkName(const QString& name, const QString& prefix);

// Opens the leftover work file (or folder) at `path`, never through a link, and takes its lock
// without waiting. Returns the descriptor holding the lock, to be closed once the leftover is
// removed; -1 when its run still holds it, it is gone or is something else, it is another user's
// (a leftover is only ever the user's own), or it cannot be locked.
int TakeLeftover(const QString& path, bool folder);

}  // namespace velm
