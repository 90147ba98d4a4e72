#include "xml/exchange/ListLoader.h"
#include "platform/db/DbErrorText.h"

#include "xml/exchange/PlotStream.h"
#include "xml/exchange/ParcelTableWriter.h"
#include "xml/exchange/XmlFileKind.h"

#include "platform/db/DbError.h"
#include "platform/CountWords.h"

namespace velm::xml::exchange {

namespace {

// Stores the plots the stream read: looks each up by its normal number, names it in its lines
// (by that number when the project has it, else as the file gives it) and writes its row.
class PlotStore {
public:
    PlotStore(ParcelTableWriter& table, ListLoadObserver& observer) : m_table(table), m_observer(observer) {}

    // True when the plot was stored.
    bool Store(const ReadPlot& plot)
    {
        if (plot.number.isEmpty()) {
            m_observer.ProtocolLine(QStringLiteral("!!! Участок ") + plot.raw
                                    + QStringLiteral(" пропущен: неверный кадастровый номер"));
            return false;
        }
        QString label = plot.raw;
        QStringList lines;
        ParcelOutcome outcome = ParcelOutcome::Fail;
        try {
            const auto id = m_table.Find(plot.numberUtf8);
            if (id)
                label = plot.number;
            for (const QString& line : plot.lines)
                lines << QStringLiteral("Участок ") + label + line;
            outcome = plot.outcome;
            if (outcome == ParcelOutcome::Store) {
                if (id)
                    m_table.Update(*id, plot.row);
                else
                    m_table.Insert(plot.numberUtf8, plot.rawUtf8, plot.row);
            }
        } catch (const db::DbError& e) {
            lines << QStringLiteral("Участок ") + label + QStringLiteral(" -> ") + db::UserErrorText(e);
            outcome = ParcelOutcome::Fail;
        } catch (const std::exception& e) {
            lines << QStringLiteral("Участок ") + label + QStringLiteral(" -> ") + db::UserErrorText(e);
            outcome = ParcelOutcome::Fail;
        }
        if (outcome == ParcelOutcome::Fail)
            lines << QStringLiteral("!!! Участок ") + label + QStringLiteral(" пропущен: ошибка при добавлении участка");
        for (const QString& line : lines)
            m_observer.ProtocolLine(line);
        return outcome == ParcelOutcome::Store;
    }

private:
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
        // Opened, used and closed on this thread only (the stream's threads never touch it).
        db::Connection connection(dbPath, db::Connection::Mode::ReadWrite, db::Connection::Threads::OneThread);
        // One file is one transaction. Pages that do not fit the cache go to the write-ahead
        // log before the commit, which costs less than growing a cache for the whole file
        // (page by page allocation) and keeps the memory of a large list small.
        connection.exec(QStringLiteral("PRAGMA cache_size = -8192"));
        db::Transaction transaction(connection);
        ParcelTableWriter table(connection);
        // The file is parsed and its plots read on threads of their own while the plots read so far are stored.
        ListPlotStream stream(fileName, context);
        PlotStore store(table, observer);
        while (!(result.cancelled = observer.Cancelled())) {
            const ReadPlot* plot = stream.Next();
            if (!plot)
                break;
            ++result.parcels;
            if (store.Store(*plot))
                ++result.loaded;
            observer.Progress(result.loaded, plot->bytesRead, stream.FileSize());
        }
        if (result.cancelled)
            result.parcels += stream.Cancel();
        transaction.commit();
        observer.Progress(result.loaded, stream.FileSize(), stream.FileSize());
        observer.ProtocolLine(NumberForm(result.loaded, "Загружен", "Загружено", "Загружено") + QLatin1Char(' ')
                              + PlotCountWords(result.loaded) + QStringLiteral(" из %1").arg(result.parcels));
    } catch (const ListRegionMismatch& e) {
        // Refused before any plot was read: the line is the message alone.
        result.failed = true;
        result.loaded = 0;
        observer.ProtocolLine(QStringLiteral("Загрузка прервана: ") + db::UserErrorText(e));
    } catch (const std::exception& e) {
        result.failed = true;
        result.loaded = 0;
        observer.ProtocolLine(QStringLiteral("Загрузка прервана: ") + db::UserErrorText(e) +
                              QStringLiteral(" Участки этого файла не сохранены."));
    }
    return result;
}

}  // namespace velm::xml::exchange
