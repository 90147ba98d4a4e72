#include "xml/exchange/PlotStream.h"

#include "xml/exchange/ListLoader.h"
#include "xml/exchange/ListReader.h"

#include "core/CadastralNumber.h"
#include "xml/bindings/XMLSafeParse.h"

namespace velm::xml::exchange {

namespace {

// A batch is a few milliseconds of reading; eight of them bound the plots held at a time.
constexpr int kBatchPlots = 256;
constexpr int kMaxBatches = 8;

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
        plot.lines << QStringLiteral(" -> ") + QString::fromUtf8(e.what());
        plot.outcome = ParcelOutcome::Fail;
    }
}

}  // namespace

ListPlotStream::ListPlotStream(const QString& fileName, const ListLoadContext& context)
    : m_fileName(fileName), m_context(context)
{
    EnsureLibxmlReady();
    m_thread = std::thread([this] { Read(); });
}

ListPlotStream::~ListPlotStream()
{
    {
        std::lock_guard lock(m_mutex);
        m_abandoned = true;
    }
    m_changed.notify_all();
    m_thread.join();
}

std::unique_ptr<ListPlotStream::Batch> ListPlotStream::EmptyBatch()
{
    std::unique_lock lock(m_mutex);
    m_changed.wait(lock, [&] { return m_abandoned || !m_free.empty() || m_batches < kMaxBatches; });
    if (m_abandoned)
        return nullptr;
    std::unique_ptr<Batch> batch;
    if (!m_free.empty()) {
        batch = std::move(m_free.back());
        m_free.pop_back();
    } else {
        batch = std::make_unique<Batch>();
        batch->plots.resize(kBatchPlots);
        ++m_batches;
    }
    batch->used = 0;
    return batch;
}

void ListPlotStream::Publish(std::unique_ptr<Batch> batch)
{
    {
        std::lock_guard lock(m_mutex);
        m_full.push_back(std::move(batch));
    }
    m_changed.notify_all();
}

bool ListPlotStream::ReadPlots(ListForRatingReader& reader, std::unique_ptr<Batch>& batch)
{
    while (!m_cancelled.load(std::memory_order_relaxed)) {
        const xmlNodePtr node = reader.NextParcelElement();
        if (!node)
            return true;
        if (batch->used == int(batch->plots.size())) {
            Publish(std::move(batch));
            batch = EmptyBatch();
            if (!batch)
                return false;
            batch->fileSize = reader.FileSize();
        }
        ReadPlot& plot = batch->plots[size_t(batch->used++)];
        ReadPlotInto(ListElement(node), m_context, plot);
        plot.bytesRead = reader.BytesRead();
    }
    batch->counted = reader.SkipParcels();
    return true;
}

void ListPlotStream::Read()
{
    std::unique_ptr<Batch> batch = EmptyBatch();
    if (!batch)
        return;
    try {
        ListForRatingReader reader(m_fileName);
        batch->fileSize = reader.FileSize();
        if (reader.ReadFrame()->Get_ListInfo()->Get_Region() != m_context.projectRegion)
            throw std::runtime_error(RegionMismatchMessage().toStdString());
        if (!ReadPlots(reader, batch))
            return;
        reader.Finish();
    } catch (...) {
        if (!batch)
            batch = std::make_unique<Batch>();
        batch->error = std::current_exception();
    }
    batch->last = true;
    Publish(std::move(batch));
}

bool ListPlotStream::TakeBatch()
{
    if (m_current && m_current->last) {
        if (const std::exception_ptr error = std::exchange(m_current->error, nullptr))
            std::rethrow_exception(error);
        return false;
    }
    std::unique_lock lock(m_mutex);
    if (m_current)
        m_free.push_back(std::move(m_current));
    m_changed.notify_all();
    m_changed.wait(lock, [&] { return !m_full.empty(); });
    m_current = std::move(m_full.front());
    m_full.pop_front();
    m_position = 0;
    m_fileSize = m_current->fileSize;
    return true;
}

const ReadPlot* ListPlotStream::Next()
{
    while (!m_current || m_position >= m_current->used)
        if (!TakeBatch())
            return nullptr;
    return &m_current->plots[size_t(m_position++)];
}

int ListPlotStream::Cancel()
{
    m_cancelled = true;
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
