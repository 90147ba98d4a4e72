/*
 * Reads a list as a three-stage pipeline over reusable batches of 256 plots. The parser thread
 * captures elements, the column thread fills each ReadPlot, and the consumer hands plots out
 * through Next and returns emptied batches to the free queue. One mutex and condition variable
 * guard the queues, the batch count and the abandon flag. Unless abandoned, the parser ends with a
 * batch marked last that carries any exception, so the consumer sees it after all earlier plots.
 */
#include "xml/exchange/PlotStream.h"
#include "platform/db/DbErrorText.h"

#include "xml/exchange/ListLoader.h"
#include "xml/exchange/ListReader.h"

#include "core/CadastralNumber.h"
#include "xml/bindings/XMLSafeParse.h"

namespace velm::xml::exchange {

namespace {

// A batch is a few milliseconds of reading; twelve of them bound the plots held at a time.
constexpr int kBatchPlots = 256;
// At most 12 batches exist, so at most 3072 plots are held between parsing and storing.
constexpr int kMaxBatches = 12;

// The outcome starts as Fail, so a plot without a readable number is left out with no lines. An
// exception while reading its columns becomes one line with the error's text.
void ReadPlotInto(const ListElement& parcel, const ListLoadContext& context, ReadPlot& plot)
{
    plot.raw = parcel.Attribute("CadastralNumber");
    plot.number = NormalCadastralNo(plot.raw);
    plot.lines.clear();
    plot.outcome = ParcelOutcome::Fail;
    if (plot.number.isEmpty())
        return;
    plot.rawUtf8 = plot.raw.toUtf8();
    plot.numberUtf8 = plot.number.toUtf8();
    try {
        plot.outcome = ReadParcelFields(parcel, context, plot.row, plot.lines);
    } catch (const std::exception& e) {
        plot.lines << QStringLiteral(" -> ") + db::UserErrorText(e);
        plot.outcome = ParcelOutcome::Fail;
    }
}

}  // namespace

ListPlotStream::ListPlotStream(const QString& fileName, const ListLoadContext& context)
    : m_fileName(fileName), m_context(context)
{
    EnsureLibxmlReady();
    m_parser = std::thread([this] { Parse(); });
    m_columnReader = std::thread([this] { ReadColumns(); });
}

ListPlotStream::~ListPlotStream()
{
    {
        std::lock_guard lock(m_mutex);
        // Setting the flag under the lock wakes every waiting Take and EmptyBatch, which then
        // return null, so both threads end and the joins return.
        m_abandoned = true;
    }
    m_changed.notify_all();
    m_parser.join();
    m_columnReader.join();
}

void ListPlotStream::Put(BatchQueue& queue, std::unique_ptr<Batch> batch)
{
    {
        std::lock_guard lock(m_mutex);
        queue.push_back(std::move(batch));
    }
    m_changed.notify_all();
}

std::unique_ptr<ListPlotStream::Batch> ListPlotStream::Take(BatchQueue& queue)
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_abandoned || !queue.empty(); });
    if (m_abandoned)
        return nullptr;
    std::unique_ptr<Batch> batch = std::move(queue.front());
    queue.pop_front();
    return batch;
}

std::unique_ptr<ListPlotStream::Batch> ListPlotStream::EmptyBatch()
{
    std::unique_lock lock(m_mutex);
    // Waits for a freed batch, or lets the pool grow while fewer than 12 batches exist.
    m_changed.wait(lock, [&] { return m_abandoned || !m_free.empty() || m_batches < kMaxBatches; });
    if (m_abandoned)
        return nullptr;
    std::unique_ptr<Batch> batch;
    if (!m_free.empty()) {
        batch = std::move(m_free.front());
        m_free.pop_front();
    } else {
        batch = std::make_unique<Batch>();
        batch->elements.resize(kBatchPlots);
        batch->plots.resize(kBatchPlots);
        ++m_batches;
    }
    batch->used = 0;
    return batch;
}

bool ListPlotStream::ParsePlots(ListForRatingReader& reader, std::unique_ptr<Batch>& batch)
{
    while (!m_cancelled.load(std::memory_order_relaxed)) {
        const xmlNodePtr node = reader.NextParcelElement();
        if (!node)
            return true;
        // A full batch is sent on only when another plot arrives, so the batch still open at the
        // end is the one that Parse marks last.
        if (batch->used == int(batch->plots.size())) {
            Put(m_parsed, std::move(batch));
            batch = EmptyBatch();
            if (!batch)
                return false;
            batch->fileSize = reader.FileSize();
        }
        const size_t i = size_t(batch->used++);
        batch->elements[i].Capture(node);
        batch->plots[i].bytesRead = reader.BytesRead();
    }
    // This is reached only after a cancel: the remaining plots are counted, and the count rides on
    // the last batch.
    batch->counted = reader.SkipParcels();
    return true;
}

void ListPlotStream::Parse()
{
    std::unique_ptr<Batch> batch = EmptyBatch();
    if (!batch)
        return;
    try {
        ListForRatingReader reader(m_fileName);
        batch->fileSize = reader.FileSize();
        if (reader.ReadFrame()->Get_ListInfo()->Get_Region() != m_context.projectRegion)
            throw ListRegionMismatch();
        if (!ParsePlots(reader, batch))
            return;
        reader.Finish();
    } catch (...) {
        // The batch is null when the exception left ParsePlots between sending a full batch and
        // getting the next one.
        if (!batch)
            batch = std::make_unique<Batch>();
        batch->error = std::current_exception();
    }
    batch->last = true;
    Put(m_parsed, std::move(batch));
}

void ListPlotStream::ReadColumns()
{
    for (;;) {
        std::unique_ptr<Batch> batch = Take(m_parsed);
        if (!batch)
            return;
        // After a cancel the plots are only counted.
        if (!m_cancelled.load(std::memory_order_relaxed))
            for (int i = 0; i < batch->used; ++i)
                ReadPlotInto(ListElement(batch->elements[size_t(i)]), m_context, batch->plots[size_t(i)]);
        // The flag is read before Put, because the batch belongs to the consumer once it is
        // queued.
        const bool last = batch->last;
        Put(m_read, std::move(batch));
        if (last)
            return;
    }
}

bool ListPlotStream::TakeBatch()
{
    // The last batch stays current, so later calls keep returning false; exchange makes the error
    // rethrow only once.
    if (m_current && m_current->last) {
        if (const std::exception_ptr error = std::exchange(m_current->error, nullptr))
            std::rethrow_exception(error);
        return false;
    }
    if (m_current)
        Put(m_free, std::move(m_current));
    m_current = Take(m_read);
    m_position = 0;
    m_fileSize = m_current->fileSize;
    return true;
}

const ReadPlot* ListPlotStream::Next()
{
    // This loops because a batch may be empty, such as the last batch of a file with no plots.
    while (!m_current || m_position >= m_current->used)
        if (!TakeBatch())
            return nullptr;
    return &m_current->plots[size_t(m_position++)];
}

int ListPlotStream::Cancel()
{
    m_cancelled = true;
    // Counts plots that were read but not handed out, such as 156 when 100 of 256 went out, plus
    // the last batch's counted plots. TakeBatch rethrows the parser's error.
    int count = 0;
    do {
        if (m_current) {
            count += m_current->used - m_position;
            m_position = m_current->used;
            if (m_current->last)
                count += std::exchange(m_current->counted, 0);
        }
    } while (TakeBatch());
    return count;
}

}  // namespace velm::xml::exchange
