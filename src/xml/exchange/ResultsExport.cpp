#include "xml/exchange/ResultsExport.h"

#include "platform/db/Connection.h"

#include <sqlite3.h>

namespace velm::xml::exchange {

ExportOutcome ExportValuationResults(const QString& dbPath, const LandValuationSettings& settings,
                                     const registers::RegisterSettings& results, ExportObserver& observer)
{
    ExportOutcome outcome;
    // The export's own connection, used by this thread alone: no mutex around each of the million
    // steps and column reads.
    db::Connection connection(dbPath, db::Connection::Mode::ReadOnly, db::Connection::Threads::OneThread);
    outcome.rows = connection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt();
    db::Statement query = connection.prepare(ResultsQueryText(connection, results));
    observer.Progress(0, outcome.rows);

    LandValuationWriter writer(settings);
    bool more = query.step();
    writer.Begin(more ? query.text(0) : QString());
    // The columns are read as SQLite holds them: a plot costs no text or variant of its own.
    sqlite3_stmt* const row = query.handle();
    const auto text = [row](int column) {
        const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(row, column));
        return p ? std::string_view(p, size_t(sqlite3_column_bytes(row, column))) : std::string_view();
    };
    const auto number = [row](int column) {
        return sqlite3_column_type(row, column) == SQLITE_NULL ? std::nullopt
                                                                : std::optional<double>(sqlite3_column_double(row, column));
    };
    int done = 0;
    while (more) {
        if (observer.Cancelled()) {
            outcome.cancelled = true;
            break;
        }
        const std::optional<double> area = number(2);
        if (!area || *area == 0.0)
            outcome.lines << QStringLiteral("Участок %1: площадь не указана или равна 0, удельный показатель записан как 0")
                                 .arg(query.text(1));
        const std::optional<double> cost = number(3);
        if (!cost || *cost == 0.0)
            ++outcome.zeroValued;
        writer.AddText(ResultRowText{text(0), text(1), cost, number(4)});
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
