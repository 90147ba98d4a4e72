#include "SheetStream.h"
#include "WorkbookReader.h"
#include <algorithm>
#include <stdexcept>
#include <utility>

namespace velm::excel {

namespace {
// Rows replayed at a time beyond the one asked for.
constexpr int kBatchRows = 512;
// The reader's bytes queued, at most, before it waits: some ten thousand rows of a region's sheet,
// in as many reads of the pipe at most.
constexpr std::size_t kQueuedBytes = std::size_t(2) << 20;
constexpr std::size_t kQueuedReads = 8;
// Every buffer the reader's bytes came in is kept for its next ones: a buffer made on the reading
// thread and freed on the other would cost that thread the C library's work of merging the freed
// room into the other thread's arena, a few tenths of a second over a region's sheet. There are
// never more of them than the queue holds, the one replayed and the one being filled.
constexpr std::size_t kSpareBuffers = kQueuedReads + 2;

// Thrown from the reader's pipe loop to end the read early: the reader program is stopped.
struct ReadInterrupted : std::runtime_error {
    ReadInterrupted() : std::runtime_error("чтение прервано") {}
};

QString cancelledText() { return QStringLiteral("чтение файла отменено"); }
}  // namespace

SheetStream::SheetStream(const std::atomic<bool>& cancel, int columns)
    : cancel_(cancel), cells_(columns > 0 ? columns : SheetData::kMaxColumns), replay_(cells_) {}

void SheetStream::readXlsx(const QString& path) {
    {
        std::lock_guard lock(mutex_);
        path_ = path;
    }
    ChildEnd end;
    std::exception_ptr error;
    try {
        end = RunSheetReader(ReaderProgram(), "xlsx", path, [&](const char* data, std::size_t size) { queue(data, size); },
                             &cancel_);
    } catch (...) {
        error = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        readerDone_ = true;
        readerEnd_ = end;
        readerError_ = error;
        // Nobody takes the rest once the store has stopped.
        if (stop_.load() && end_ == End::Open) end_ = End::Stopped;
    }
    arrived_.notify_all();
}

void SheetStream::queue(const char* data, std::size_t size) {
    std::string buffer;
    {
        std::unique_lock lock(mutex_);
        taken_.wait(lock, [&] { return (queuedBytes_ < kQueuedBytes && queue_.size() < kQueuedReads) || stop_.load(); });
        if (stop_.load()) throw ReadInterrupted();
        if (!spare_.empty()) {
            buffer = std::move(spare_.back());
            spare_.pop_back();
        }
    }
    buffer.assign(data, size);
    {
        std::lock_guard lock(mutex_);
        queuedBytes_ += size;
        queue_.push_back(std::move(buffer));
    }
    arrived_.notify_one();
}

bool SheetStream::nextBytes() {
    std::unique_lock lock(mutex_);
    if (bytes_.capacity() > 0 && spare_.size() < kSpareBuffers) spare_.push_back(std::move(bytes_));
    bytes_ = {};
    rest_ = {};
    arrived_.wait(lock, [&] { return !queue_.empty() || readerDone_; });
    if (queue_.empty()) return false;
    bytes_ = std::move(queue_.front());
    queue_.pop_front();
    queuedBytes_ -= bytes_.size();
    lock.unlock();
    taken_.notify_one();
    rest_ = bytes_;
    return true;
}

bool SheetStream::replayUpTo(int limit) {
    replay_.setRowLimit(limit);
    for (;;) {
        if (ended_) return false;
        if (cancel_.load()) {
            finish(End::Failed, cancelledText());
            return false;
        }
        if (rest_.empty()) {
            if (!nextBytes()) endWithReader();
            continue;
        }
        try {
            replay_.take(rest_);
        } catch (const Cells::OutOfOrder&) {
            finish(End::Disordered);
            return false;
        } catch (...) {
            endWithError(std::current_exception());
            return false;
        }
        if (replay_.atLimit()) {
            cells_.given = limit;
            return true;
        }
    }
}

void SheetStream::endWithReader() {
    ChildEnd end;
    std::exception_ptr error;
    QString path;
    {
        std::lock_guard lock(mutex_);
        end = readerEnd_;
        error = readerError_;
        path = path_;
    }
    try {
        if (error) std::rethrow_exception(error);
        CheckSheetReadEnd(path, replay_, end, &cancel_);
    } catch (...) {
        endWithError(std::current_exception());
        return;
    }
    finish(cancel_.load() ? End::Failed : End::Read, cancel_.load() ? cancelledText() : QString());
}

void SheetStream::endWithError(std::exception_ptr error) {
    QString path;
    {
        std::lock_guard lock(mutex_);
        path = path_;
    }
    try {
        ThrowSheetReadError(ReaderProgram(), path, error);
    } catch (const WorkbookError& e) {
        finish(stop_.load() ? End::Stopped : End::Failed, e.text);
        return;
    } catch (...) {
    }
    finish(End::Failed, QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён.").arg(path));
}

void SheetStream::finish(End end, const QString& error) {
    {
        std::lock_guard lock(mutex_);
        if (end_ == End::Open) {
            end_ = end;
            error_ = error;
        }
        // The reader program is stopped on any other end: nothing more is replayed.
        if (end != End::Read) stop_.store(true);
    }
    ended_ = true;
    arrived_.notify_all();
    taken_.notify_all();
}

bool SheetStream::bring(SheetData& sheet, int row) {
    if (sheet.rowCount() >= row) return true;
    cells_.sheet = &sheet;
    const int limit = std::max(row, cells_.given + kBatchRows);
    if (replayUpTo(limit)) {
        // A cell of a later row has come: the rows before it are all there, empty ones too.
        sheet.extendRows(limit);
        return true;
    }
    return end() == End::Read && sheet.rowCount() >= row;
}

void SheetStream::drain() {
    cells_.sheet = nullptr;
    while (replayUpTo(cells_.given + kBatchRows)) {
    }
}

void SheetStream::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_.store(true);
        if (readerDone_ && end_ == End::Open) end_ = End::Stopped;
    }
    taken_.notify_all();
}

