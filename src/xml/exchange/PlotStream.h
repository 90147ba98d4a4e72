#pragma once
// Reads the plots of a list for rating on a thread of its own and hands them over in order,
// in batches, to the thread that stores them: parsing the file and writing the project then
// take about as long as the slower of the two instead of their sum.
//
// The reader thread does all it can without the database: the frame and its region, each
// plot's number in its normal form and its columns with their protocol lines. Batches go
// back to the reader once stored and are refilled there, so every string of a plot is made
// and freed on the reader thread (freeing on the other thread costs both threads the
// allocator's locks).

#include "xml/exchange/ParcelTableWriter.h"

#include <atomic>
#include <condition_variable>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace velm::xml::exchange {

// One plot as read from the list.
struct ReadPlot {
    QString raw;     // the number as the file gives it (null when absent)
    QString number;  // its normal form; empty when the number is unreadable (nothing else is read)
    QByteArray rawUtf8, numberUtf8;
    ParcelOutcome outcome = ParcelOutcome::Fail;
    ParcelRow row;  // the columns to store
    // The reading's lines, each to follow "Участок <label>", where the label is known only once
    // the plot is looked up in the project.
    QStringList lines;
    qint64 bytesRead = 0;  // of the file, once this plot was read
};

class ListPlotStream {
public:
    // Starts reading. The context must outlive the stream.
    ListPlotStream(const QString& fileName, const ListLoadContext& context);
    // Stops the reader wherever it is and waits for it.
    ~ListPlotStream();
    ListPlotStream(const ListPlotStream&) = delete;
    ListPlotStream& operator=(const ListPlotStream&) = delete;

    // The next plot, valid until the next call; null after the last one. Rethrows what stopped
    // the reader (an unreadable, malformed or refused file, or another region) once the plots
    // read before it have been handed over.
    const ReadPlot* Next();
    // Stops handing plots over: the reader only counts the plots it has not read yet (and
    // still reads the file to its end, so that a malformed tail is found). Returns the plots
    // that were not handed over, read or only counted; rethrows what stopped the reader.
    int Cancel();
    qint64 FileSize() const { return m_fileSize; }

private:
    struct Batch {
        std::vector<ReadPlot> plots;
        int used = 0;
        bool last = false;      // the reader ended with this batch
        int counted = 0;        // (last) plots only counted after a cancel
        qint64 fileSize = 0;
        std::exception_ptr error;  // (last) what stopped the reader
    };

    // The reader thread.
    void Read();
    // False when the stream was abandoned meanwhile.
    bool ReadPlots(class ListForRatingReader& reader, std::unique_ptr<Batch>& batch);
    std::unique_ptr<Batch> EmptyBatch();  // blocks while every batch waits; null once abandoned
    void Publish(std::unique_ptr<Batch> batch);

    // The consuming thread: gives the current batch back and takes the next one; false after
    // the last one (rethrowing what stopped the reader).
    bool TakeBatch();

    const QString m_fileName;
    const ListLoadContext& m_context;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::unique_ptr<Batch>> m_full;   // read, waiting to be stored
    std::vector<std::unique_ptr<Batch>> m_free;  // stored, back to be refilled
    int m_batches = 0;                           // made so far
    bool m_abandoned = false;
    std::atomic<bool> m_cancelled{false};  // polled by the reader before each plot

    // Owned by the consuming thread.
    std::unique_ptr<Batch> m_current;
    int m_position = 0;
    qint64 m_fileSize = 0;

    std::thread m_thread;  // last: started once everything above exists
};

}  // namespace velm::xml::exchange
