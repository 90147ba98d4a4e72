#pragma once
#include "registers/calc/RegisterJob.h"
#include <QString>

class QWidget;

namespace velm {

struct JobOutcome {
    bool cancelled = false;
    QString error;  // empty unless the run failed
    bool ok() const { return !cancelled && error.isEmpty(); }
};

// Runs `work` on a worker over its own connection to the open project, with the modal progress
// dialog (bar, text, "Отмена") up until the worker ends. The dialog is gone when this returns,
// whatever the run did; an error comes back as text for the caller to show.
JobOutcome RunWithProgress(QWidget* parent, const QString& caption, registers::RegisterJob::Work work);

// Disables a widget for its lifetime and enables it again however the scope is left.
class DisabledWhile {
public:
    explicit DisabledWhile(QWidget* w);
    ~DisabledWhile();
    DisabledWhile(const DisabledWhile&) = delete;
    DisabledWhile& operator=(const DisabledWhile&) = delete;

private:
    QWidget* w_;
    bool was_;
};

}  // namespace velm
