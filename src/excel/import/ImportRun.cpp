#include "ImportRun.h"
#include "ColumnMapping.h"
#include "platform/db/DbErrorText.h"
#include "LoadContext.h"
#include "Loaders.h"
#include "SheetStream.h"
#include "WorkbookReader.h"
#include "platform/ThreadHeap.h"
#include <QCoreApplication>
#include <QFileInfo>
#include <QStringList>
#include <algorithm>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace velm::excel {

namespace {
const LoaderEntry kLoaders[] = {
    {ImportKind::Parcels, {"участок", "участка", "участков"}, LoadParcels},
    {ImportKind::RegPochvy, {"почва", "почвы", "почв"}, LoadRegPochvy},
    {ImportKind::ZorPochvy, {"почва", "почвы", "почв"}, LoadZorPochvy},
    {ImportKind::RegZatraty, {"строка", "строки", "строк"}, LoadRegZatraty},
    {ImportKind::Type3Factors, {"фактор", "фактора", "факторов"}, LoadType3Factors, true},
    {ImportKind::Type2ByMapping, {"стоимость", "стоимости", "стоимостей"}, LoadType2ByMapping, true},
    {ImportKind::Analogs, {"участок", "участка", "участков"}, LoadAnalogs},
    {ImportKind::Type1Links, {"участок", "участка", "участков"}, LoadType1Links, true},
    {ImportKind::Type2Costs, {"участок", "участка", "участков"}, LoadTypeCosts, true},
    {ImportKind::Type4Costs, {"участок", "участка", "участков"}, LoadTypeCosts, true},
    {ImportKind::Type5Costs, {"участок", "участка", "участков"}, LoadTypeCosts, true},
    {ImportKind::Type6Costs, {"участок", "участка", "участков"}, LoadTypeCosts, true},
    {ImportKind::Type7Costs, {"участок", "участка", "участков"}, LoadTypeCosts, true},
    {ImportKind::VegetableCosts, {"цена", "цены", "цен"}, LoadVegetableCosts},
    {ImportKind::Factors, {"фактор", "фактора", "факторов"}, LoadFactors},
};

QString aborted(const QString& reason) { return QStringLiteral("Загрузка прервана: ") + reason; }

// The protocol's last word on a run the user stopped: what stays stored.
QString cancelledLine(int storedRows, const LoaderEntry* loader) {
    return QStringLiteral("Загрузка отменена. Всего загружено: ") +
           (loader ? loader->unit.count(storedRows) : QString::number(storedRows));
}
}  // namespace

const LoaderEntry* FindLoader(int kind) {
    for (const LoaderEntry& e : kLoaders)
        if (e.kind == kind) return &e;
    return nullptr;
}

bool HasLoader(int kind) { return FindLoader(kind) != nullptr; }

QString EndOfLoadLine(const ImportJob& job, const ImportOutcome& out) {
    QString line = QStringLiteral("Сохранено строк: %1, пропущено строк: %2")
                       .arg(out.storedRows)
                       .arg(std::max(0, out.lastRow - job.firstRow - out.storedRows));
    if (out.updatedPlots)
        line += QStringLiteral(", обновлено участков: %1, добавлено участков: %2")
                    .arg(*out.updatedPlots)
                    .arg(out.addedPlots.value_or(0));
    if (out.rowsWithoutSegment > 0)
        line += QStringLiteral(", сохранено без сегмента: %1").arg(out.rowsWithoutSegment);
    if (out.rowsWithoutValue > 0)
        line += QStringLiteral(", сохранено без записи стоимости: %1").arg(out.rowsWithoutValue);
    return line;
}

