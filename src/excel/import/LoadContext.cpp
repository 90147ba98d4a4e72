#include "LoadContext.h"
#include "platform/CountWords.h"
#include "CellValues.h"
#include "platform/CountWords.h"
#include <sqlite3.h>
#include <algorithm>
#include <optional>
#include <utility>

namespace velm::excel {

namespace {
// Rows stored in one batch before it is committed. A commit of a large batch ends in a
// checkpoint that waits for the disk, so batches are large; a crash loses at most the rows of
// the open batch (a cancel or an error keeps them).
constexpr int kRowsPerBatch = 50000;

// Rows a shared savepoint holds at least before it ends at a progress step. Every page a group
// changes is copied once more for its savepoint, so few large groups cost far less than many
// small ones; a refused row reruns at most the rows of its own group (rows made ready ahead
// keep what was made of them until their group ends: some megabytes).
constexpr int kMinRowsPerGroup = 16384;

// A savepoint of the row loop, its statements prepared once per run.
class Savepoint {
public:
    Savepoint(const db::Connection& c, const QString& name)
        : begin_(c.prepare(QStringLiteral("SAVEPOINT ") + name)),
          keep_(c.prepare(QStringLiteral("RELEASE ") + name)),
          undo_(c.prepare(QStringLiteral("ROLLBACK TO ") + name)) {}
    void begin() { begin_.exec(); }
    void keep() { keep_.exec(); }
    void undo() {
        undo_.exec();
        keep_.exec();
    }

private:
    db::Statement begin_, keep_, undo_;
};

enum class RowEnd { Stored, Refused, RefusedAfterWriting };

// Where this thread's protocol lines go while it makes a row ready ahead of the loop.
thread_local QStringList* t_linesOfRow = nullptr;
}  // namespace

void LoadContext::collectLinesOfRow(QStringList* lines) { t_linesOfRow = lines; }

LoadContext::LoadContext(const ImportJob& j, const SheetData& s, ImportObserver& o, const std::atomic<bool>& cancel,
                         db::Connection& c)
    : job(j), sheet(s), db(c), observer_(o), cancel_(cancel) {
    for (const RELATION& r : job.relations)
        if (!headers_.contains(r.ExcelColumn)) headers_.insert(r.ExcelColumn, CutForLine(sheet.text(job.headerRow, r.ExcelColumn)));
}

QString UnshownLinesLine(int unshown) {
    return QStringLiteral("Не показано строк протокола: %1 (протокол показывает не более %2)")
        .arg(QString::number(unshown), CountWords(ImportJob::kProtocolLines, "строки", "строк", "строк"));
}

void ImportObserver::linesLeftOut(int count) { protocolLine(UnshownLinesLine(count)); }

QString LoadContext::cell(int row, const RELATION& r) const { return TrimCellText(sheet.text(row, r.ExcelColumn)); }
QString LoadContext::rawCell(int row, const RELATION& r) const { return sheet.text(row, r.ExcelColumn); }
std::optional<double> LoadContext::numberCell(int row, const RELATION& r) const {
    const auto v = sheet.number(row, r.ExcelColumn);
    return v ? ShownNumber(*v) : std::nullopt;
}
QString LoadContext::header(const RELATION& r) const {
    const auto at = headers_.constFind(r.ExcelColumn);
    return at != headers_.cend() ? *at : CutForLine(sheet.text(job.headerRow, r.ExcelColumn));
}

const RELATION* LoadContext::pair(const QString& fieldName) const {
    for (const RELATION& r : job.relations)
        if (r.FieldName == fieldName) return &r;
    return nullptr;
}

void LoadContext::line(const QString& text) {
    if (t_linesOfRow)
        *t_linesOfRow << text;
    else if (holdLines_)
        heldLines_ << text;
    else
        handOn(text);
}

void LoadContext::handOn(const QString& line) {
    if (shown_ >= job.protocolLines) {
        tail_.push_back(line);
        if (int(tail_.size()) > ImportJob::kProtocolTailLines) {
            tail_.pop_front();
            ++unshown_;
        }
        return;
    }
    ++shown_;
    observer_.protocolLine(line);
}

void LoadContext::handOnEnd() {
    if (unshown_ > 0) observer_.linesLeftOut(std::exchange(unshown_, 0));
    for (const QString& l : std::exchange(tail_, {})) observer_.protocolLine(l);
}

void LoadContext::handOnLines() {
    const QStringList lines = std::move(heldLines_);
    heldLines_.clear();
    for (const QString& l : lines) handOn(l);
}

void LoadContext::columnSkip(int row, const RELATION& r, const QString& reason) {
    line(QStringLiteral("Строка %1 пропущена, cтолбец \"%2\": %3").arg(row).arg(header(r), reason));
}

void LoadContext::columnNote(int row, const RELATION& r, const QString& reason) {
    line(QStringLiteral("Строка %1, cтолбец \"%2\": %3").arg(row).arg(header(r), reason));
}

void LoadContext::rowSkip(int row, const QString& reason) {
    line(QStringLiteral("Строка %1 пропущена: %2").arg(row).arg(reason));
}

QString LoadContext::rowNoteText(int row, const QString& reason) {
    return QStringLiteral("Строка %1: %2").arg(row).arg(reason);
}

bool LoadContext::skipNumberedRow(int row) {
    // A grid's export writes its title rows above its numbered row: taken from the first of them,
    // they are titles too, not records.
    if (row == job.firstRow) titleRowsEnd_ = numberedRowBelowTitles(row);
    if (row < titleRowsEnd_) {
        rowSkip(row, QStringLiteral("это строка заголовков столбцов"));
        return true;
    }
    if (!isNumberedRow(row)) return false;
    rowSkip(row, QStringLiteral("это строка номеров столбцов"));
    return true;
}

int LoadContext::numberedRowBelowTitles(int row) {
    // The title rows of an export hold texts only, and there are at most a few of them.
    constexpr int kMostTitleRows = 3;
    for (int r = row; r <= row + kMostTitleRows; ++r) {
        if (r >= rowLimit() && !(feed_.bring && feed_.bring(r))) return 0;
        if (r > row && isNumberedRow(r)) return r;
        bool texts = true;
        sheet.forEachCellOfRow(r, [&](int column) { texts = texts && !sheet.number(r, column); });
        if (!texts) return 0;
    }
    return 0;
}

bool LoadContext::isNumberedRow(int row) const {
    // Most rows show at once that they are none: their first cell is a number or another text.
    if (sheet.number(row, 1)) return false;
    if (const auto first = sheet.utf8(row, 1)) {
        if (*first != "01") return false;
    } else if (sheet.text(row, 1) != QLatin1String("01")) {
        return false;
    }
    int next = 1;  // the column the next cell with a text must be in
    bool numbered = true;
    sheet.forEachCellOfRow(row, [&](int column) {
        if (!numbered) return;
        const QString text = sheet.text(row, column);
        if (text.isEmpty()) return;
        numbered = column == next && text == QStringLiteral("%1").arg(column, 2, 10, QLatin1Char('0'));
        ++next;
    });
    // One cell "01" alone may be a record's value; the numbers run over every column loaded.
    if (!numbered || next <= 2) return false;
    for (const RELATION& r : job.relations)
        if (r.ExcelColumn >= next) return false;
    return true;
}

// While the sheet is still read its rows come just ahead of the store: measured against them the
// bar would stand at its end for the whole load. The size the sheet states is the scale until
// the rows are all in; the end shows the rows there are.
int LoadContext::shownRange(const RowSource& source) const {
    const int limit = source.limit();
    if (!feed_.statedRows || !feed_.readWhole || feed_.readWhole()) return limit;
    return std::max(limit, feed_.statedRows() + 1);
}

void LoadContext::showProgress(int row) {
    observer_.progress(row, QStringLiteral("Всего загружено: ") + unit_.count(stored_));
}

QString LoadContext::CountedNoun::count(qint64 n) const { return CountWords(n, one, few, many); }

// About a thousand progress steps per sheet: every row of a small sheet, fewer of a large one.
int LoadContext::progressStep(int limit) const { return std::max(1, (limit - job.firstRow) / 1000); }

namespace {
// The rows of the sheet itself, brought in by the feed as the loop reaches them.
class SheetRows final : public LoadContext::RowSource {
public:
    SheetRows(LoadContext& ctx, const std::function<bool(int row)>& body) : ctx_(ctx), body_(body) {}
    bool has(int row) override {
        const auto& bring = ctx_.feed().bring;
        return row < ctx_.rowLimit() || (bring && bring(row));
    }
    int limit() const override { return ctx_.rowLimit(); }
    bool run(int row) override { return !ctx_.skipNumberedRow(row) && body_(row); }
    void releaseBefore(int row) override {
        if (ctx_.feed().releaseBefore) ctx_.feed().releaseBefore(row);
    }

private:
    LoadContext& ctx_;
    const std::function<bool(int row)>& body_;
};
}  // namespace

void LoadContext::forEachRow(const std::function<bool(int row)>& body, RowRerun rerun) {
    SheetRows rows(*this, body);
    forEachRow(rows, rerun);
}

void LoadContext::forEachRow(RowSource& source, RowRerun rerun) {
    limitReached_.reset();
    int shownLimit = shownRange(source);
    observer_.progressRange(shownLimit);
    int step = progressStep(source.limit());
    int nextProgress = job.firstRow;
    const bool grouped = rerun == RowRerun::Allowed && step > 1;
    int row = job.firstRow;
    const bool callersTransaction = feed_.bring && db.inTransaction();
    std::unique_ptr<db::Transaction> batch;
    Savepoint single(db, QStringLiteral("import_row")), group(db, QStringLiteral("import_rows"));
    int inBatch = 0;

    // What a row left behind; a write that failed has undone itself (statement rollback), so
    // a refused row that changed nothing needs no undo.
    // Until the stale results are erased, a row runs after their erase, inside a savepoint of its
    // own: a type the row changes is still the stored one for the erase. The erase stays with
    // the first row that changes what is stored, once the change is agreed; it is undone with a
    // row that changes nothing (or is refused), and a declined change takes the row with it.
    Savepoint firstChange(db, QStringLiteral("import_first_change"));
    const auto runBody = [&](int r) {
        const bool erasing = !staleDropped_ && !job.dropWithFirstChange.isEmpty();
        if (erasing) {
            firstChange.begin();
            try {
                dropStaleResults();
            } catch (...) {
                staleDropped_ = false;
                firstChange.undo();
                throw;
            }
        }
        const sqlite3_int64 before = sqlite3_total_changes64(db.handle());
        bool stored = false;
        try {
            stored = source.run(r);
        } catch (const RowSkipped&) {
            stored = false;
        } catch (...) {
            if (erasing) {
                staleDropped_ = false;
                try {
                    firstChange.undo();
                } catch (...) {
                    // The engine has ended the transaction itself; the first error tells why.
                }
            }
            throw;
        }
        const bool wrote = sqlite3_total_changes64(db.handle()) != before;
        if (erasing) {
            if (stored && wrote && agreeToFirstChange()) {
                firstChange.keep();
            } else {
                staleDropped_ = false;
                firstChange.undo();
                if (declined_) return RowEnd::Refused;
            }
        }
        if (stored) return RowEnd::Stored;
        return wrote ? RowEnd::RefusedAfterWriting : RowEnd::Refused;
    };
    const auto runAlone = [&](int r) {
        single.begin();
        RowEnd end = RowEnd::Refused;
        const bool droppedBefore = staleDropped_;
        try {
            end = runBody(r);
        } catch (...) {
            staleDropped_ = droppedBefore;
            try {
                single.undo();
            } catch (...) {
                // The engine has ended the transaction itself; the first error tells why.
            }
            throw;
        }
        if (end != RowEnd::Stored) {
            single.undo();
            return false;
        }
        single.keep();
        ++stored_;
        ++inBatch;
        return true;
    };

    int groupStart = 0;  // first row of the open group; 0 while none is open
    int groupStored = 0;
    bool droppedBeforeGroup = false;  // whether the stale results were erased before the open group
    const auto openGroup = [&](int r) {
        group.begin();
        groupStart = r;
        groupStored = 0;
        droppedBeforeGroup = staleDropped_;
        holdLines_ = true;
    };
    const auto keepGroup = [&] {
        group.keep();
        groupStart = 0;
        inBatch += groupStored;
        holdLines_ = false;
        handOnLines();
    };
    // Undoes the open group and stores its rows before `r` again, one by one; the lines from
    // `linesOfR` on are row r's own, handed on after them.
    const auto undoGroup = [&](int r, qsizetype linesOfR) {
        const QStringList own = heldLines_.mid(linesOfR);
        heldLines_.clear();
        holdLines_ = false;
        const int from = groupStart;
        groupStart = 0;
        stored_ -= groupStored;
        staleDropped_ = droppedBeforeGroup;
        group.undo();
        for (int earlier = from; earlier < r; ++earlier) runAlone(earlier);
        for (const QString& l : own) handOn(l);
    };

    try {
        for (; !cancelled() && source.has(row); ++row) {
            if (deletionPending_) {
                // The delete before loading goes with this row: its transaction is the batch's.
                deletionPending_ = false;
                batch = std::move(deletion_);
            }
            if (!batch && !callersTransaction) batch = std::make_unique<db::Transaction>(db);
            const bool progressRow = row == nextProgress;
            if (progressRow) {
                // The rows of a sheet still being read keep coming: the bar and the step follow.
                if (const int range = shownRange(source); range != shownLimit) observer_.progressRange(shownLimit = range);
                step = progressStep(source.limit());
                nextProgress += step;
            }
            if (!grouped) {
                runAlone(row);
            } else {
                if (!groupStart) openGroup(row);
                const qsizetype mark = heldLines_.size();
                RowEnd end = RowEnd::Refused;
                try {
                    end = runBody(row);
                } catch (...) {
                    undoGroup(row, mark);
                    throw;
                }
                if (end == RowEnd::Stored) {
                    ++stored_;
                    ++groupStored;
                } else if (end == RowEnd::RefusedAfterWriting) {
                    undoGroup(row, mark);
                }
                if (groupStart && progressRow && row + 1 - groupStart >= kMinRowsPerGroup) keepGroup();
            }
            if (inBatch >= kRowsPerBatch && !callersTransaction) {
                batch->commit();
                committed_ = true;
                batch.reset();
                inBatch = 0;
            } else if (inBatch >= kRowsPerBatch && !groupStart && !oneTransaction_ && feed_.readWhole()) {
                db.commit();
                committed_ = true;
                db.begin();
                inBatch = 0;
            }
            if (progressRow) {
                showProgress(row);
                // The rows of an open group may run again; those before it never do.
                source.releaseBefore(groupStart ? groupStart : row + 1);
            }
        }
        if (groupStart) keepGroup();
    } catch (...) {
        // Every row in an open group is whole: the commit keeps them with the rows before.
        lastRow_ = row;
        if (source.keepsLimit()) limitReached_ = source.limit();
        holdLines_ = false;
        handOnLines();
        if (batch) {
            batch->commit();
            committed_ = true;
        }
        if (source.limit() != shownLimit) observer_.progressRange(source.limit());
        showProgress(row);
        throw;
    }
    if (batch) {
        batch->commit();
        committed_ = true;
    }
    lastRow_ = row;
    if (source.keepsLimit()) limitReached_ = source.limit();
    if (source.limit() != shownLimit) observer_.progressRange(source.limit());
    showProgress(row);
}

void LoadContext::dropStaleResults() {
    if (staleDropped_ || job.dropWithFirstChange.isEmpty()) return;
    for (const QString& sql : job.dropWithFirstChange) db.exec(sql);
    staleDropped_ = true;
}

bool LoadContext::agreeToFirstChange() {
    if (declined_) return false;
    // Asked once: a first row undone and stored again (its group rerun) is not asked about again.
    if (agreed_ || !job.agreeToFirstChange || job.agreeToFirstChange()) return agreed_ = true;
    declined_ = true;
    return false;
}

void LoadContext::deleteBeforeLoading(const std::function<void()>& remove) {
    if (cancelled()) return;
    if (!staleDropped_ && !job.dropWithFirstChange.isEmpty() && !agreeToFirstChange()) return;
    const bool droppedBefore = staleDropped_;
    const bool runsTransaction = db.inTransaction();
    auto together = std::make_unique<db::Transaction>(db);
    try {
        dropStaleResults();
        remove();
    } catch (...) {
        staleDropped_ = droppedBefore;
        throw;
    }
    // Inside the run's own transaction the savepoint ends here (the loader's own savepoints come
    // after it); the run's transaction is undone whole if no row takes the delete up.
    if (runsTransaction)
        together->commit();
    else
        deletion_ = std::move(together);
    deletionPending_ = true;
    droppedBeforeDeletion_ = droppedBefore;
}

bool LoadContext::endDeleteBeforeLoading(bool refused) {
    if (!deletionPending_) return true;
    deletionPending_ = false;
    const bool keep = !refused && !cancelled();
    if (deletion_ && keep) {
        deletion_->commit();
        committed_ = true;
    }
    deletion_.reset();
    if (!keep) staleDropped_ = droppedBeforeDeletion_;
    return keep;
}

int FactorIdOf(const QString& fieldName, const QString& prefix) {
    if (!fieldName.startsWith(prefix)) return 0;
    const QStringView digits = QStringView(fieldName).mid(prefix.size());
    if (digits.isEmpty() || digits.size() > 9) return 0;
    for (QChar c : digits)
        if (!c.isDigit() || c.unicode() > '9') return 0;
    return digits.toInt();
}

}  // namespace velm::excel
