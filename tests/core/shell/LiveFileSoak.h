#pragma once
// Another program reading the open project over and over while the program writes into it, reads
// it back and shows its file choosers on the project's folder: what each side saw. Shared by the
// shell's test (a few dozen rounds) and the soak bench (minutes).
#include <QString>
#include <QStringList>

namespace velm::db {
class Connection;
}

// The ranges this process holds locked on a file, as the kernel lists them ("READ 128-128").
QStringList ProcessLocksOn(const QString& path);

struct LiveFileSoakResult {
    int rounds = 0;            // the program's transactions, each read back on its connection
    qint64 rowsWritten = 0;
    int chooserShows = 0;
    int readerAnswers = 0;     // runs of the other program that answered a count
    QStringList readerErrors;  // anything else it said, each line once
    QString mismatch;          // a count either side saw that differed from what was committed
    QString integrity;         // "ok", or what the check of the whole file found
    bool locksKept = false;    // the program's locks on the project and its index as at the start
};

struct LiveFileSoakPlan {
    int rounds = 40;           // transactions at least...
    int seconds = 0;           // ...and for at least this long
    int rowsPerRound = 50;
    int chooserEvery = 10;     // a chooser on the project's folder every so many rounds (0: none)
};

// Runs `sqlite3 -readonly` on the project file in a loop as another program while `program`
// (the open project's connection) writes rows into Zors. The reader's first answer is awaited
// before the first round, and after the last the reader must count every row committed.
LiveFileSoakResult SoakTheLiveFile(velm::db::Connection& program, const LiveFileSoakPlan& plan);
