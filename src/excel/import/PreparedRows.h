#pragma once
// Rows of a sheet made ready on a thread of their own while the row loop stores the rows
// before them: reading and checking the cells of a large sheet runs beside the database's work
// instead of taking turns with it.
//
// A loader splits its row body in two. `prepare` reads the row's cells (and the header row),
// checks them and writes its protocol lines as the whole body would; it runs on the preparing
// thread, touches no database and keeps nothing of one row for the next. `store` does the rest
// on the loop's thread from what `prepare` made, reading no cell. The loop itself, its
// transactions, groups, reruns, progress, protocol order and cancel, is the one of
// LoadContext::forEachRow: the preparing thread is the only one that brings rows into the sheet
// or lets them go while the loop runs.
#include "LoadContext.h"
#include "platform/ThreadHeap.h"
#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace velm::excel {

template <class Row>
class PreparedRows final : public LoadContext::RowSource {
public:
    // False (or RowSkipped) when the row is refused; its lines are written first.
    using Prepare = std::function<bool(int row, Row& out)>;
    // True when the row was stored. It may run again for the same row (after its group was
    // undone): what it changes of `in` it sets anew each time.
    using Store = std::function<bool(int row, Row& in)>;
    // Told the next row made ready while a row is stored: what the store will look at first
    // can be on its way to the cache meanwhile.
    using Ahead = std::function<void(const Row& next)>;

    PreparedRows(LoadContext& ctx, Prepare prepare, Store store, Ahead ahead = {})
        : ctx_(ctx), prepare_(std::move(prepare)), store_(std::move(store)), ahead_(std::move(ahead)),
          limit_(sheetLimit()) {
        thread_ = std::thread([this] { prepareAll(); });
    }
    ~PreparedRows() override {
        {
            std::lock_guard lock(mutex_);
            stop_.store(true);
        }
        taken_.notify_all();
        thread_.join();
    }
    PreparedRows(const PreparedRows&) = delete;
    PreparedRows& operator=(const PreparedRows&) = delete;

    bool has(int row) override {
        const Item& item = itemFor(row);
        limit_ = item.limit;
        return item.kind != Item::End;
    }
    int limit() const override { return limit_; }
    bool keepsLimit() const override { return true; }
    bool run(int row) override {
        Item& item = itemFor(row);
        if (ahead_) {
            // Memory takes longer than a row's store to answer: the item of a row further on
            // (made on the preparing thread's core) is asked for first, what a row's store looks
            // at first once its item is here.
            const auto at = static_cast<std::size_t>(row - mine_.front()->row);
            if (at + 2 * kLookAhead < mine_.size()) __builtin_prefetch(mine_[at + 2 * kLookAhead].get());
            if (at + kLookAhead < mine_.size() && mine_[at + kLookAhead]->kind == Item::Ready)
                ahead_(mine_[at + kLookAhead]->value);
        }
        for (const QString& l : std::as_const(item.lines)) ctx_.line(l);
        switch (item.kind) {
        case Item::Ready:
            return store_(row, item.value);
        case Item::Failed:
            std::rethrow_exception(item.error);
        default:
            return false;
        }
    }
    void releaseBefore(int row) override {
        while (!mine_.empty() && mine_.front()->row < row && mine_.front()->kind != Item::End) {
            spent_.push_back(std::move(mine_.front()));
            mine_.pop_front();
        }
    }

private:
    struct Item {
        enum Kind { Ready, Refused, Failed, End };
        int row = 0;
        int limit = 0;  // the sheet's row limit once the row was there
        Kind kind = Ready;
        QStringList lines;
        std::exception_ptr error;
        Row value{};
    };
    // Items go back to the preparing thread once the loop is done with them, and are made ready
    // again there: what a row's texts hold is made and let go on that thread.
    using ItemPtr = std::unique_ptr<Item>;
    // Rows made ready but not yet taken, at most; the loop holds as many again at most, and the
    // rows of its open group.
    static constexpr std::size_t kAhead = 2048;
    // How far ahead of the row stored what its store looks at first is asked for.
    static constexpr int kLookAhead = 4;
    // Rows handed over together.
    static constexpr std::size_t kBatch = 64;
    // The items of the rows ahead and of the open group are made on this thread: some tens of
    // megabytes on a large sheet. Once a sheet shows itself large by this many rows, this
    // thread's arena is grown by that much at once (ReserveThreadHeap); a small sheet is spared it.
    static constexpr int kRowsBeforeReserve = 1024;
    static constexpr std::size_t kReservedHeap = std::size_t(32) << 20;

    int sheetLimit() const { return ctx_.sheet.rowCount() + 1; }

    // The loop's side: the item of a row asked for, waiting for the preparing thread as needed.
    Item& itemFor(int row) {
        while (mine_.empty() || (mine_.back()->row < row && mine_.back()->kind != Item::End)) {
            std::unique_lock lock(mutex_);
            arrived_.wait(lock, [&] { return !handed_.empty(); });
            for (ItemPtr& i : handed_) mine_.push_back(std::move(i));
            handed_.clear();
            for (ItemPtr& i : spent_) returned_.push_back(std::move(i));
            spent_.clear();
            lock.unlock();
            taken_.notify_one();
        }
        return *mine_[static_cast<std::size_t>(row - mine_.front()->row)];
    }

