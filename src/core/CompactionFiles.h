#pragma once
#include <QString>

namespace velm {

// The files compaction keeps beside a project, and what an interrupted compaction leaves.

// The backup name kept by compaction: the extension replaced by ".~mdb".
QString CompactBackupName(const QString& path);
// The scratch file compaction writes before the swap.
QString CompactScratchName(const QString& path);

enum class CompactionRecovery {
    Nothing,          // no leftovers
    ScratchRemoved,   // the project was whole; the unfinished compacted copy is gone
    ProjectRestored,  // the project was found only under its backup name and is back under its own
};

// Looks for the leftovers of a compaction that was stopped halfway and puts things right
// before the project is opened or compacted. A project missing under its own name while both its
// backup and the compacted scratch copy exist is what a compaction that renamed the project away
// leaves; the backup, the project as it was, is renamed back. A journal left beside the scratch
// copy by a write that failed goes too, and so do a backup being made (".~mdb.new") and a backup
// that is only another name of the project file itself (the compaction stopped before its
// compacted copy took the project's place): neither keeps anything. The files of a compaction
// still at work, of this program or another, are left alone.
CompactionRecovery RecoverInterruptedCompaction(const QString& path);

// Whether a compaction is at work on the project at `path` right now (its scratch file is held).
bool CompactionAtWork(const QString& path);

// A compaction's hold on its scratch file: the file is created empty and locked for as long as
// the object lives, so that another program opening the project meanwhile leaves it alone. On
// going the scratch file is removed when it is still there (the compaction did not finish).
class CompactionClaim {
public:
    explicit CompactionClaim(const QString& path);
    ~CompactionClaim();
    CompactionClaim(const CompactionClaim&) = delete;
    CompactionClaim& operator=(const CompactionClaim&) = delete;

    bool held() const { return fd_ >= 0; }
    // Why the claim failed: another compaction holds the file (busy), or the system's error number.
    bool busy() const { return busy_; }
    int error() const { return error_; }

private:
    QString scratch_;
    int fd_ = -1;
    bool busy_ = false;
    int error_ = 0;
};

// Removes the backup when it is only another name of the project file itself: what a compaction
// that made its backup and then did not replace the project leaves.
void RemoveBackupThatIsTheProject(const QString& path);

}  // namespace velm
