#pragma once
// The protocol of a run as every window that writes one shows it. Lines come faster than a list
// can lay them out: they wait and go into the list a batch at a time, each batch laid out and
// scrolled to once. The list keeps the first kShownLines lines and, past them, the last
// kTailLines (where a run says what became of it); the lines between are only counted, and the
// run's end says how many in one line. A list that laid out all its lines again for every line
// added, and kept every line, kept the window busy for minutes on a few thousand refused plots.
#include <QListWidget>
#include <QMutex>
#include <QStringList>
#include <QTimer>

#include <deque>

namespace velm {

class ProtocolView : public QListWidget {
    Q_OBJECT
public:
    static constexpr int kShownLines = 5000;
    // Lines kept past the bound, shown at the run's end after the count of those left out: a run
    // ends with what became of it (its counters, its error).
    static constexpr int kTailLines = 50;
    // A line is cut here with "…": a window shows no more of it, and a value quoted whole
    // would take the memory the bound is there to spare.
    static constexpr int kLineChars = 1000;

    explicit ProtocolView(QWidget* parent = nullptr);

    // Adds a line; it shows with its batch, within a tenth of a second. Safe from any thread
    // (a worker hands its lines here directly, in their order).
    void add(const QString& line);
    void addLines(const QStringList& lines);
    // The end of a run: every line waiting shown, then the count of the lines left out (if any)
    // and the last lines kept past the bound. Lines added afterwards begin a new tail.
    void finish();
    // Shows every line waiting, the last one selected.
    void flush();
    // An empty protocol, its bound and count started again.
    void clearLines();

    // Lines the list holds or will hold, apart from a tail not yet finished.
    int lineCount() const;
    // How many more lines the bound lets in: for a producer that bounds its own lines.
    int room() const;
    // Lines left out (counted) since the last finish().
    int unshownCount() const;
    // Lines a producer that bounds its own lines (to room(), keeping its last kTailLines) left
    // out: counted with those the list leaves out, in the same line at the run's end.
    void countLeftOut(int count);

    // The lines shown (after flush()), as a file saves them.
    QStringList lines();
    QString toPlainText();
    // The lines of a text (a run's protocol handed over whole), bounded as any others, finished.
    void setPlainText(const QString& text);

    // "Не показано строк протокола: N (протокол показывает не более 5000 строк)"
    static QString UnshownLine(int unshown);

private:
    void scheduleLocked();

    mutable QMutex mutex_;
    QStringList waiting_;       // kept lines not yet in the list
    std::deque<QString> tail_;  // the last lines past the bound
    int held_ = 0;              // lines in the list and waiting
    int unshown_ = 0;           // lines past the bound that left the tail
    bool scheduled_ = false;    // a batch is on its way
    QTimer timer_;
};

}  // namespace velm