    // The preparing thread's side.
    void hand(std::vector<ItemPtr>& batch) {
        if (batch.empty()) return;
        {
            std::unique_lock lock(mutex_);
            taken_.wait(lock, [&] { return handed_.size() < kAhead || stop_.load(); });
            for (ItemPtr& i : batch) handed_.push_back(std::move(i));
            for (ItemPtr& i : returned_) free_.push_back(std::move(i));
            returned_.clear();
        }
        batch.clear();
        arrived_.notify_one();
    }
    // An item to make a row ready in: one the loop gave back, emptied, or a new one.
    ItemPtr freshItem(int row) {
        ItemPtr item;
        if (free_.empty()) {
            item = std::make_unique<Item>();
            // A row that can be emptied starts as the first row made ready, emptied: the names of
            // its values are then shared with that row's instead of made anew for each of the
            // thousands of items of a large sheet, and its room is taken at once instead of
            // grown value by value.
            if constexpr (requires(Row& r) { r.clear(); }) {
                if (prototype_) {
                    item->value = *prototype_;
                    item->value.clear();
                }
            }
        } else {
            item = std::move(free_.back());
            free_.pop_back();
            item->lines.clear();
            item->error = nullptr;
            // A row that can be emptied keeps its room for the next one.
            if constexpr (requires(Row& r) { r.clear(); })
                item->value.clear();
            else
                item->value = Row{};
        }
        item->row = row;
        item->limit = sheetLimit();
        item->kind = Item::Ready;
        return item;
    }
    // The cells of the rows before `row`, made ready, are no longer needed (a rerun takes what
    // was made of them). Let go of a batch at a time: what lets them go lives beside what the
    // loop's thread writes for every row, and is reached from here once a batch, not once a row.
    void release(int row) {
        const LoadContext::SheetFeed& feed = ctx_.feed();
        if (feed.releaseBefore && row > released_) feed.releaseBefore(row);
        released_ = std::max(released_, row);
    }
    // Read for every row: without the lock the loop's thread takes for its own.
    bool stopped() const { return stop_.load(std::memory_order_relaxed); }
    void prepareAll() {
        const LoadContext::SheetFeed& feed = ctx_.feed();
        std::vector<ItemPtr> batch;
        batch.reserve(kBatch);
        int row = ctx_.job.firstRow;
        try {
            while (!stopped() && !ctx_.cancelled()) {
                if (row >= sheetLimit()) {
                    // The reader may keep us waiting: the rows made ready go first, and the rows
                    // let go of go back to it with the rows it brings.
                    release(row);
                    hand(batch);
                    if (!feed.bring || !feed.bring(row)) break;
                }
                ItemPtr item = freshItem(row);
                LoadContext::collectLinesOfRow(&item->lines);
                try {
                    item->kind = !ctx_.skipNumberedRow(row) && prepare_(row, item->value) ? Item::Ready : Item::Refused;
                } catch (const RowSkipped&) {
                    item->kind = Item::Refused;
                } catch (...) {
                    item->kind = Item::Failed;
                    item->error = std::current_exception();
                }
                LoadContext::collectLinesOfRow(nullptr);
                if constexpr (requires(Row& r) { r.clear(); }) {
                    if (!prototype_ && item->kind == Item::Ready) prototype_.emplace(item->value);
                }
                const bool failed = item->kind == Item::Failed;
                batch.push_back(std::move(item));
                if (failed || batch.size() >= kBatch) {
                    release(row + 1);
                    hand(batch);
                    if (failed) return;
                }
                if (row - ctx_.job.firstRow == kRowsBeforeReserve) ReserveThreadHeap(kReservedHeap);
                ++row;
            }
            release(row);
        } catch (...) {
            // Bringing the row failed: the loop meets the error at that row.
            LoadContext::collectLinesOfRow(nullptr);
            release(row);
            ItemPtr item = std::make_unique<Item>();
            item->row = row;
            item->limit = sheetLimit();
            item->kind = Item::Failed;
            item->error = std::current_exception();
            batch.push_back(std::move(item));
            hand(batch);
            return;
        }
        ItemPtr end = freshItem(row);
        end->kind = Item::End;
        batch.push_back(std::move(end));
        hand(batch);
    }

    LoadContext& ctx_;
    Prepare prepare_;
    Store store_;
    Ahead ahead_;
    int limit_;
    // The loop's own: the rows taken, from the first one it may still run again, and those it
    // is done with.
    std::deque<ItemPtr> mine_;
    std::vector<ItemPtr> spent_;
    // The preparing thread's own: items to use again, and a copy of the first row made ready.
    std::vector<ItemPtr> free_;
    std::optional<Row> prototype_;
    int released_ = 0;  // the rows before it are let go of
    // Between the threads.
    std::mutex mutex_;
    std::condition_variable arrived_, taken_;
    std::vector<ItemPtr> handed_;
    std::vector<ItemPtr> returned_;
    std::atomic<bool> stop_{false};  // set under the lock, so that a wait sees it
    std::thread thread_;
};

// Runs the row loop over rows made ready ahead (see above).
template <class Row>
void ForEachPreparedRow(LoadContext& ctx, typename PreparedRows<Row>::Prepare prepare,
                        typename PreparedRows<Row>::Store store,
                        LoadContext::RowRerun rerun = LoadContext::RowRerun::Forbidden,
                        typename PreparedRows<Row>::Ahead ahead = {}) {
    PreparedRows<Row> rows(ctx, std::move(prepare), std::move(store), std::move(ahead));
    ctx.forEachRow(rows, rerun);
}

}  // namespace velm::excel
