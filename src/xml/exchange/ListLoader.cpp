#include "xml/exchange/ListLoader.h"

#include "xml/exchange/ListReadAhead.h"
#include "xml/exchange/ParcelTableWriter.h"
#include "xml/exchange/XmlFileKind.h"


namespace velm::xml::exchange {

namespace {

// Stores one plot read ahead: looks it up by its number, then updates or appends its row.
class PlotStore {
public:
    PlotStore(ParcelTableWriter& table, ListLoadObserver& observer) : m_table(table), m_observer(observer) {}

    // True when the plot was stored.
    bool Store(const ReadPlot& plot)
    {
        if (plot.number.isEmpty()) {
            Emit(plot.linesAsReceived);
            return false;
        }
        QString label = plot.asReceived;
        QStringList lines;
        ParcelOutcome outcome = ParcelOutcome::Fail;
        try {
            const auto id = m_table.Find(plot.number);
            if (id)
                label = plot.number;
            lines = plot.Lines(id.has_value());
            outcome = plot.outcome;
            if (outcome == ParcelOutcome::Store) {
                if (id)
                    m_table.Update(*id, plot.values);
                else
                    m_table.Insert(plot.number, plot.asReceived, plot.values);
            }
        } catch (const std::exception& e) {
            lines << QStringLiteral("Участок ") + label + QStringLiteral(" -> ") + QString::fromUtf8(e.what());
            outcome = ParcelOutcome::Fail;
        }
        if (outcome == ParcelOutcome::Fail)
            lines << QStringLiteral("!!! Участок ") + label + QStringLiteral(" пропущен: ошибка при добавлении участка");
        Emit(lines);
        return outcome == ParcelOutcome::Store;
    }

private:
    void Emit(const QStringList& lines)
    {
        for (const QString& line : lines)
            m_observer.ProtocolLine(line);
    }

    ParcelTableWriter& m_table;
    ListLoadObserver& m_observer;
};

}  // namespace

QString OldListKindLine()
{
    return QStringLiteral("!!! Документ не соответствует XML схеме \"ListForRating_v03\"");
}

QString RegionMismatchMessage()
{
    return QStringLiteral("Регион в базе данных отличается от региона в загружаемом файле!!!");
}

ListLoadResult LoadListFile(const QString& dbPath, const QString& fileName, int kind, const ListLoadContext& context,
                            ListLoadObserver& observer)
{
    ListLoadResult result;
    if (kind != XmlKindList) {
        observer.ProtocolLine(OldListKindLine());
        return result;
    }
    try {
        db::Connection connection(dbPath);
        // One file is one transaction. Pages that do not fit the cache go to the write-ahead
        // log before the commit, which costs less than growing a cache for the whole file
        // (page by page allocation) and keeps the memory of a large list small.
        connection.exec(QStringLiteral("PRAGMA cache_size = -8192"));
        db::Transaction transaction(connection);
        ParcelTableWriter table(connection);
        // The file is read and its plots converted on a thread of its own while this one stores.
        ListReadAhead reading(fileName, context);
        PlotStore store(table, observer);
        while (!(result.cancelled = observer.Cancelled())) {
            const auto plot = reading.Next();
            if (!plot)
                break;
            ++result.parcels;
            if (store.Store(*plot))
                ++result.loaded;
            observer.Progress(result.loaded, plot->bytesRead, reading.FileSize());
        }
        if (result.cancelled)
            result.parcels += reading.SkipRest();
        transaction.commit();
        observer.Progress(result.loaded, reading.FileSize(), reading.FileSize());
        observer.ProtocolLine(QStringLiteral("Загружено %1 участков из %2").arg(result.loaded).arg(result.parcels));
    } catch (const std::exception& e) {
        result.failed = true;
        result.loaded = 0;
        observer.ProtocolLine(QStringLiteral("Загрузка прервана: ") + QString::fromUtf8(e.what())
                              + QStringLiteral(" Участки этого файла не сохранены."));
    }
    return result;
}

}  // namespace velm::xml::exchange
