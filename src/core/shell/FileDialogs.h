#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace velm {

// The shell's file and folder choosers. Each returns the chosen path, or an empty text when the
// user cancelled.
enum class FileDialogKind { Open, Save, Folder };

// The open dialog accepts only an existing file; the save dialog asks before an existing file
// is replaced and adds to a name typed without an extension that of the type chosen in it
// (`defaultSuffix` until another type is chosen). With `typeExtensionOnly` (a writer that writes
// one of the filter's types whatever the name) a name whose extension is none of the filter's
// gets the chosen type's added too, before the dialog asks about replacing: the question names
// the file that will be written ("итог.velm" chosen writes, and asks about, "итог.velm.xlsx").
QString ChooseOpenFile(QWidget* parent, const QString& proposed, const QString& filter);
QString ChooseSaveFile(QWidget* parent, const QString& proposed, const QString& filter, const QString& defaultSuffix,
                       bool typeExtensionOnly = false);
QString ChooseFolder(QWidget* parent, const QString& title, const QString& start);

// Tests choose files through this hook: while it is set no dialog is shown and the hook's
// answer is used. Returns the previous hook.
using FileDialogHook = std::function<QString(FileDialogKind kind, const QString& proposed)>;
FileDialogHook SetFileDialogHook(FileDialogHook hook);

// The filter of project databases.
QString ProjectFileFilter();

}  // namespace velm
