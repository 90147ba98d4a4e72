#pragma once
#include <QEvent>
#include <QString>

namespace velm {

// The program's own event numbers (free in Qt from QEvent::User = 1000 on).
constexpr int WM_WORKER_DONE = 1025;  // a worker ended; its progress dialog closes
constexpr int WM_RELOAD_PAGE = 1026;  // a soil page must cancel its edit and re-open its dataset
constexpr int WM_STATUS_TEXT = 1034;  // a status text for the main window's status line

class WorkerDoneEvent : public QEvent {
public:
    explicit WorkerDoneEvent(int position = 0)
        : QEvent(QEvent::Type(WM_WORKER_DONE)), position(position) {}
    int position;
};

class ReloadPageEvent : public QEvent {
public:
    ReloadPageEvent() : QEvent(QEvent::Type(WM_RELOAD_PAGE)) {}
};

class StatusTextEvent : public QEvent {
public:
    explicit StatusTextEvent(const QString& text)
        : QEvent(QEvent::Type(WM_STATUS_TEXT)), text(text) {}
    QString text;
};

}  // namespace velm
