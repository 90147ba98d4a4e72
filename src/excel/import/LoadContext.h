#pragma once
// What every loader works with: the sheet, the pairs, its own database connection, the
// protocol and the progress, and the row loop with its transactions.
#include "ImportJob.h"
#include "QuotedText.h"
#include "SheetData.h"
#include "platform/db/Connection.h"
#include "platform/db/DbError.h"
#include <QHash>
#include <QString>
#include <QStringList>
#include <atomic>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace velm::excel {

// Ends a load early with a message for the protocol ("Загрузка прервана: " + message).
class LoadAborted : public std::runtime_error {
public:
    explicit LoadAborted(const QString& message) : std::runtime_error(message.toStdString()), text(message) {}
    QString text;
};

// A row left out: the loader has written its protocol line(s); nothing of the row is stored.
struct RowSkipped {};

// What a loader counts besides the rows it stored, for the protocol's last line.
struct LoadTally {
    std::optional<int> updatedPlots;  // set by the loads that write into plots
    std::optional<int> addedPlots;
    int rowsWithoutSegment = 0;  // plots stored without the segment their code names
    int rowsWithoutValue = 0;    // type-7 rows stored whose indexation gave a value of 0, not written
};

class LoadContext {
public:
    LoadContext(const ImportJob& job, const SheetData& sheet, ImportObserver& observer,
                const std::atomic<bool>& cancel, db::Connection& db);

    const ImportJob& job;
    const SheetData& sheet;
    db::Connection& db;
    LoadTally tally;

    const RelationList& relations() const { return job.relations; }
    // Last used row + 1: the row loop runs while the row is below it. After rows made ready
    // ahead (forEachPreparedRow), the limit as of the last row the loop reached.
    int rowLimit() const { return limitReached_ ? *limitReached_ : sheet.rowCount() + 1; }
    bool cancelled() const { return declined_ || cancel_.load(); }
    // The user declined the run's first change (ImportJob::agreeToFirstChange): it ends there.
    bool declined() const { return declined_; }

    // A pair's cell: trimmed, and untrimmed; and the column's title as the header row holds it,
    // cut for a protocol line (CutForLine).
    QString cell(int row, const RELATION& r) const;
    QString rawCell(int row, const RELATION& r) const;
    QString header(const RELATION& r) const;
    // A pair's text cell as the file gives it (SheetData::utf8).
    std::optional<std::string_view> utf8Cell(int row, const RELATION& r) const { return sheet.utf8(row, r.ExcelColumn); }
    // A pair's number cell read as ParseCellNumber reads its text; nothing for any other cell
    // (or a number that is not finite), which is then read from its text.
    std::optional<double> numberCell(int row, const RELATION& r) const;
    // The first pair of that field, or null.
    const RELATION* pair(const QString& fieldName) const;

    // Protocol lines. "cтолбец" begins with the Latin "c", as the protocol always wrote it.
    // On a thread that makes rows ready ahead, they go to that row's own list instead
    // (collectLinesOfRow), to be handed on when the row is stored. Past the job's protocolLines
    // the last kProtocolTailLines are kept and the lines before them only counted, until
    // handOnEnd tells the count and hands the kept lines on.
    void line(const QString& text);
    void handOnEnd();
    static void collectLinesOfRow(QStringList* lines);
    void columnSkip(int row, const RELATION& r, const QString& reason);  // "Строка N пропущена, cтолбец "h": ..."
    void columnNote(int row, const RELATION& r, const QString& reason);  // "Строка N, cтолбец "h": ..."
    void rowSkip(int row, const QString& reason);                        // "Строка N пропущена: ..."
    void rowNote(int row, const QString& reason) { line(rowNoteText(row, reason)); }
    static QString rowNoteText(int row, const QString& reason);          // "Строка N: ..."

    // The row a grid's export writes below its captions, "01", "02", ... in its columns from the
    // first on, is never a record, nor are the export's title rows above it when the load starts
    // at one of them: true when `row` is one, after its protocol line. Every row loop asks it, in
    // row order, before the loader sees the row.
    bool skipNumberedRow(int row);

    // For a sheet still being read. `bring` brings row `row` into the sheet, false when the
    // sheet ends before it: the row loop runs until the sheet ends, not just over the rows held
    // now. The transaction is the caller's, open before the loader runs: the row loop commits it
    // (and begins the next) at the end of a batch only once `readWhole` says the whole sheet
    // was read, and leaves the last one to the caller.
    // `release` is told the rows the loop is done with: no row before `row` (1-based) other
    // than the header row is read again.
    struct SheetFeed {
        std::function<bool(int row)> bring;
        std::function<bool()> readWhole;
        std::function<void(int row)> releaseBefore;
        // The rows the sheet says it spans while it is still read (0: unknown): the progress bar's
        // scale until the rows themselves are all in.
        std::function<int()> statedRows;
    };
    void setFeed(SheetFeed feed) { feed_ = std::move(feed); }
    // The caller's transaction stays one to the end of the row loop: no batch is committed on
    // the way (a load that must be kept or undone whole).
    void keepOneTransaction() { oneTransaction_ = true; }

    // The noun counted after "Всего загружено:", in its forms for 1, 2 and 5.
    struct CountedNoun {
        const char* one = "";
        const char* few = "";
        const char* many = "";
        QString count(qint64 n) const;  // "1 участок", "3 участка", "11 участков"
    };
    void setUnit(const CountedNoun& unit) { unit_ = unit; }

