#pragma once
// Reads the plots of a list for rating on threads of their own and hands them over in order,
// in batches, to the thread that stores them. Three stages run side by side: the parser copies
// each plot's element out of its nodes, a second thread reads the plots' columns from those
// copies, and the caller stores them; a load then takes about as long as its slowest stage
// instead of the sum of all three.
//
// Batches go round: parser, reader of columns, store, and back to the parser to be refilled.
// Every string of a plot is made and freed by the same thread each time round (freeing on
// another thread costs both threads the allocator's locks).

#include "xml/exchange/ParcelFields.h"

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
    // Stops the threads wherever they are and waits for them.
    ~ListPlotStream();
    ListPlotStream(const ListPlotStream&) = delete;
    ListPlotStream& operator=(const ListPlotStream&) = delete;

    // The next plot, valid until the next call; null after the last one. Rethrows what stopped
    // the parser (an unreadable, malformed or refused file, or another region) once the plots
    // read before it have been handed over.
    const ReadPlot* Next();
    // Stops handing plots over: the parser only counts the plots it has not copied yet (and
    // still reads the file to its end, so that a malformed tail is found). Returns the plots
    // that were not handed over, read or only counted; rethrows what stopped the parser.
    int Cancel();
    qint64 FileSize() const { return m_fileSize; }

private:
    struct Batch {
        std::vector<CapturedPlot> elements;
        std::vector<ReadPlot> plots;
        int used = 0;
        bool last = false;      // the parser ended with this batch
        int counted = 0;        // (last) plots only counted after a cancel
        qint64 fileSize = 0;
        std::exception_ptr error;  // (last) what stopped the parser
    };
    using BatchQueue = std::deque<std::unique_ptr<Batch>>;

    // The parser thread. ParsePlots is false when the stream was abandoned meanwhile.
    void Parse();
    bool ParsePlots(class ListForRatingReader& reader, std::unique_ptr<Batch>& batch);
    std::unique_ptr<Batch> EmptyBatch();  // blocks while every batch is on its way; null once abandoned
    // The thread that reads the columns.
    void ReadColumns();

    void Put(BatchQueue& queue, std::unique_ptr<Batch> batch);
    std::unique_ptr<Batch> Take(BatchQueue& queue);  // blocks; null once abandoned

    // The consuming thread: gives the current batch back and takes the next one; false after
    // the last one (rethrowing what stopped the parser).
    bool TakeBatch();

    const QString m_fileName;
    const ListLoadContext& m_context;

    std::mutex m_mutex;
    std::condition_variable m_changed;
    BatchQueue m_parsed;  // copied out, waiting for their columns to be read
    BatchQueue m_read;    // read, waiting to be stored
    BatchQueue m_free;    // stored, back to be refilled
    int m_batches = 0;    // made so far
    bool m_abandoned = false;
    std::atomic<bool> m_cancelled{false};  // polled by the parser before each plot

    // Owned by the consuming thread.
    std::unique_ptr<Batch> m_current;
    int m_position = 0;
    qint64 m_fileSize = 0;

    // Last: started once everything above exists.
    std::thread m_parser;
    std::thread m_columnReader;
};

}  // namespace velm::xml::exchange