SheetStream::End SheetStream::end() const {
    std::lock_guard lock(mutex_);
    return end_;
}

QString SheetStream::error() const {
    std::lock_guard lock(mutex_);
    return error_;
}

SheetData* SheetStream::Cells::keeps(int row, int column) {
    if (row < given) throw OutOfOrder{};
    if (!sheet || row >= SheetData::kMaxRows) return nullptr;
    if (column >= columns_) {
        // Not kept, but the row is there all the same.
        sheet->extendRows(row + 1);
        return nullptr;
    }
    return sheet;
}

void SheetStream::Cells::addSharedString(std::string_view utf8) {
    // The store keeps every shared string to the end: their sum is bounded as a sheet's texts are.
    if (sheet) sheet->addSharedString(utf8);
}

void SheetStream::Cells::setSharedString(int row, int column, std::uint32_t sharedIndex) {
    if (SheetData* s = keeps(row, column)) s->setSharedString(row, column, sharedIndex);
}

void SheetStream::Cells::setText(int row, int column, const QString& text) {
    if (SheetData* s = keeps(row, column)) s->setText(row, column, text);
}

void SheetStream::Cells::setUtf8Text(int row, int column, std::string_view utf8) {
    if (SheetData* s = keeps(row, column)) s->setUtf8Text(row, column, utf8);
}

void SheetStream::Cells::setNumber(int row, int column, double value) {
    if (SheetData* s = keeps(row, column)) s->setNumber(row, column, value);
}

void SheetStream::Cells::setBool(int row, int column, bool value) {
    if (SheetData* s = keeps(row, column)) s->setBool(row, column, value);
}

}  // namespace velm::excel
