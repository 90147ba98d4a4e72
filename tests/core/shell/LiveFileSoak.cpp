/*
 * Runs a soak in which the open project's connection commits rows into Zors round after round
 * while a shell loop outside the process runs sqlite3 read-only on the same file, and checks both
 * sides' counts against what was committed. ProcessLocksOn reads the kernel's lock table before
 * and after the run, so the result tells whether the program's locks on the file and its -shm are
 * as they were. Reader owns the child, turns its output into the shared LiveFileSoakResult and
 * stops it through a marker file. showChooserAndCancel opens a file chooser on the project's
 * folder between rounds, with the file dialog hook set empty for the run and the earlier hook put
 * back after it.
 */
#include "LiveFileSoak.h"
#include "core/shell/FileDialogs.h"
#include "platform/db/Connection.h"
#include <QAbstractItemView>
#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <QTreeView>
#include <sys/stat.h>
#include <unistd.h>

using namespace velm;

// An empty list also comes back when the file cannot be stat'ed or /proc/locks cannot be read.
QStringList ProcessLocksOn(const QString& path) {
    struct stat st {};
    if (::stat(QFile::encodeName(path).constData(), &st) != 0) return {};
    QFile list(QStringLiteral("/proc/locks"));
    if (!list.open(QIODevice::ReadOnly)) return {};
    const QByteArray pid = QByteArray::number(qint64(::getpid()));
    QStringList held;
    for (const QByteArray& line : list.readAll().split('\n')) {
        // "1: POSIX  ADVISORY  READ 4711 08:01:1234 128 128"; a waiter's line has "->" after the number.
        const QList<QByteArray> f = line.simplified().split(' ');
        // Fields by position in the example: f[3] is the kind, f[4] the pid, f[5] device:inode,
        // and f[6] and f[7] the range; lines of other processes and waiters are skipped.
        if (f.size() < 8 || f[1] == "->" || f[4] != pid) continue;
        // The file is matched by inode: in the example, 1234, the third colon part of 08:01:1234,
        // is compared with st_ino.
        if (f[5].split(':').value(2).toULongLong() != quint64(st.st_ino)) continue;
        // Each entry reads like "READ 128-128": the kind and the start-end range.
        held << QString::fromLatin1(f[3] + ' ' + f[6] + '-' + f[7]);
    }
    // The ranges held, not how many lines list them: under load the kernel was seen listing one
    // shared range of the process three times over.
    held.sort();
    held.removeDuplicates();
    return held;
}

namespace {
// The other program: the sqlite3 shell started afresh on the live file until told to stop.
class Reader {
public:
    // The project and the stop file reach the script as $1 and $2, with "sh" filling $0, so paths
    // with spaces or Cyrillic are passed as arguments and not spliced into the script text.
    Reader(const QString& project, const QString& stopFile) : stopFile_(stopFile) {
        // A stop file left over from an earlier run would end the loop before its first count.
        QFile::remove(stopFile_);
        // Merged channels let sqlite3's error lines come through readLine too, so they land in
        // readerErrors.
        shell_.setProcessChannelMode(QProcess::MergedChannels);
        shell_.start(QStringLiteral("sh"),
                     {QStringLiteral("-c"),
                      QStringLiteral("while [ ! -e \"$2\" ]; do sqlite3 -readonly \"$1\" 'SELECT COUNT(*) FROM Zors;'; done"),
                      QStringLiteral("sh"), project, stopFile_});
        shell_.waitForStarted();
    }
    ~Reader() { stop(); }

