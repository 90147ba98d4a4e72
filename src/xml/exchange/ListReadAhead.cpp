/*
 * Streams the plots of a list file on a thread of its own and hands them to the loader's thread in
 * batches of kBatch, through a queue holding at most kBatchesAhead batches. Run reads and fills
 * the batches, Hand waits while the queue is full, Take waits while it is empty, and Next walks
 * the current batch, taking the next one when it runs dry. The queue and the m_stop, m_skip and
 * m_fileSize flags are shared under m_mutex, with m_changed waking either side. The reading ends
 * with a batch marked last, carrying any error, unless the destructor stopped it.
 */
#include "xml/exchange/ListReadAhead.h"

#include "xml/exchange/ListLoader.h"
#include "xml/exchange/ListReader.h"

#include "core/CadastralNumber.h"

#include <stdexcept>

namespace velm::xml::exchange {

namespace {

// Reads the columns with the plot named by `label`; an error while reading leaves the plot out.
ParcelOutcome ReadNamed(IXMLNode& parcel, const QString& label, const ListLoadContext& context, ParcelValues& values,
                        QStringList& lines)
{
    try {
        return ReadParcelFields(parcel, label, context, values, lines);
    } catch (const std::exception& e) {
        // The line goes into the same list the fields were written to, so the lines made before
        // the failure stay in the plot's protocol.
        lines << QStringLiteral("Участок ") + label + QStringLiteral(" -> ") + QString::fromUtf8(e.what());
        return ParcelOutcome::Fail;
    }
}

}  // namespace

ReadPlot ReadPlotOf(IXMLNode& parcel, const ListLoadContext& context)
{
    ReadPlot plot;
    const QVariant attribute = parcel.Attributes(QStringLiteral("CadastralNumber"));
    plot.asReceived = attribute.isNull() ? QString() : attribute.toString();
    plot.number = NormalCadastralNo(plot.asReceived);
    // An empty normal form skips the plot before any column is read; only the skip line is made.
    if (plot.number.isEmpty()) {
        plot.outcome = ParcelOutcome::Skip;
        plot.linesAsReceived << QStringLiteral("!!! Участок ") + plot.asReceived
                                    + QStringLiteral(" пропущен: неверный кадастровый номер");
        return plot;
    }
    plot.outcome = ReadNamed(parcel, plot.asReceived, context, plot.values, plot.linesAsReceived);
    // A second pass over the same element, made only to get lines naming the plot by its normal
    // number; its values and outcome are thrown away.
    if (plot.number != plot.asReceived) {
        ParcelValues same;
        QStringList lines;
        ReadNamed(parcel, plot.number, context, same, lines);
        plot.linesByNumber = std::move(lines);
    }
    return plot;
}

ListReadAhead::ListReadAhead(const QString& fileName, const ListLoadContext& context)
{
    // The thread starts in the constructor body, after every member is initialised; std::thread
    // copies fileName and context, so Run works on its own copies.
    m_thread = std::thread(&ListReadAhead::Run, this, fileName, context);
}

ListReadAhead::~ListReadAhead()
{
    {
        std::lock_guard lock(m_mutex);
        // Set under the lock so that a Hand waiting for room, or Run at its next plot, sees it;
        // the wake-up follows, and join waits for Run to return.
        m_stop = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

qint64 ListReadAhead::FileSize() const
{
    std::lock_guard lock(m_mutex);
    return m_fileSize;
}

void ListReadAhead::Run(QString fileName, ListLoadContext context)
{
    // The reader (its error guard included) is made, used and freed on this thread.
    Batch batch;
    try {
        ListForRatingReader reader(fileName);
        {
            std::lock_guard lock(m_mutex);
            m_fileSize = reader.FileSize();
        }
        if (reader.ReadFrame()->Get_ListInfo()->Get_Region() != context.projectRegion)
            throw std::runtime_error(RegionMismatchMessage().toStdString());
        for (;;) {
            bool skip = false;
            {
                std::lock_guard lock(m_mutex);
                if (m_stop)
                    return;
                skip = m_skip;
            }
            if (skip) {
                batch.skipped = reader.SkipParcels();
                reader.Finish();
                break;
            }
            std::optional<ReadPlot> plot;
            if (const auto parcel = reader.NextParcel())
                plot = ReadPlotOf(*parcel, context);
            if (!plot) {
                reader.Finish();
                break;
            }
            plot->bytesRead = reader.BytesRead();
            batch.plots.push_back(std::move(*plot));
            // A full batch is handed over; false means the destructor stopped the reading, so no
            // last batch is needed.
            if (batch.plots.size() >= size_t(kBatch)) {
                if (!Hand(std::move(batch)))
                    return;
                batch = Batch();
            }
        }
    } catch (...) {
        // The plots gathered before the failure stay in the batch, and Next gives them out before
        // rethrowing.
        batch.error = std::current_exception();
    }
    batch.last = true;
    Hand(std::move(batch));
}

bool ListReadAhead::Hand(Batch batch)
{
    {
        std::unique_lock lock(m_mutex);
        // At most kBatchesAhead batches wait, so at most 8 × 64 = 512 plots sit in the queue,
        // besides the one being filled and the one the loader holds.
        m_changed.wait(lock, [this] { return m_stop || m_queue.size() < size_t(kBatchesAhead); });
        if (m_stop)
            return false;
        m_queue.push_back(std::move(batch));
    }
    m_changed.notify_all();
    return true;
}

ListReadAhead::Batch ListReadAhead::Take()
{
    Batch batch;
    {
        std::unique_lock lock(m_mutex);
        // There is no m_stop test here: Take is reached only while m_over is false, and Run hands
        // over a last batch unless the destructor stopped it.
        m_changed.wait(lock, [this] { return !m_queue.empty(); });
        batch = std::move(m_queue.front());
        m_queue.pop_front();
    }
    m_changed.notify_all();
    return batch;
}

void ListReadAhead::Accept(Batch batch)
{
    m_current = std::move(batch.plots);
    m_position = 0;
    m_over = batch.last;
    m_error = batch.error;
}

std::optional<ReadPlot> ListReadAhead::Next()
{
    // Loops because a taken batch may be empty: the last one carries no plots when the file ended
    // right after a full batch.
    for (;;) {
        if (m_position < m_current.size())
            return std::move(m_current[m_position++]);
        if (m_over) {
            if (m_error)
                std::rethrow_exception(m_error);
            return std::nullopt;
        }
        Accept(Take());
    }
}

int ListReadAhead::SkipRest()
{
    int count = int(m_current.size() - m_position);
    m_current.clear();
    m_position = 0;
    if (!m_over) {
        {
            std::lock_guard lock(m_mutex);
            m_skip = true;
        }
        m_changed.notify_all();
        // Batches queued before the thread saw m_skip still hold read plots, and the last one also
        // carries the count SkipParcels made. For example, 10 plots left here, two queued batches
        // of 64, and a last batch of 5 plots with skipped 300 give 10 + 128 + 305 = 443.
        while (!m_over) {
            Batch batch = Take();
            count += int(batch.plots.size()) + batch.skipped;
            batch.plots.clear();
            Accept(std::move(batch));
        }
    }
    if (m_error)
        std::rethrow_exception(m_error);
    return count;
}

}  // namespace velm::xml::exchange
