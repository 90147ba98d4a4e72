#include "xml/exchange/ListLoader.h"

#include "xml/exchange/ListReader.h"
#include "xml/exchange/ParcelTableWriter.h"
#include "xml/exchange/XmlFileKind.h"

#include "core/CadastralNumber.h"
#include "platform/db/DbError.h"

namespace velm::xml::exchange {

namespace {

class LoadAborted : public std::runtime_error {
public:
    explicit LoadAborted(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// One plot: its number, its columns, its row.
class PlotLoad {
public:
    PlotLoad(ParcelTableWriter& table, const ListLoadContext& context, ListLoadObserver& observer)
        : m_table(table), m_context(context), m_observer(observer)
    {
    }

    // True when the plot was stored.
    bool Load(IXMLNode& parcel)
    {
        const QVariant attribute = parcel.Attributes(QStringLiteral("CadastralNumber"));
        const QString raw = attribute.isNull() ? QString() : attribute.toString();
        const QString number = NormalCadastralNo(raw);
        if (number.isEmpty()) {
            m_observer.ProtocolLine(QStringLiteral("!!! Участок ") + raw + QStringLiteral(" пропущен: неверный кадастровый номер"));
            return false;
        }
        QString label = raw;
        QStringList lines;
        ParcelOutcome outcome = ParcelOutcome::Fail;
        try {
            const auto id = m_table.Find(number);
            if (id)
                label = number;
            ParcelValues values;
            outcome = ReadParcelFields(parcel, label, m_context, values, lines);
            if (outcome == ParcelOutcome::Store) {
                if (id)
                    m_table.Update(*id, values);
                else
                    m_table.Insert(number, raw, values);
            }
        } catch (const db::DbError& e) {
            lines << QStringLiteral("Участок ") + label + QStringLiteral(" -> ") + QString::fromStdString(e.what());
            outcome = ParcelOutcome::Fail;
        } catch (const std::exception& e) {
            lines << QStringLiteral("Участок ") + label + QStringLiteral(" -> ") + QString::fromUtf8(e.what());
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
    const ListLoadContext& m_context;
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
        ListForRatingReader reader(fileName);
        const auto frame = reader.ReadFrame();
        if (frame->Get_ListInfo()->Get_Region() != context.projectRegion)
            throw LoadAborted(RegionMismatchMessage());

        PlotLoad plot(table, context, observer);
        while (!(result.cancelled = observer.Cancelled())) {
            const auto parcel = reader.NextParcel();
            if (!parcel)
                break;
            ++result.parcels;
            if (plot.Load(*parcel))
                ++result.loaded;
            observer.Progress(result.loaded, reader.BytesRead(), reader.FileSize());
        }
        if (result.cancelled)
            result.parcels += reader.SkipParcels();
        reader.Finish();
        transaction.commit();
        observer.Progress(result.loaded, reader.FileSize(), reader.FileSize());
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
