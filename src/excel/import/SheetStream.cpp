#include "SheetStream.h"
#include "WorkbookReader.h"
#include "platform/ThreadHeap.h"
#include <stdexcept>
#include <utility>

namespace velm::excel {

namespace {
// Rows per block, and blocks the queue holds before the reader waits.
constexpr int kBlockRows = 512;
constexpr size_t kQueuedBlocks = 16;
// Shared strings handed on together, before the first row.
constexpr size_t kSharedPerBlock = 4096;
// The blocks queued for the store are made on the reading thread: some megabytes. Once a sheet
// shows itself large by this many rows, that thread's arena is grown by as much at once
// (ReserveThreadHeap); a small sheet is spared it.
constexpr int kRowsBeforeReserve = 1024;
constexpr std::size_t kReservedHeap = std::size_t(16) << 20;

// Thrown from a cell callback to end the read early (stop, cancel or rows out of order).
struct ReadInterrupted : std::runtime_error {
    ReadInterrupted() : std::runtime_error("чтение прервано") {}
};
}  // namespace

void SheetStream::readXlsx(const QString& path) {
    try {
        ReadXlsxInto(path, *this, &cancel_);
    } catch (const WorkbookError& e) {
        if (disordered_)
            finish(End::Disordered);
        else if (stop_.load())
            finish(End::Stopped);
        else
            finish(End::Failed, e.text);
        return;
    } catch (...) {
        finish(End::Failed, QStringLiteral("Файл \"%1\" не является книгой Excel или повреждён.").arg(path));
        return;
    }
    if (cancel_.load()) {
        finish(End::Failed, QStringLiteral("чтение файла отменено"));
        return;
    }
    finish(End::Read);
}

SheetData* SheetStream::blockFor(int row, int column) {
    if (stop_.load() || cancel_.load()) throw ReadInterrupted();
    if (row < blockStart_) {
        disordered_ = true;
        throw ReadInterrupted();
    }
    if (row >= SheetData::kMaxRows) return nullptr;
    // A block goes only once every shared string its cells name has been read.
    if (row >= blockStart_ + kBlockRows && sharedNeeded_ <= sharedCount_) publish(row);
    if (column >= columns_) {
        // Not kept, but the row is there all the same.
        block_.extendRows(row - blockStart_ + 1);
        return nullptr;
    }
    return &block_;
}

void SheetStream::publish(int nextRow) {
    if (blockStart_ < kRowsBeforeReserve && nextRow >= kRowsBeforeReserve) ReserveThreadHeap(kReservedHeap);
    push({std::exchange(shared_, {}), std::move(block_), blockStart_});
    block_ = SheetData();
    // The block takes the spare rows it fills at most; the others wait for the blocks after it
    // instead of travelling to the store and back with it.
    SheetData::SpareRows rows;
    rows.takeFrom(spare_, kBlockRows);
    block_.addSpareRows(std::move(rows));
    blockStart_ = nextRow;
    sharedNeeded_ = 0;
}

void SheetStream::push(Block block) {
    {
        std::unique_lock lock(mutex_);
        taken_.wait(lock, [&] { return queue_.size() < kQueuedBlocks || stop_.load(); });
        if (stop_.load()) throw ReadInterrupted();
        queue_.push_back(std::move(block));
        spare_.takeFrom(given_, SheetData::kMaxSpareRows);
        given_.rows.clear();
    }
    arrived_.notify_one();
}

void SheetStream::finish(End end, const QString& error) {
    {
        std::lock_guard lock(mutex_);
        if (end == End::Read) queue_.push_back({std::exchange(shared_, {}), std::move(block_), blockStart_});
        end_ = end;
        error_ = error;
    }
    arrived_.notify_all();
}

void SheetStream::Utf8Strings::appendTo(SheetData& sheet) const {
    std::size_t begin = 0;
    for (const std::size_t end : ends) {
        sheet.addSharedString(std::string_view(bytes).substr(begin, end - begin));
        begin = end;
    }
}

bool SheetStream::bring(SheetData& sheet, int row) {
    while (sheet.rowCount() < row) {
        Block b;
        {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [&] { return !queue_.empty() || end_ != End::Open; });
            if (end_ != End::Open && end_ != End::Read) return false;
            if (queue_.empty()) return false;
            b = std::move(queue_.front());
            queue_.pop_front();
            // The rows let go of so far go back to the reader, unless it still has some: before
            // it is woken for the room taken, so that its next block finds them.
            if (given_.rows.empty()) given_ = sheet.takeSpareRows();
        }
        taken_.notify_one();
        b.shared.appendTo(sheet);
        sheet.appendBlock(std::move(b.rows), b.firstRow);
    }
    return true;
}

void SheetStream::drain() {
    std::unique_lock lock(mutex_);
    for (;;) {
        queue_.clear();
        taken_.notify_one();
        if (end_ != End::Open) return;
        arrived_.wait(lock, [&] { return !queue_.empty() || end_ != End::Open; });
    }
}

void SheetStream::stop() {
    {
        std::lock_guard lock(mutex_);
        stop_.store(true);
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

void SheetStream::addSharedString(std::string_view utf8) {
    // The store keeps every shared string to the end: their sum is bounded as a sheet's texts are.
    if (utf8.size() > SheetData::kMaxTextBytes - sharedBytes_)
        throw SheetRefused(QStringLiteral("тексты его листа занимают больше %1 МБ, больше, чем программа "
                                          "принимает из одной книги")
                               .arg(SheetData::kMaxTextBytes >> 20));
    sharedBytes_ += utf8.size();
    shared_.bytes.append(utf8);
    shared_.ends.push_back(shared_.bytes.size());
    ++sharedCount_;
    if (shared_.ends.size() >= kSharedPerBlock) push({std::exchange(shared_, {}), SheetData(), blockStart_});
}

void SheetStream::setSharedString(int row, int column, std::uint32_t sharedIndex) {
    if (SheetData* b = blockFor(row, column)) {
        b->setSharedString(row - blockStart_, column, sharedIndex);
        // A string past the table is never coming: the block need not wait for it.
        if (sharedIndex >= sharedNeeded_ && sharedIndex < sharedCount_) sharedNeeded_ = sharedIndex + 1;
    }
}

void SheetStream::setText(int row, int column, const QString& s) {
    if (SheetData* b = blockFor(row, column)) b->setText(row - blockStart_, column, s);
}

void SheetStream::setUtf8Text(int row, int column, std::string_view utf8) {
    if (SheetData* b = blockFor(row, column)) b->setUtf8Text(row - blockStart_, column, utf8);
}

void SheetStream::setNumber(int row, int column, double value) {
    if (SheetData* b = blockFor(row, column)) b->setNumber(row - blockStart_, column, value);
}

void SheetStream::setBool(int row, int column, bool value) {
    if (SheetData* b = blockFor(row, column)) b->setBool(row - blockStart_, column, value);
}

}  // namespace velm::excel
