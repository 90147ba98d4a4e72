#pragma once
#include <QDateTime>
#include <QString>

namespace velm {

// Whether a project file is exactly as the program left it when it last closed it cleanly, so
// that opening it again needs no read of the whole file to trust it. A file is known by its
// FileStamp (identity, length and change times: any write, by whatever program, changes the
// last), kept in the user's settings for the projects closed most recently. Such a file also had
// its tables and columns looked at by the open before that close, so a trusted open skips that
// look as well (an entry noted before opens looked at them trusts nothing). Damage the stamp
// cannot show (a bad sector below the file system) is still found: every kFullCheckEveryOpens-th
// open, and any open more than kFullCheckMaxAgeDays after the last full check, reads the whole
// file all the same.

constexpr int kFullCheckEveryOpens = 20;
constexpr int kFullCheckMaxAgeDays = 7;

// Notes the file as closed cleanly; called once the program's connection to it has closed. A
// file whose log still holds changes (another program has it open) is not noted. With
// `trustedOpen` the connection's open, which trusted the file, is counted here as NoteOpenCheck
// would have counted it: a trusted open then writes no settings. An open the program never
// closed cleanly goes uncounted; the file's age since its full check still calls for the next.
// A clean close vouches only for what the program itself wrote: with `changedByOthers` (another
// program committed to the file, or wrote into it, while it was open) nothing is noted that
// spares the next open its full check and its look at the tables.
void NoteCleanClose(const QString& path, bool trustedOpen = false, bool changedByOthers = false);

// Forgets what the last clean close noted of the file: a project refused after its open (a page
// of it unreadable or damaged) is read whole by the next open, whatever its stamp.
void ForgetCleanClose(const QString& path);

// A session of the program: from an open that went whole (the file's text indexes then in the
// program's order, whether vouched for by a clean close or put so by the open) to its clean close,
// the program notes that it has the file open, with no other program's change seen. A change by
// another program seen meanwhile ends the note (ForgetOwnSession), as do a clean close and a
// refused open. A session ended by a crash leaves the note and its log beside the file: whatever
// changed the file since the note was the program's own (ChangedOnlyByOwnSession), and its open
// after the crash reads the file whole but need not put its indexes in order again. The note names
// the file and its log by their identities, so a copy, or a file or log put in their place, or a
// log another program's close removed and a later open made anew, matches nothing.
void NoteOwnSession(const QString& path);
void ForgetOwnSession(const QString& path);
bool ChangedOnlyByOwnSession(const QString& path);

// True when the file is as the last clean close noted it and no log beside it holds changes.
bool UnchangedSinceCleanClose(const QString& path);

// True when the file is as the last clean close noted it and the open before that close found
// every table and column of the program's in it.
bool TablesWholeSinceCleanClose(const QString& path);

// True when an open at `now` may trust the file without reading it whole: it is unchanged since
// the clean close, and neither the count of opens nor the age of the last full check calls for
// a full check.
bool OpenWithoutFullCheck(const QString& path, const QDateTime& now = QDateTime::currentDateTimeUtc());

// Notes the check an open ran and the file passed: the whole file read at `when`, or trusted.
void NoteOpenCheck(const QString& path, bool wholeFileRead, const QDateTime& when = QDateTime::currentDateTimeUtc());

}  // namespace velm
