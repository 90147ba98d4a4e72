#pragma once
#include <QString>

namespace velm {

// Why the file at `path` cannot be opened as a project, in the user's words; empty when it can.
// The file is only read: nothing is created, and a file that is not a project stays as it was.
// A project that cannot be written is refused too, since every page and setting writes to it.
QString ProjectFileProblem(const QString& path);

// The message shown when a project cannot be opened: it names the file and the reason.
QString ProjectOpenRefusal(const QString& path, const QString& reason);

}  // namespace velm
