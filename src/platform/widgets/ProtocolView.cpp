/*
 * Shows a protocol of lines that any thread may add. add() queues up to kShownLines lines under
 * mutex_ and starts a 100 ms single-shot timer on the widget's thread, whose flush() moves the
 * queued batch into the list. Lines past that cap go only to a tail of kTailLines, and the older
 * ones are counted as unshown. finish() appends a count line and the tail, then flushes.
 */
#include "ProtocolView.h"

#include <QMutexLocker>
#include <QThread>

#include <algorithm>

namespace velm {

namespace {
constexpr int kBatchMilliseconds = 100;

QString Cut(const QString& line) {
    if (line.size() <= ProtocolView::kLineChars) return line;
    // A pair of UTF-16 units is not split.
    const qsizetype cut = line.at(ProtocolView::kLineChars - 1).isHighSurrogate() ? ProtocolView::kLineChars - 1
                                                                                  : ProtocolView::kLineChars;
    return line.left(cut) + QChar(0x2026);
}
}  // namespace

ProtocolView::ProtocolView(QWidget* parent) : QListWidget(parent) {
    // A batch is laid out without measuring every line.
    setUniformItemSizes(true);
    timer_.setSingleShot(true);
    timer_.setInterval(kBatchMilliseconds);
    connect(&timer_, &QTimer::timeout, this, &ProtocolView::flush);
}

QString ProtocolView::UnshownLine(int unshown) {
    return QStringLiteral("Не показано строк протокола: %1 (протокол показывает не более %2 строк)")
        .arg(unshown)
        .arg(kShownLines);
}

// The caller holds mutex_; scheduled_ lets only the first line of a batch start the timer.
void ProtocolView::scheduleLocked() {
    if (scheduled_) return;
    scheduled_ = true;
    // The timer lives on the window's thread; a worker only asks it to start.
    if (QThread::currentThread() == thread())
        timer_.start();
    else
        QMetaObject::invokeMethod(&timer_, qOverload<>(&QTimer::start), Qt::QueuedConnection);
}

void ProtocolView::add(const QString& line) {
    QMutexLocker lock(&mutex_);
    if (held_ < kShownLines) {
        ++held_;
        waiting_ << Cut(line);
        scheduleLocked();
        return;
    }
    tail_.push_back(Cut(line));
    // Only the newest kTailLines lines are kept; each line pushed out is counted in unshown_.
    if (int(tail_.size()) > kTailLines) {
        tail_.pop_front();
        ++unshown_;
    }
}

void ProtocolView::addLines(const QStringList& lines) {
    for (const QString& line : lines) add(line);
}

void ProtocolView::finish() {
    {
        QMutexLocker lock(&mutex_);
        if (unshown_ > 0) {
            // The count line goes before the tail and counts in held_, so held_ may end above
            // kShownLines.
            waiting_ << UnshownLine(unshown_);
            ++held_;
            unshown_ = 0;
        }
        for (QString& line : tail_) waiting_ << std::move(line);
        held_ += int(tail_.size());
        tail_.clear();
    }
    // flush takes mutex_ itself, so it runs only after the lock is released.
    flush();
}

void ProtocolView::flush() {
    QStringList batch;
    {
        QMutexLocker lock(&mutex_);
        // Cleared together with the swap, so a line added after this point starts a new timer.
        scheduled_ = false;
        batch.swap(waiting_);
    }
    // A direct call from finish or lines also cancels a pending timeout.
    timer_.stop();
    if (batch.isEmpty()) return;
    addItems(batch);
    setCurrentRow(count() - 1);
}

void ProtocolView::clearLines() {
    {
        QMutexLocker lock(&mutex_);
        waiting_.clear();
        tail_.clear();
        held_ = 0;
        unshown_ = 0;
        scheduled_ = false;
    }
    timer_.stop();
    clear();
}

int ProtocolView::lineCount() const {
    QMutexLocker lock(&mutex_);
    return held_;
}

int ProtocolView::room() const {
    QMutexLocker lock(&mutex_);
    // Zero once the cap is reached, never negative.
    return std::max(0, kShownLines - held_);
}

int ProtocolView::unshownCount() const {
    QMutexLocker lock(&mutex_);
    // Tail lines still held back count as unshown until finish() shows them.
    return unshown_ + int(tail_.size());
}

void ProtocolView::countLeftOut(int count) {
    QMutexLocker lock(&mutex_);
    // Negative counts add nothing.
    unshown_ += std::max(0, count);
}

QStringList ProtocolView::lines() {
    // Queued lines are moved into the list first, so they appear in the result.
    flush();
    QStringList out;
    out.reserve(count());
    for (int i = 0; i < count(); ++i) out << item(i)->text();
    return out;
}

QString ProtocolView::toPlainText() { return lines().join(QLatin1Char('\n')); }

void ProtocolView::setPlainText(const QString& text) {
    clearLines();
    // A line at a time: a whole protocol split at once would be held twice. A line may end with
    // CR LF; the text's last line end begins no line of its own.
    qsizetype from = 0;
    while (from < text.size()) {
        qsizetype end = text.indexOf(QLatin1Char('\n'), from);
        if (end < 0) end = text.size();
        // For "a\r\nb\n" the lines are "a" and "b"; for "\n\n" they are two empty lines.
        const qsizetype size = end > from && text.at(end - 1) == QLatin1Char('\r') ? end - 1 - from : end - from;
        add(text.mid(from, size));
        from = end + 1;
    }
    finish();
}

}  // namespace velm
