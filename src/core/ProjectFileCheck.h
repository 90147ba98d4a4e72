#pragma once
#include <QString>

namespace velm::db {
class Connection;
}

namespace velm {

// Why the file at `path` cannot be opened as a project, in the user's words; empty when it can.
// The file is only read: nothing is created, and a file that is not a project stays as it was.
// A project that cannot be written is refused too, since every page and setting writes to it.
QString ProjectFileProblem(const QString& path);

// Why a project cannot be written, from what the system answered when asked whether the file and
// its folder may be written (0: they may, otherwise the error number): the file is read-only,
// the user has no right to write in its folder (where the engine keeps its journal files), the
// disk is read-only; only a refusal of access is "read-only", any other answer (the file removed
// or renamed meanwhile, a failing disk) is told by its own reason. Empty when both may be written.
QString ProjectWriteProblem(const QString& path, int fileAccess, int folderAccess);

// What the project open on `c` lacks of the tables and columns the program makes, in the user's
// words ("в таблице Parcels нет поля "Area""); empty when it lacks nothing. A missing table is told
// as a file that is no project or is damaged, as it always was.
QString ProjectSchemaProblem(const db::Connection& c);

// The message shown when a project cannot be opened: it names the file and the reason.
QString ProjectOpenRefusal(const QString& path, const QString& reason);

}  // namespace velm
