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
// before the project is opened. A project missing under its own name while both its backup
// and the compacted scratch copy exist is what a compaction that renamed the project away
// leaves; the backup, the project as it was, is renamed back. A journal left beside the scratch
// copy by a write that failed goes too.
CompactionRecovery RecoverInterruptedCompaction(const QString& path);

}  // namespace velm
