#pragma once
#include <QString>

namespace velm::excel {

// What an export leaves beside the user's files while it runs, and the clean-up of what a
// killed run left there.

// The template of a work folder of this process in `folder` (for WorkFolder): hidden, and
// named with the process id so that a later run can tell a leftover from a folder in use.
QString ExportWorkFolderTemplate(const QString& folder);

// Removes from `folder` what earlier runs left when they were killed: work folders and work files
// of processes that no longer run (with everything in them, such as an office profile). Work
// folders and files of running processes stay, and so does every file that is not the program's
// own, a user's "*.xml.part" among them. Returns how many were removed.
int RemoveExportLeftovers(const QString& folder);

// Whether a file name is a work file of an export rather than a result.
bool IsExportWorkName(const QString& fileName);

}  // namespace velm::excel
