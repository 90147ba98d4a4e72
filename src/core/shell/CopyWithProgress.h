#pragma once
#include <QString>
#include <functional>

class QWidget;

namespace velm {

// How a copy of the open project run with the progress dialog ended.
struct CopyRunOutcome {
    bool done = false;     // the work said it was done
    bool stopped = false;  // the user's cancel stopped the copy: the work changed nothing
    QString error;         // the work's reason when it failed otherwise
};

// Runs `work` (save as, a compaction: a copy of the project through the engine's backup, then
// whatever follows it) on a worker thread, with the modal progress dialog up until it ends: the
// bar follows the pages copied, and "Отмена" stops the copy between two steps (db::CopyWatch).
// Once the copy is whole there is nothing left to stop: the button goes grey and `after` (when
// not empty) takes the label's place. The work gets no widget; whatever connection it uses must
// be one any thread may call. The dialog is gone when this returns.
CopyRunOutcome RunCopyWithProgress(QWidget* parent, const QString& caption, const QString& after,
                                   std::function<bool(QString* error)> work);

}  // namespace velm
