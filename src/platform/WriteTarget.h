#pragma once
#include <QString>

namespace velm {

// Whether the program may write a file under a name the user chose, or into a folder the user
// chose (exports, protocols, reports): every writer asks this before it writes, removes or
// renames anything at that name. Refused, since writing there would lose a project:
// - a file this program has open (the open project, its log and its shared-memory index);
// - a database another connection holds (another program's changes may be in its log only);
// - any SQLite database file, and a journal beside one.
// The reason in the user's words; empty when the file may be written. A file of this process is
// never opened again here: closing any descriptor of it would drop the locks the program holds.
QString WriteTargetProblem(const QString& path);

// The writers' message for such a target, naming the file; empty when it may be written.
QString WriteTargetRefusal(const QString& path);

}  // namespace velm
