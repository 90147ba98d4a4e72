#pragma once
#include <QString>
#include <functional>
#include <sys/types.h>

struct sqlite3;

namespace velm::db {

// Writing a database under a name: the name a user chose (save as, a new project) or a name the
// program keeps (the compaction's backup).
//
// A name that holds no database gets the database only whole: it is made in a folder of the
// program's own made new beside the name (".velm-db-<process id>-<random>.d", mode 0700, so that
// nobody else can put anything in it), under a fresh name there; the engine keeps the log and
// index it opens by name beside that file (when the copied first page says write-ahead mode) in
// that folder too, where nothing can have been planted. The connection is closed (no log is left
// beside the file: it is a whole database by itself), the file synced, and only then moved out of
// the folder to the name: while the name is still free (without replacing whatever appeared there
// meanwhile), or while it is still the user's same file that is no database (a text file chosen
// by mistake). The folder then goes.
// The work file is made with the permissions of the source's file (with read and write for the
// user, whose file it is), narrowed by the umask, and with the source's group (where the user may
// not give it that group, with no rights for its own group) before a byte is written: a copy of a
// private project is private from its first byte, under the name it takes too, and a copy in a
// folder that gives its files another group gives that group nothing; put in place of a user's
// file it keeps that file's permissions only as far as they are no wider. A new database
// (`MadeAs::NewFileOfUser`) is made as any new file of the user is: mode 0666 narrowed by the
// umask, of the group the folder gives.
// Where a rename cannot keep an existing name and there are no second names (a FAT file system),
// the free name is first claimed with an empty file of the program's own, which the work file
// replaces only while it is still that empty claim.
// A kill at any moment leaves the name as it was (or, there, holding that empty claim), and a
// work folder that the next open, save as or new project in that folder removes
// (`RemoveDeadDatabaseWorkFiles`); the run holds a lock on its folder until then, so that no
// other run takes it for a leftover. Nobody else knows the work file's name or has it open, so
// putting it at the name renames nobody's database. The copy is done once the folder is synced:
// a failed sync is told (UnconfirmedNameReason), with the new file standing under the name.
// A database already at the name keeps its own file: the new content goes into it through the
// engine's backup on the target's own connection (`CopyDatabaseInto`).

// Why a database may not be written at `target`, in the user's words; empty when it may. Refused
// whatever their size and also through a link: a file this process has open (the open project,
// its `-wal` and `-shm`), a journal beside a database (`-wal`, `-shm`, `-journal`), a folder.
QString DatabaseTargetProblem(const QString& target);

// Whom a new file holding the database is made as.
enum class MadeAs {
    CopyOfSource,   // a copy: the source's permissions and group (save as, a backup, a restored project)
    NewFileOfUser,  // a new database of the user's own (a new project from a template)
};
// What a new file is made with: its permissions (narrowed by the umask) and its group (-1: the
// group the folder gives every new file).
struct NewFileRights {
    mode_t mode;
    gid_t group;
};

// Run on the new database's own connection before it is closed and put in place (a new project
// gets its first settings there). False, with the reason, drops the new database.
using NewDatabaseStep = std::function<bool(::sqlite3* work, QString* error)>;

// Writes the database open on `source` (its main database as committed) at `target` as above.
// `finish`, when given, runs on the new database first; a database already at the target then
// gets the finished copy. A symbolic link the user chose is written where it points: the name,
// with its folder, is resolved once, and every later open of the resolved name follows no link.
// A database there is written only on a connection that has opened the very file looked at:
// one replaced meanwhile is refused (`ChangedMeanwhileReason`).
bool WriteDatabaseAt(::sqlite3* source, const QString& target, const NewDatabaseStep& finish, QString* error,
                     MadeAs as = MadeAs::CopyOfSource);
// The same from a closed database file (the template), read on a connection of its own. A file
// in write-ahead mode with no log beside it, in a folder the user may only read (an installation
// for every user), is read by itself, without the index the engine would make beside it. A file
// that cannot be read is named in the reason; where that is for want of its log and index, so are
// they and the folder that does not let them be written.
bool WriteDatabaseFileAt(const QString& source, const QString& target, const NewDatabaseStep& finish, QString* error,
                         MadeAs as = MadeAs::CopyOfSource);

// Writes the database open on `source` whole under a fresh work name as above and puts it
// at `name` only while that name is free (nothing, not even a link, is there). Fails, leaving
// whatever appeared there as it is, otherwise.
bool WriteDatabaseAtFreeName(::sqlite3* source, const QString& name, QString* error);

// The name prefix of the work folders above and of the work files in them.
QString DatabaseWorkFilePrefix();
// Removes from `folder` the work folders of processes that no longer run whose lock can be taken,
// with the work file and what the engine kept beside it in each (a folder holding anything else
// stays whole), and the work files an earlier version made beside the name, with what the engine
// kept beside them, whose lock can be taken and that no connection holds. Returns how many names
// were removed.
int RemoveDeadDatabaseWorkFiles(const QString& folder);

}  // namespace velm::db
