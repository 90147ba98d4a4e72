#pragma once
// Protocol lines that come faster than a list can lay them out: they wait here and go into the
// list a batch at a time, each batch laid out once and scrolled to once. A list that laid out all
// its lines again for every line added kept the window's thread busy for minutes on a few thousand
// refused rows, with the worker waiting on it and "Отмена" out of reach.
#include <QObject>
#include <QStringList>
#include <QTimer>

class QListWidget;

namespace velm {

class ProtocolBatches : public QObject {
    Q_OBJECT
public:
    // The list gets uniform item sizes: a batch is laid out without measuring every line.
    explicit ProtocolBatches(QListWidget* list);

    // Adds a line; it shows with its batch, within a tenth of a second.
    void add(const QString& line);
    // Shows every line waiting, the last one selected.
    void flush();
    // Lines in the list and waiting.
    int count() const;

private:
    QListWidget* list_;
    QStringList waiting_;
    QTimer timer_;
};

}  // namespace velm