namespace {

// The run's own connection, set up for a long series of small writes. It is opened, used and
// closed on the run's thread alone (the sheet's reader never touches it).
void OpenRunConnection(db::Connection& connection, const QString& databasePath) {
    connection.open(databasePath, db::Connection::Mode::ReadWrite, db::Connection::Threads::OneThread);
    // Write-ahead logging keeps the database sound at any stop; the run need not wait for the
    // disk at every batch.
    connection.exec(QStringLiteral("PRAGMA synchronous=NORMAL"));
    // The savepoints keep the pages they change in memory. A moderate page cache: pages of a
    // batch that do not fit go to the write-ahead log before the commit, which costs less
    // than growing a cache for the whole batch page by page.
    connection.exec(QStringLiteral("PRAGMA temp_store=MEMORY; PRAGMA cache_size=-16384"));
}

// The loader over the sheet on an open connection: the rows it stored and why it ended early.
struct LoaderResult {
    QString failure;
    int storedRows = 0;
    int lastRow = 0;
    int rowLimit = 0;
    bool staleResultsDropped = false;
    bool committed = false;  // LoadContext::committed
    // Stopped or refused before its first row took up its delete before loading: what the run did
    // is undone (its own transaction rolled back, where it has one).
    bool undone = false;
    LoadTally tally;
};

void TakeCounts(ImportOutcome& out, const LoaderResult& result) {
    out.storedRows = result.storedRows;
    out.lastRow = result.lastRow;
    out.updatedPlots = result.tally.updatedPlots;
    out.addedPlots = result.tally.addedPlots;
    out.rowsWithoutSegment = result.tally.rowsWithoutSegment;
    out.rowsWithoutValue = result.tally.rowsWithoutValue;
    out.staleResultsDropped = result.staleResultsDropped;
}

QString FailureText(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const LoadAborted& e) {
        return e.text;
    } catch (const std::bad_alloc&) {
        return QStringLiteral("не хватило памяти");
    } catch (const std::exception& e) {
        return db::UserErrorText(e);
    } catch (...) {
    }
    return QStringLiteral("неизвестная ошибка");
}

// Rows read before the row loop starts: a sheet up to this size is stored as if read whole
// (its progress steps and groups planned on all its rows); a larger one is stored while the
// rest is read, its progress steps growing as its rows come.
constexpr int kRowsBeforeStoring = 16384;

// The room a large sheet's store takes on the run's thread: the page cache, the statements and
// the rows' own values (the keys sorted for the indexes made at the end lie in a block of their
// own, the page cache's size at most). Reserved at once
// (ReserveThreadHeap), it grows without a system call per page and in 2 MB pages, which a store
// of a hundred thousand rows and more pays for many times over; a smaller sheet is spared it.
constexpr std::size_t kLargeStoreHeap = std::size_t(48) << 20;

LoaderResult RunLoader(const ImportJob& job, const LoaderEntry& loader, const SheetData& sheet,
                       ImportObserver& observer, const std::atomic<bool>& cancel, db::Connection& connection,
                       LoadContext::SheetFeed feed = {}) {
    LoaderResult result;
    if (sheet.rowCount() >= kRowsBeforeStoring) ReserveThreadHeap(kLargeStoreHeap);
    LoadContext ctx(job, sheet, observer, cancel, connection);
    ctx.setUnit(loader.unit);
    ctx.setFeed(std::move(feed));
    try {
        loader.run(ctx);
    } catch (...) {
        result.failure = FailureText(std::current_exception());
    }
    result.undone = !ctx.endDeleteBeforeLoading(!result.failure.isEmpty());
    ctx.handOnEnd();
    result.storedRows = ctx.storedRows();
    result.lastRow = ctx.lastRow();
    result.rowLimit = ctx.rowLimit();
    result.staleResultsDropped = ctx.staleResultsDropped();
    result.committed = ctx.committed();
    result.tally = ctx.tally;
    if (loader.updatesPlots) {
        result.tally.updatedPlots = result.tally.updatedPlots.value_or(0);
        result.tally.addedPlots = 0;
    }
    return result;
}

// Protocol lines wait while the sheet is still being read: should the workbook turn out
// unreadable, the run has loaded nothing and the protocol says only why.
class LinesAfterRead : public ImportObserver {
public:
    LinesAfterRead(ImportObserver& to, const SheetStream& stream) : to_(to), stream_(stream) {}
    void protocolLine(const QString& line) override {
        if (stream_.end() != SheetStream::End::Read) {
            held_ << line;
            return;
        }
        handOn();
        to_.protocolLine(line);
    }
    // Told once, at the loader's end; held in its place among the lines.
    void linesLeftOut(int count) override {
        if (stream_.end() != SheetStream::End::Read) {
            leftOut_ = count;
            leftOutAt_ = held_.size();
            return;
        }
        handOn();
        to_.linesLeftOut(count);
    }
    void progressRange(int maximum) override { to_.progressRange(maximum); }
    void progress(int position, const QString& label) override { to_.progress(position, label); }
    void handOn() {
        const QStringList lines = std::exchange(held_, {});
        for (qsizetype i = 0; i < lines.size(); ++i) {
            if (i == leftOutAt_ && leftOut_ > 0) to_.linesLeftOut(std::exchange(leftOut_, 0));
            to_.protocolLine(lines[i]);
        }
        if (leftOut_ > 0) to_.linesLeftOut(std::exchange(leftOut_, 0));
    }
    void drop() {
        held_.clear();
        leftOut_ = 0;
    }

private:
    ImportObserver& to_;
    const SheetStream& stream_;
    QStringList held_;
    int leftOut_ = 0;           // lines left out, told before held_[leftOutAt_]
    qsizetype leftOutAt_ = 0;
};