    // Whether a row body may run a second time for the same row: true when it reads only the
    // sheet and the database and keeps nothing of one row for the next.
    enum class RowRerun { Forbidden, Allowed };

    // Runs `body` for each data row, from the first data row while below rowLimit(), until a
    // cancel is seen before a row. Each row is kept or undone whole, as in a transaction of its
    // own: kept when `body` returns true (the row was stored) and undone when the body returns
    // false or throws RowSkipped. Any other exception ends the loop: the rows stored before it
    // are kept and the exception goes on to the caller. Progress shows every row of a small
    // sheet and about a thousand times over a large one.
    // With RowRerun::Allowed (on a sheet large enough for progress steps of several rows) rows
    // share one savepoint in groups of some sixteen thousand, each ending at a progress step; a
    // row refused after it wrote something undoes its group, and the group's earlier rows run
    // again one by one (their protocol lines are handed on only once, when the group ends).
    void forEachRow(const std::function<bool(int row)>& body, RowRerun rerun = RowRerun::Forbidden);

    // Where the row loop takes its rows from: the sheet itself, or rows made ready ahead on
    // another thread (PreparedRows.h).
    class RowSource {
    public:
        virtual ~RowSource() = default;
        // Whether the row, the one after the last asked for, is there.
        virtual bool has(int row) = 0;
        // rowLimit() as the loop should see it at the last row asked for.
        virtual int limit() const = 0;
        // The row body, for the row asked for last or again for an earlier row of an undone group.
        virtual bool run(int row) = 0;
        // No row before `row` is run again.
        virtual void releaseBefore(int row) = 0;
        // Whether the limit stays what it was at the last row (the sheet itself may have more).
        virtual bool keepsLimit() const { return false; }
    };
    // The same loop over a source of rows.
    void forEachRow(RowSource& source, RowRerun rerun);

    // The feed of a sheet still being read (empty for a sheet read whole).
    const SheetFeed& feed() const { return feed_; }

    int storedRows() const { return stored_; }
    // Whether a transaction of the run was committed: a batch of rows (a sheet read to its end is
    // stored a batch at a time), a delete before loading no row took up. What it held, a delete
    // before loading with it, stands whatever becomes of what came after. A run whose changes
    // were all undone, by a failed commit too, has stored nothing.
    bool committed() const { return committed_; }
    int lastRow() const { return lastRow_; }

    // Erases the stored results the job names (ImportJob::dropWithFirstChange), once per run, on
    // the run's connection inside the transaction open now: the row loop calls it before the
    // first row that changes what is stored, a loader with its delete before loading. A
    // savepoint undone with it undoes it too, and the next change runs it again.
    void dropStaleResults();
    // Whether the run's first change may be kept (ImportJob::agreeToFirstChange); false declines
    // it, and the run ends (cancelled() turns true).
    bool agreeToFirstChange();
    // Whether the erase ran and stands (committed once the run's transaction is).
    bool staleResultsDropped() const { return staleDropped_; }
    // A loader's delete before loading, the run's first change: done with that erase, in one
    // transaction (a savepoint inside the run's own transaction, where it has one). It belongs to
    // the first row: the row loop takes it up as its first row runs, and a run stopped or refused
    // before that undoes it (endDeleteBeforeLoading). Nothing when the run is stopped already.
    void deleteBeforeLoading(const std::function<void()>& remove);
    // After the loader: false when a delete before loading that no row took up has to be undone
    // (the run was stopped, or `refused`); the run's own transaction, where it has one, is then
    // the caller's to roll back. True otherwise, the delete kept (a sheet without data rows).
    bool endDeleteBeforeLoading(bool refused);

private:
    bool isNumberedRow(int row) const;
    // The numbered row when `row` and the rows down to it hold texts only (an export's title
    // rows); 0 when there is none a few rows below.
    int numberedRowBelowTitles(int row);

    void showProgress(int row);
    void handOnLines();
    void handOn(const QString& line);

    int progressStep(int limit) const;
    int shownRange(const RowSource& source) const;

    ImportObserver& observer_;
    const std::atomic<bool>& cancel_;
    SheetFeed feed_;
    CountedNoun unit_;
    // Protocol lines of the rows of an open group, handed on when the group ends.
    bool holdLines_ = false;
    QStringList heldLines_;
    bool oneTransaction_ = false;
    bool staleDropped_ = false;
    bool declined_ = false;
    bool agreed_ = false;
    // A delete before loading no row has taken up yet; its transaction where the run has none.
    bool deletionPending_ = false;
    bool droppedBeforeDeletion_ = false;
    std::unique_ptr<db::Transaction> deletion_;
    int stored_ = 0;
    bool committed_ = false;
    int lastRow_ = 0;
    std::optional<int> limitReached_;
    int shown_ = 0;    // lines handed on
    int unshown_ = 0;  // lines past the job's protocolLines that left the tail
    std::deque<QString> tail_;  // the last lines past the job's protocolLines
    // The header row's titles of the paired columns, cut once: a title may be a megabyte long and
    // every refused row names it. Made before any row runs, then only read (also on the thread
    // that makes rows ready ahead).
    QHash<int, QString> headers_;
    // The rows before it, from the first data row, are an export's title rows.
    int titleRowsEnd_ = 0;
};


// The line that ends a protocol whose loader left lines out.
QString UnshownLinesLine(int unshown);

// The leading "F" and the id of a factor column name "FF12" / "VID12" / "FI12"; 0 when the name
// is not one.
int FactorIdOf(const QString& fieldName, const QString& prefix);

}  // namespace velm::excel
