#include "xml/exchange/ResultsExport.h"

#include "platform/db/Connection.h"

namespace velm::xml::exchange {

ExportOutcome ExportValuationResults(const QString& dbPath, const LandValuationSettings& settings,
                                     const registers::RegisterSettings& results, ExportObserver& observer)
{
    ExportOutcome outcome;
    db::Connection connection(dbPath, db::Connection::Mode::ReadOnly);
    outcome.rows = connection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt();
    db::Statement query = connection.prepare(ResultsQueryText(connection, results));
    observer.Progress(0, outcome.rows);

    LandValuationWriter writer(settings);
    bool more = query.step();
    writer.Begin(more ? query.text(0) : QString());
    int done = 0;
    while (more) {
        if (observer.Cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const QVariant area = query.value(2);
        if (area.isNull() || area.toDouble() == 0.0)
            outcome.lines << QStringLiteral("Участок %1: площадь не указана или равна 0, удельный показатель записан как 0")
                                 .arg(query.text(1));
        if (query.isNull(3) || query.real(3) == 0.0)
            ++outcome.zeroValued;
        writer.Add({query.text(0), query.text(1), query.value(3), query.value(4)});
        observer.Progress(++done, outcome.rows);
        more = query.step();
    }
    // A cancel ends the export like its last plot would: the plots written so far make the last
    // file, complete and valid.
    writer.Finish();
    outcome.files = writer.Files();
    return outcome;
}

}  // namespace velm::xml::exchange
