#pragma once
// A sheet handed from the thread that reads the workbook to the thread that stores its rows,
// in blocks of rows through a short queue: the store works on the first rows while the reader
// is still on the later ones, and the reader waits when the store falls behind.
#include "CellSink.h"
#include "SheetData.h"
#include <atomic>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velm::excel {

class SheetStream : public CellSink {
public:
    enum class End {
        Open,        // still reading
        Read,        // the whole sheet was read
        Failed,      // the workbook could not be read (error()), or the read was cancelled
        Disordered,  // the file gives rows out of order: it has to be read whole before use
        Stopped,     // the store gave up on the rest
    };

    // `cancel` is polled at every cell and while the reader is silent: a cancelled read ends as
    // Failed. Only the cells of the first `columns` columns are kept (all of them when 0): the
    // store reads no column past its last mapped one.
    explicit SheetStream(const std::atomic<bool>& cancel, int columns = 0)
        : cancel_(cancel), columns_(columns > 0 ? columns : SheetData::kMaxColumns) {}

    // Reader side: reads the .xlsx into the stream and ends it. Never throws.
    void readXlsx(const QString& path);

    // Store side: moves the blocks that have arrived into `sheet` until it holds row `row`
    // (1-based), waiting for the reader as needed. False when the sheet ends before that row
    // or the read failed.
    bool bring(SheetData& sheet, int row);
    // Lets the reader go on to its end without anyone taking its rows, and waits for it.
    void drain();
    // Tells the reader to stop at its next cell.
    void stop();

    End end() const;
    QString error() const;
    // The rows the sheet says it spans, 0 while it has said nothing: the scale of the store's
    // progress while the rest is still read.
    int statedRows() const { return statedRows_.load(); }

    // CellSink, called by the reader.
    void addSharedString(std::string_view utf8) override;
    void setSharedString(int row, int column, std::uint32_t sharedIndex) override;
    void setText(int row, int column, const QString& s) override;
    void setUtf8Text(int row, int column, std::string_view utf8) override;
    void setNumber(int row, int column, double value) override;
    void setBool(int row, int column, bool value) override;
    void setStatedRows(int rows) override { statedRows_.store(rows); }

private:
    // Shared strings as the file holds them, end to end. The workbook gives its whole table of
    // strings before the first row, while the store side has nothing to do yet: that side turns
    // them into texts, and the reader goes on to the rows sooner.
    struct Utf8Strings {
        std::string bytes;
        std::vector<std::size_t> ends;
        void appendTo(SheetData& sheet) const;
    };
    struct Block {
        Utf8Strings shared;  // the shared strings read before the rows of the block
        SheetData rows;      // its row 0 is the sheet's row `firstRow` (0-based)
        int firstRow = 0;
    };
    // The block that takes a cell of `row`, after handing on the rows before it when enough
    // have gathered; null for a cell that is not kept.
    SheetData* blockFor(int row, int column);
    void publish(int nextRow);
    // Queues a block once there is room, with the shared strings read so far.
    void push(Block block);  // and takes the rows the store let go of
    void finish(End end, const QString& error = {});

    const std::atomic<bool>& cancel_;
    const int columns_;
    // Reader's own.
    SheetData block_;
    int blockStart_ = 0;
    Utf8Strings shared_;  // shared strings not handed on yet
    std::uint32_t sharedCount_ = 0;   // shared strings read so far
    std::uint32_t sharedNeeded_ = 0;  // shared strings the open block's cells name
    std::size_t sharedBytes_ = 0;     // bytes of the shared strings read so far
    bool disordered_ = false;
    // Shared between the threads.
    mutable std::mutex mutex_;
    std::condition_variable arrived_, taken_;
    std::deque<Block> queue_;
    SheetData::SpareRows given_;  // rows the store let go of, for the reader's next blocks
    // Reader's own again: the rows taken from `given_`, for its next blocks.
    SheetData::SpareRows spare_;
    End end_ = End::Open;
    QString error_;
    std::atomic<bool> stop_{false};
    std::atomic<int> statedRows_{0};
};

}  // namespace velm::excel
