#include "xml/exchange/ResultsExport.h"

#include "platform/db/Connection.h"
#include "xml/exchange/ResultRows.h"

namespace velm::xml::exchange {

ExportOutcome ExportValuationResults(const QString& dbPath, const LandValuationSettings& settings,
                                     const registers::RegisterSettings& results, ExportObserver& observer)
{
    ExportOutcome outcome;
    // The export's own connection, used by one thread at a time (this one, then the one that
    // reads the plots): no mutex around each of the million steps and column reads.
    db::Connection connection(dbPath, db::Connection::Mode::ReadOnly, db::Connection::Threads::OneThread);
    outcome.rows = connection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt();
    ResultRows plots(connection, results);
    observer.Progress(0, outcome.rows);

    LandValuationWriter writer(settings);
    const bool onRow = plots.Step();
    writer.Begin(onRow ? plots.Number() : QString());
    int done = 0;
    {
        QueryRowsAhead rows(plots, onRow);
        while (std::unique_ptr<QueryRowsAhead::Run> run = rows.Next()) {
            for (const QueryRowsAhead::Row& row : run->rows) {
                if (observer.Cancelled()) {
                    outcome.cancelled = true;
                    break;
                }
                if (!row.fits) {
                    // The document holds a figure in range only: the plot is named, never written
                    // as 0 or as a number it cannot hold.
                    outcome.lines << QStringLiteral("Участок %1: кадастровая стоимость или удельный показатель не "
                                                    "вычисляется в допустимых пределах (от 0 до 10^16), участок не выгружен")
                                         .arg(QString::fromUtf8(run->received(row)));
                    ++outcome.leftOut;
                    observer.Progress(++done, outcome.rows);
                    continue;
                }
                if (!row.area || *row.area == 0.0)
                    outcome.lines << QStringLiteral("Участок %1: площадь не указана или равна 0, удельный показатель записан как 0")
                                         .arg(QString::fromUtf8(run->received(row)));
                if (!row.cost || *row.cost == 0.0)
                    ++outcome.zeroValued;
                writer.AddText(ResultRowText{run->number(row), run->received(row), row.cost, row.specificCost});
                observer.Progress(++done, outcome.rows);
            }
            if (outcome.cancelled)
                break;
            rows.GiveBack(std::move(run));
        }
    }
    // A cancel ends the export like its last plot would: the plots written so far make the last
    // file, complete and valid.
    writer.Finish();
    outcome.files = writer.Files();
    return outcome;
}

}  // namespace velm::xml::exchange
