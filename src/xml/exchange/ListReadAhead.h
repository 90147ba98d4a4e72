#pragma once
// Reads a list for rating on a thread of its own, ahead of the storing: each plot's columns and
// protocol lines are made there and handed over in batches through a bounded queue. Reading and
// storing overlap, and memory stays bounded by the queue whatever the size of the file.

#include "xml/exchange/ParcelFields.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

namespace velm::xml::exchange {

// The columns, outcome and lines of one plot as read from the list.
struct ReadPlot {
    QString asReceived;  // the number as the list writes it
    QString number;      // its normal form; empty when the number is not a cadastral number
    ParcelOutcome outcome = ParcelOutcome::Fail;
    ParcelValues values;
    // The lines name the plot by its number as received; a plot found in the project is named
    // by its normal number, so those lines are made too when the two differ.
    QStringList linesAsReceived;
    std::optional<QStringList> linesByNumber;
    qint64 bytesRead = 0;  // how far the file had been read when the plot was

    const QStringList& Lines(bool found) const { return found && linesByNumber ? *linesByNumber : linesAsReceived; }
};

// Reads one plot element: its number, and its columns and lines unless the number is wrong.
ReadPlot ReadPlotOf(IXMLNode& parcel, const ListLoadContext& context);

class ListReadAhead {
public:
    // Starts reading the file. A frame whose region is not the context's stops the reading
    // with the region message.
    ListReadAhead(const QString& fileName, const ListLoadContext& context);
    // Stops the reading thread (if still running) and waits for it.
    ~ListReadAhead();
    ListReadAhead(const ListReadAhead&) = delete;
    ListReadAhead& operator=(const ListReadAhead&) = delete;

    // The next plot; empty after the last one once the file was read to its end. Throws what the
    // reading threw (unreadable, malformed or truncated file, another region).
    std::optional<ReadPlot> Next();
    // Stops handing plots over: counts the plots not handed over yet and reads the file to its
    // end, so that a malformed tail is still found (and thrown).
    int SkipRest();
    qint64 FileSize() const;

    static constexpr int kBatch = 64;
    static constexpr int kBatchesAhead = 8;

private:
    struct Batch {
        std::vector<ReadPlot> plots;
        bool last = false;          // the reading is over (the plots, if any, come first)
        int skipped = 0;            // plots counted, not read, after SkipRest
        std::exception_ptr error;   // the reading failed
    };

    void Run(QString fileName, ListLoadContext context);
    // Called on the reading thread; false when the loader stopped it.
    bool Hand(Batch batch);
    Batch Take();
    void Accept(Batch batch);

    mutable std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<Batch> m_queue;
    bool m_skip = false;
    bool m_stop = false;
    qint64 m_fileSize = 0;

    // Owned by the loader's thread.
    std::vector<ReadPlot> m_current;
    size_t m_position = 0;
    bool m_over = false;
    std::exception_ptr m_error;

    std::thread m_thread;
};

}  // namespace velm::xml::exchange
