#pragma once
#include <QString>

struct sqlite3;

namespace velm {

// The files compaction keeps beside a project, and what an older version's compaction left.

// The backup name kept by compaction: the extension replaced by ".~mdb".
QString CompactBackupName(const QString& path);
// The compacted copy an older version wrote beside the project before renaming it over the
// project; compaction now rebuilds the project in place and writes no such file.
QString CompactScratchName(const QString& path);

enum class CompactionRecovery {
    Nothing,         // no leftovers
    ScratchRemoved,  // an older version's unfinished compacted copy is gone
    ProjectRestored,  // the project was found only under its backup name and is back under its own
    Refused,          // found so, but what stands at the backup's name is no backup to restore
};

// Removes what an older version's compaction, stopped halfway, left beside the project: its
// compacted copy (`CompactScratchName`) and the journal the engine kept while writing it, a
// backup being made (".~mdb.new") and a backup that is only another name of the project file
// itself. None of them is a database anybody opens as a project, and none keeps anything the
// project does not. A project missing under its own name beside its backup and the compacted
// copy is what a compaction that renamed the project away left: the backup is copied back under
// the project's name (a copy through the engine: the backup stays as it is). The files of an
// older version's compaction still at work (it holds a lock on its copy) are left alone.
// Where the backup is not restored (`RestoreProjectFromBackup` says why), `refusal` gets the
// reason and the files stay as they are.
CompactionRecovery RecoverInterruptedCompaction(const QString& path, QString* refusal = nullptr);

// Copies the backup of the project at `path` back under the project's free name. All three names
// may have been made by another program: the backup is read only as a regular file with no
// other name, opened without following a link, and only when it is a backup of a project
// (`EarlierBackupProblem`); the project is written whole under a work name of its own and takes
// its name only while nothing is there (a link planted there meanwhile is never written through
// nor replaced). Returns the reason, naming the file, it was not restored; empty when it was.
QString RestoreProjectFromBackup(const QString& path);

// Removes the backup when it is only another name of the project file itself.
void RemoveBackupThatIsTheProject(const QString& path);

// The backup is the program's own file: it is never written through a link, nor over a file
// that is not an earlier backup. Readies the backup's name of the project at `path` for a new
// backup and says how it is to be written:
// - nothing at the name: `*free` is set, the backup is made new (put there only while the name
//   is still free);
// - a symbolic link (dangling, or to anything at all): the link alone is removed, never the file
//   it leads to, and the backup is made new;
// - a regular file with no other name (no hard link to another file), of the user's own or of one
//   who may read and write the project anyway (as the system decides it, FileRights.h), that this
//   process does not hold: an earlier backup, as far as its name tells. It keeps its file and gets the new content
//   on its own connection, opened without following a link, once `EarlierBackupProblem` has
//   found on that connection that the file it has open is one;
// - anything else (a file with another name, a file made by another user who may not read and
//   write the project, a folder) is refused, naming whose the file is and what the user can do,
//   and so is a backup this process holds.
// Returns the reason, naming the backup, when it cannot be written; empty when it can.
QString ReadyBackupName(const QString& path, bool* free);

// Why the file a connection has just opened at the name `backup`, without following a link, is
// not an earlier backup to be written over, in the user's words; empty when it is. Looked at on
// that connection itself, so that the file looked at is the file written: a regular file of the
// user's own or of one who may read and write the project at `project` anyway (any other user's is
// refused, saying whose it is and what the user can do) with no other name, whose journals beside it have none either, that the engine reads, with its log, as
// a database holding the project's tables, or as an empty database. A file that is no database
// at all, another database and a file with another name are refused, and so is a backup another
// program holds open. Run before the engine has read anything of the file (its first read here
// takes the connection's lock, which stays).
QString EarlierBackupProblem(::sqlite3* db, const QString& backup, const QString& project);

// The reason given when another program holds the backup open.
QString BackupInUseReason(const QString& backup);
// The reason a write of the backup failed with, naming the backup where the reason is about the
// file at its name (held by another program, replaced meanwhile).
QString BackupWriteFailure(const QString& backup, const QString& reason);

}  // namespace velm
