#include "ModalDeadline.h"
#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <gtest/gtest.h>
#include <vector>

namespace testsupport::ModalDeadline {

namespace {

struct Watch {
    QTimer timer;
    int deadlineMs = 10000;
    QPointer<QWidget> current;
    QElapsedTimer since;
    std::vector<QWidget*> busy;
    std::vector<const std::function<QString()>*> descriptions;
};

Watch& watch() {
    static Watch* w = new Watch;   // lives as long as the program: destroyed with no application left
    return *w;
}

// A progress window stays up while its work runs on a worker (an office-suite conversion takes
// tens of seconds on a loaded machine): it is unanswered only when far longer than a question.
constexpr int kProgressDeadlineMs = 300000;

bool isProgressWindow(const QWidget* window) {
    return qobject_cast<const QProgressDialog*>(window) ||
           QByteArray(window->metaObject()->className()).contains("Progress");
}

int deadlineOf(const QWidget* window) {
    return isProgressWindow(window) ? std::max(watch().deadlineMs, kProgressDeadlineMs) : watch().deadlineMs;
}

QString describe(QWidget* window) {
    QString text = QStringLiteral("the modal window \"%1\" (%2, \"%3\") stayed open %4 ms without an answer and was closed")
                       .arg(window->objectName(), QString::fromLatin1(window->metaObject()->className()),
                            window->windowTitle())
                       .arg(deadlineOf(window));
    QStringList waits;
    for (const auto* d : watch().descriptions)
        if (const QString w = (*d)(); !w.isEmpty()) waits << w;
    text += waits.isEmpty() ? QStringLiteral("; no script was waiting for it")
                            : QStringLiteral("; the test was waiting for: ") + waits.join(QStringLiteral("; "));
    return text;
}

void close(QWidget* window) {
    if (auto* dialog = qobject_cast<QDialog*>(window)) {
        dialog->reject();
        // A dialog that refuses to be rejected (a run in progress) still leaves its event loop.
        if (dialog->isVisible()) dialog->done(QDialog::Rejected);
    } else {
        window->close();
    }
    if (window->isVisible()) window->hide();
}

void poll() {
    Watch& s = watch();
    QWidget* w = QApplication::activeModalWidget();
    // Only a window whose own event loop runs can keep the test waiting; one shown and left up
    // by the test's code, or one a step is working on, is the test's business.
    const bool waiting = w && QThread::currentThread()->loopLevel() > 0 &&
                         std::find(s.busy.begin(), s.busy.end(), w) == s.busy.end();
    if (!waiting || w != s.current) {
        s.current = waiting ? w : nullptr;
        s.since.restart();
        return;
    }
    if (s.since.elapsed() < deadlineOf(w)) return;
    s.current = nullptr;
    ADD_FAILURE() << describe(w).toStdString();
    close(w);
}

}  // namespace

void Start() {
    Watch& s = watch();
    bool ok = false;
    const int seconds = qEnvironmentVariableIntValue("VELM_TEST_MODAL_DEADLINE", &ok);
    if (ok && seconds > 0) s.deadlineMs = seconds * 1000;
    s.since.start();
    QObject::connect(&s.timer, &QTimer::timeout, &poll);
    s.timer.start(50);
}

int DeadlineMs() { return watch().deadlineMs; }
void SetDeadlineMs(int ms) { watch().deadlineMs = ms; }

Busy::Busy(QWidget* window) : window_(window) { watch().busy.push_back(window); }
Busy::~Busy() {
    auto& busy = watch().busy;
    if (const auto it = std::find(busy.rbegin(), busy.rend(), window_); it != busy.rend()) busy.erase(std::next(it).base());
    // The deadline of a window whose step has ended runs from the step's end.
    watch().since.restart();
}

Waiting::Waiting(std::function<QString()> describe) : describe_(std::move(describe)) {
    watch().descriptions.push_back(&describe_);
}
Waiting::~Waiting() { std::erase(watch().descriptions, &describe_); }

}  // namespace testsupport::ModalDeadline