    // Takes what the reader said since; counts must never fall back or pass what was committed.
    void take(qint64 committed, LiveFileSoakResult& r) {
        // Example: with last_ at 100 and 150 committed, a count of 90 or 160 records a mismatch
        // and 120 does not; only the first mismatch is kept.
        while (shell_.canReadLine()) {
            const QString line = QString::fromUtf8(shell_.readLine()).trimmed();
            bool number = false;
            const qint64 count = line.toLongLong(&number);
            if (!number) {
                if (!r.readerErrors.contains(line)) r.readerErrors << line;
                continue;
            }
            ++r.readerAnswers;
            if ((count < last_ || count > committed) && r.mismatch.isEmpty())
                r.mismatch = QStringLiteral("the other program counted %1 rows after %2, with %3 committed").arg(count).arg(last_).arg(committed);
            last_ = count;
        }
    }
    // Waits for the reader's first count, or for it to count every row committed.
    void awaitCount(qint64 committed, bool all, LiveFileSoakResult& r) {
        // With all false the loop ends at the first answer, and with all true once the last count
        // equals committed; it gives up after 60 s or when the shell exits, and only the all case
        // records a failure.
        const QDeadlineTimer deadline(60000);
        while ((all ? last_ != committed : r.readerAnswers == 0) && !deadline.hasExpired() &&
               shell_.state() == QProcess::Running) {
            shell_.waitForReadyRead(100);
            take(committed, r);
        }
        if (all && last_ != committed && r.mismatch.isEmpty())
            r.mismatch = QStringLiteral("the other program never counted the %1 rows committed (its last count %2)").arg(committed).arg(last_);
    }
    void stop() {
        // The check on state makes the destructor's call do nothing after an explicit stop; the
        // stop file lets the running sqlite3 finish its count and ends the loop at its next test,
        // and kill comes only after 60 s.
        if (shell_.state() == QProcess::NotRunning) return;
        QFile stop(stopFile_);
        stop.open(QIODevice::WriteOnly);
        stop.close();
        if (!shell_.waitForFinished(60000)) shell_.kill();
        shell_.waitForFinished();
        QFile::remove(stopFile_);
    }

private:
    QString stopFile_;
    QProcess shell_;
    // Starts at 0, so the first count is only checked against committed.
    qint64 last_ = 0;
};

// Shows one of the three choosers on `folder` and cancels it once its list is filled, as a user
// looking and thinking better of it.
void showChooserAndCancel(int which, const QString& folder) {
    // The chooser call blocks in its own event loop, so this timer, started before it, is what
    // finds the modal dialog and rejects it once the tree view's root has a row; a dialog with no
    // view named treeView is rejected as soon as it is visible.
    QTimer closer;
    closer.setInterval(10);
    QObject::connect(&closer, &QTimer::timeout, [&closer] {
        auto* chooser = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
        if (!chooser || !chooser->isVisible()) return;
        const auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
        if (view && view->model()->rowCount(view->rootIndex()) < 1) return;
        closer.stop();
        chooser->reject();
    });
    closer.start();
    switch (which % 3) {
    case 0: ChooseOpenFile(nullptr, folder + QStringLiteral("нет.velm"), QStringLiteral("Все файлы (*)")); break;
    case 1: ChooseSaveFile(nullptr, folder + QStringLiteral("итог"), QStringLiteral("Файлы Excel 2007 (*.xlsx)"), QStringLiteral("xlsx")); break;
    default: ChooseFolder(nullptr, QStringLiteral("Папка"), folder); break;
    }
}
}  // namespace

LiveFileSoakResult SoakTheLiveFile(db::Connection& program, const LiveFileSoakPlan& plan) {
    LiveFileSoakResult r;
    const QString project = program.path();
    const QString folder = QFileInfo(project).absolutePath() + QLatin1Char('/');
    QDir().mkpath(folder + QStringLiteral("Архив"));   // the folder chooser lists a row too
    // Locks held on the file and its -shm before the soak, compared with those held at the end.
    const QStringList locksAtStart = ProcessLocksOn(project) + ProcessLocksOn(project + QStringLiteral("-shm"));
    const FileDialogHook answering = SetFileDialogHook({});

    qint64 committed = program.scalar(QStringLiteral("SELECT COUNT(*) FROM Zors")).toLongLong();
    qint64 nextId = program.scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM Zors")).toLongLong();
    Reader reader(project, project + QStringLiteral(".soak-stop"));
    // No round is written until the reader has answered once, so it is known to be running.
    reader.awaitCount(committed, false, r);

    QElapsedTimer running;
    running.start();
    // The loop runs until both the rounds and the time are reached; with seconds at 0 the rounds
    // alone decide.
    while (r.rounds < plan.rounds || running.elapsed() < qint64(plan.seconds) * 1000) {
        {
            // One transaction per round, so the reader sees either none or all of a round's rows.
            db::Transaction t(program);
            for (int i = 0; i < plan.rowsPerRound; ++i, ++nextId)
                program.exec(QStringLiteral("INSERT INTO Zors (ID, Name) VALUES (?1, ?2)"),
                             {nextId, QStringLiteral("СПК № %1").arg(nextId)});
            t.commit();
        }
        committed += plan.rowsPerRound;
        r.rowsWritten += plan.rowsPerRound;
        ++r.rounds;
        const qint64 own = program.scalar(QStringLiteral("SELECT COUNT(*) FROM Zors")).toLongLong();
        if (own != committed && r.mismatch.isEmpty())
            r.mismatch = QStringLiteral("the program counted %1 rows with %2 committed").arg(own).arg(committed);
        // With the default plan, rounds 10, 20, 30 and 40 show choosers 0 to 3, and which % 3
        // makes them open, save, folder and open.
        if (plan.chooserEvery > 0 && r.rounds % plan.chooserEvery == 0) showChooserAndCancel(r.chooserShows++, folder);
        QCoreApplication::processEvents();
        reader.take(committed, r);
    }
    // The reader must count every committed row; the take after stop collects lines it wrote
    // before it exited.
    reader.awaitCount(committed, true, r);
    reader.stop();
    reader.take(committed, r);
    SetFileDialogHook(answering);

    // An empty list at the start makes locksKept false, so finding no locks on both sides does not
    // pass.
    r.locksKept = !locksAtStart.isEmpty() &&
                  ProcessLocksOn(project) + ProcessLocksOn(project + QStringLiteral("-shm")) == locksAtStart;
    r.integrity = program.scalar(QStringLiteral("PRAGMA quick_check")).toString();
    return r;
}
