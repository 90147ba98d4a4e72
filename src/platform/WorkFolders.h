#pragma once
#include <QString>

namespace velm {

// Work folders a run makes for itself (a converter's output and profile, an export's pieces),
// named with the process id so that a later run can tell what a killed run left from a folder
// still in use.

// The template of a work folder of this process in `folder` (for QTemporaryDir): hidden,
// "<prefix><process id>-XXXXXX".
QString WorkFolderTemplate(const QString& folder, const QString& prefix);

// Removes from `folder`, with everything in them, the work folders "<prefix>*" of processes that
// no longer run, and those named without a process id. Work folders of running processes stay.
// Returns how many were removed.
int RemoveDeadWorkFolders(const QString& folder, const QString& prefix);

// Whether a work name "<prefix><process id>-..." was made by a process that no longer runs (or
// carries no process id): a leftover of a killed run that nobody uses any more.
bool IsLeftoverWorkName(const QString& name, const QString& prefix);

}  // namespace velm
