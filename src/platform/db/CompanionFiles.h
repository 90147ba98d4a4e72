#pragma once
#include <QString>
#include <sys/types.h>

struct sqlite3;

namespace velm::db {

// The files the engine keeps beside a database under names of its own (`<name>-journal`,
// `<name>-wal`, `<name>-shm`), and what the program accepts there.
//
// The engine opens them by name when it first reads the database: it rolls a rollback journal
// back into the database (and, where the journal's end names a super-journal, deletes that named
// file afterwards), and it writes the log and its index in place. Anybody who may create a file
// in the database's folder can put something at those names. So the program takes them only as
// the engine's own: each a regular file of one name (a hard link there would have the engine write
// another file of the user's; a symbolic link or a fifo is no file of the engine's at all), made by
// this user or by one who may write the database anyway, as the system decides it (FileRights.h:
// its owner, or one whom its access list or mode lets write it), since the engine rolls a journal
// back into the database and plays every valid frame of a log into it, whoever made them; a
// rollback journal besides naming no super-journal (the program commits one database at a time
// and never writes one). Anything else is
// refused, left as it is, with the reason, which names the file, the user who made it and what
// the user can do. The engine's own file layer (`PrepareEngine`) refuses the same at the moment the
// engine opens such a name, so that nothing put there after a look is rolled back or written.

// Why what lies beside the database at `databasePath` may not be used with it, in the user's
// words and naming the file; empty when nothing is there or what is there is the engine's own.
// Looks at the names without following a link; reads only the end of a rollback journal.
QString CompanionFileProblem(const QString& databasePath);

// The same look at the files a connection has open beside its main database now, through the
// descriptors themselves (whatever is at the names by now): for after the connection's first
// read, before it writes. Empty when there are none or they are the engine's own.
QString OpenCompanionProblem(::sqlite3* db);

// Which of the engine's files beside the database at `databasePath` (a link there not followed)
// the user may not write, as the system decides it, in the user's words: the file, who made it
// and what the user can do. The engine needs to write all of them to change the database: a
// database the user may write is no read-only file while one of them is. Empty when he may
// write every one there.
QString CompanionWriteProblem(const QString& databasePath);

// The end of a refusal of a file the user `uid` made beside a project (or at its backup's name)
// who may not write it (`read`: read and write it): it says who made the file and what the user
// can do.
QString MadeByOneWhoMayNotWrite(uid_t uid, bool read = false);

// Puts the engine's file layer in place, once per process, before any database is opened:
// every connection of the program opens its files through it. It passes every call to the
// system's layer unchanged, except that it never opens or deletes a super-journal (nor deletes
// any name but a rollback journal or a log beside a database), and refuses to open a rollback
// journal or a log that, once opened, is not a regular file of one name made by a user it is
// taken from (as above), or a log whose index beside it is no such file. Memory statistics,
// which take a global mutex at every allocation and are never read, are turned off first.
void PrepareEngine();

}  // namespace velm::db