// Lets go of the rows the loader is done with, all but the header row: a region's sheet is not
// held whole.
class StoredRows {
public:
    StoredRows(SheetData& sheet, int headerRow) : sheet_(sheet), headerRow_(headerRow) {}
    void releaseBefore(int row) {
        for (; next_ < row; ++next_)
            if (next_ != headerRow_) sheet_.releaseRows(next_, next_);
    }

private:
    SheetData& sheet_;
    int headerRow_;
    int next_ = 1;
};

// A workbook whose paired columns bear other titles than the one the pairs were made on is not
// loaded: read by the old positions, its values would go to other fields (a folder may hold
// workbooks of another layout). Nothing of it is stored and nothing deleted: the delete before
// loading waits for the next workbook that loads.
std::optional<ImportOutcome> OtherLayout(const ImportJob& job, const SheetData& sheet, ImportObserver& observer) {
    const QString change = PairedTitleChange(job.relations, sheet, job.headerRow);
    if (change.isEmpty()) return std::nullopt;
    observer.protocolLine(QStringLiteral("*** Файл не загружен: ") + change);
    return ImportOutcome{};
}

// The columns the loaders read: up to the last mapped one (all of them when nothing is mapped). The
// rest of a sheet is never kept.
int MappedColumns(const ImportJob& job) {
    int last = 0;
    for (const RELATION& r : job.relations) last = std::max(last, r.ExcelColumn);
    return last;
}

// The run over an .xlsx read on a thread of its own while its rows are stored. While the
// workbook is still being read the rows stay in one transaction, so that an unreadable workbook
// leaves the database as it was; once the read has ended, the row loop commits a batch of rows
// at a time (as a sheet read whole is stored) and the last batch is committed here. Nothing when
// the file gives its rows out of order (it is then read whole instead).
std::optional<ImportOutcome> RunStreamed(const ImportJob& job, const LoaderEntry& loader, ImportObserver& observer,
                                         const std::atomic<bool>& cancel) {
    SheetStream stream(cancel, MappedColumns(job));
    // Whatever ends the run, the reader is stopped and waited for.
    struct Reader {
        SheetStream& stream;
        std::thread thread;
        ~Reader() {
            if (!thread.joinable()) return;
            stream.stop();
            thread.join();
        }
    } reader{stream, std::thread([&] { stream.readXlsx(job.fileName); })};
    SheetData sheet;
    LinesAfterRead lines(observer, stream);
    const bool brought = stream.bring(sheet, std::max(job.headerRow, job.firstRow) + kRowsBeforeStoring);
    // The header row is known once the rows asked for are in, or the whole sheet is.
    if (brought || stream.end() == SheetStream::End::Read)
        if (auto refused = OtherLayout(job, sheet, observer)) return refused;  // the reader is stopped on the way out

    ImportOutcome out;
    db::Connection connection;
    LoaderResult result;
    bool began = false;
    try {
        OpenRunConnection(connection, job.databasePath);
        connection.begin();
        began = true;
    } catch (...) {
        result.failure = FailureText(std::current_exception());
    }
    StoredRows stored(sheet, job.headerRow);
    if (began)
        result = RunLoader(job, loader, sheet, lines, cancel, connection,
                           {[&](int row) { return stream.bring(sheet, row); },
                            [&] { return stream.end() == SheetStream::End::Read; },
                            [&](int row) { stored.releaseBefore(row); },
                            [&] { return stream.statedRows(); }});
    if (cancel.load())
        stream.stop();
    else
        stream.drain();  // a workbook that fails further on is still unreadable as a whole
    reader.thread.join();

    const SheetStream::End end = stream.end();
    const bool readFailed = end == SheetStream::End::Failed && !cancel.load();
    if (readFailed || end == SheetStream::End::Disordered) {
        try {
            if (began) connection.rollback();
        } catch (...) {
            // Closing the connection undoes what is left open.
        }
        lines.drop();
        if (end == SheetStream::End::Disordered) return std::nullopt;
        out.failure = stream.error();
        observer.protocolLine(aborted(out.failure));
        return out;
    }
    out.sheetRead = began && !result.undone;
    if (began) {
        try {
            if (result.undone)
                connection.rollback();
            else
                connection.commit();
        } catch (...) {
            // Nothing of the run is stored since its last commit on the way, if it had one: a
            // run that stored nothing has not read the sheet, and a delete before loading it
            // carried is still owed by the next workbook.
            out.sheetRead = result.committed;
            lines.drop();
            out.failure = FailureText(std::current_exception());
            observer.protocolLine(aborted(out.failure));
            return out;
        }
    }
    lines.handOn();
    if (!result.failure.isEmpty()) observer.protocolLine(aborted(result.failure));
    out.failure = result.failure;
    TakeCounts(out, result);
    // A cancel stops the read too: the rows not read count as not loaded.
    out.cancelled = cancel.load() && (end != SheetStream::End::Read || (out.lastRow > 0 && out.lastRow < result.rowLimit));
    if (out.cancelled && out.failure.isEmpty()) observer.protocolLine(cancelledLine(out.storedRows, &loader));
    return out;
}

