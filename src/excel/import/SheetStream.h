#pragma once
// A sheet handed from the reader program to the thread that takes its rows, in batches of rows:
// that thread works on the first rows while the reader is still on the later ones, and the reader
// waits when that thread falls behind.
//
// The reading thread only moves the reader's bytes from the pipe into a short queue; the records
// are replayed into the sheet by the thread that asks for rows (bring), the one that then reads
// their cells: a cell is written and read by one thread while it is still in that core's cache,
// and no rows pass from one thread to another.
#include "CellSink.h"
#include "IsolatedSheetRead.h"
#include "SheetData.h"
#include "platform/ReaderProcess.h"
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace velm::excel {

class SheetStream {
public:
    enum class End {
        Open,        // still reading
        Read,        // the whole sheet was read
        Failed,      // the workbook could not be read (error()), or the read was cancelled
        Disordered,  // the file gives rows out of order: it has to be read whole before use
        Stopped,     // the store gave up on the rest
    };

    // `cancel` is polled while rows are brought and while the reader is silent: a cancelled read
    // ends as Failed. Only the cells of the first `columns` columns are kept (all of them when 0):
    // the store reads no column past its last mapped one.
    explicit SheetStream(const std::atomic<bool>& cancel, int columns = 0);

    // Reader side: runs the reader program of the .xlsx, its bytes queued for bring. Never throws.
    void readXlsx(const QString& path);

    // Store side, one thread at a time: replays what the reader sent into `sheet` until it holds
    // row `row` (1-based) whole, waiting for the reader as needed. False when the sheet ends
    // before that row or the read failed.
    bool bring(SheetData& sheet, int row);
    // Lets the reader go on to its end without anyone taking its rows, and waits for it.
    void drain();
    // Tells the reader to stop.
    void stop();

    End end() const;
    QString error() const;

private:
    // The replay's sink: the cells go into the sheet being brought, those of a row already handed
    // on end the read as out of order.
    class Cells : public CellSink {
    public:
        explicit Cells(int columns) : columns_(columns) {}
        SheetData* sheet = nullptr;  // none while draining: the cells are only checked
        int given = 0;               // rows handed on whole (0-based, below this)
        struct OutOfOrder {};

        void addSharedString(std::string_view utf8) override;
        void setSharedString(int row, int column, std::uint32_t sharedIndex) override;
        void setText(int row, int column, const QString& s) override;
        void setUtf8Text(int row, int column, std::string_view utf8) override;
        void setNumber(int row, int column, double value) override;
        void setBool(int row, int column, bool value) override;

    private:
        SheetData* keeps(int row, int column);
        const int columns_;
    };

    // Replays until the rows below `limit` (0-based) are whole: true then, false once the read
    // has ended (end() says how) before them.
    bool replayUpTo(int limit);
    // The next bytes the reader sent, waiting for them: false when no more will come.
    bool nextBytes();
    // The read's end once no more bytes come: as the reader program ended and what it sent.
    void endWithReader();
    // Ends the read on an error thrown by the replay or the reader (WorkbookError, or anything
    // else as a damaged file).
    void endWithError(std::exception_ptr error);
    void finish(End end, const QString& error = {});
    // Reader side: queues `size` bytes once there is room.
    void queue(const char* data, std::size_t size);

    const std::atomic<bool>& cancel_;
    Cells cells_;
    RecordReplay replay_;
    // The taking side's own: the bytes being replayed.
    std::string bytes_;
    std::string_view rest_;
    bool ended_ = false;  // end() is no longer Open
    // Shared between the threads.
    mutable std::mutex mutex_;
    std::condition_variable arrived_, taken_;
    QString path_;
    std::deque<std::string> queue_;
    std::size_t queuedBytes_ = 0;
    std::vector<std::string> spare_;  // buffers replayed, for the reader's next bytes
    bool readerDone_ = false;
    ChildEnd readerEnd_;
    std::exception_ptr readerError_;
    End end_ = End::Open;
    QString error_;
    std::atomic<bool> stop_{false};
};

}  // namespace velm::excel