ImportOutcome RunReadWhole(const ImportJob& job, ImportObserver& observer, const std::atomic<bool>& cancel) {
    ImportOutcome out;
    SheetData sheet;
    try {
        sheet = ReadWorkbook(job.fileName, &cancel, {0, MappedColumns(job)});
    } catch (const WorkbookError& e) {
        if (cancel.load()) {
            out.cancelled = true;
            observer.protocolLine(cancelledLine(0, FindLoader(job.kind)));
            return out;
        }
        out.failure = e.text;
        observer.protocolLine(aborted(e.text));
        return out;
    }
    if (cancel.load()) {
        out.cancelled = true;
        observer.protocolLine(cancelledLine(0, FindLoader(job.kind)));
        return out;
    }
    return RunImportOnSheet(job, sheet, observer, cancel);
}

}  // namespace

ImportOutcome RunImportOnSheet(const ImportJob& job, const SheetData& sheet, ImportObserver& observer,
                               const std::atomic<bool>& cancel) {
    ImportOutcome out;
    out.sheetRead = true;
    const LoaderEntry* loader = FindLoader(job.kind);
    if (!loader) return out;
    if (auto refused = OtherLayout(job, sheet, observer)) return *refused;
    db::Connection connection;
    LoaderResult result;
    bool opened = false;
    try {
        OpenRunConnection(connection, job.databasePath);
        opened = true;
    } catch (...) {
        result.failure = FailureText(std::current_exception());
    }
    if (opened) result = RunLoader(job, *loader, sheet, observer, cancel, connection);
    if (!result.failure.isEmpty()) observer.protocolLine(aborted(result.failure));
    out.failure = result.failure;
    if (opened) {
        // A load that failed before any of its commits stood (its last batch refused by the
        // disk) stored nothing: it has not read the sheet either.
        out.sheetRead = !result.undone && (result.failure.isEmpty() || result.committed);
        TakeCounts(out, result);
        out.cancelled = cancel.load() && out.lastRow > 0 && out.lastRow < result.rowLimit;
    }
    if (out.cancelled && out.failure.isEmpty()) observer.protocolLine(cancelledLine(out.storedRows, loader));
    return out;
}

ImportOutcome RunImport(const ImportJob& job, ImportObserver& observer, const std::atomic<bool>& cancel) {
    const LoaderEntry* loader = FindLoader(job.kind);
    // Only an .xlsx is read cell by cell in the file's order; the others are read whole.
    if (loader && FormatOfFile(job.fileName) == WorkbookFormat::Xlsx && QFileInfo(job.fileName).isFile()) {
        if (auto out = RunStreamed(job, *loader, observer, cancel)) return *out;
    }
    return RunReadWhole(job, observer, cancel);
}

}  // namespace velm::excel
