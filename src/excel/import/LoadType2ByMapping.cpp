// Kind 6: any paired field of the type-2 plot rows, the plot found by its cadastral number.
#include "LoaderSupport.h"
#include "Loaders.h"

namespace velm::excel {

void LoadType2ByMapping(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    const TableColumns columns(db, QStringLiteral("Type2"));
    const auto isNumber = [](const QString& n) { return n == QLatin1String("CadastralNo"); };
    // isNumber exempts the cadastral number, because it only locates the plot and is not written
    // to Type2.
    RequireKnownFields(ctx, columns, isNumber);
    const RELATION* numberPair = ctx.pair(QStringLiteral("CadastralNo"));
    if (!numberPair) throw LoadAborted(QStringLiteral("не указан столбец кадастрового номера"));
    TypePlotFinder plots(db, QStringLiteral("Type2"));
    RowWriter type2(db, QStringLiteral("Type2"));
    PlotsGivenAgain givenAgain;

    ctx.forEachRow([&](int row) {
        // A row whose plot is not found is refused.
        const auto plot = plots.find(ctx, row, *numberPair, MissingPlot::NotInDatabase);
        if (!plot) return false;
        RowValues v;
        for (const RELATION& r : ctx.relations()) {
            if (isNumber(r.FieldName)) continue;
            const QString text = ctx.cell(row, r);
            if (text.isEmpty()) continue;  // an empty cell leaves its field as it was
            // Each non-empty cell is converted by its column's type and collected into v.
            StoreTypedCell(ctx, row, r, *columns.find(r.FieldName), v);
        }
        const qint64 parcelId = (*plot)[0].toLongLong();
        try {
            // Only the collected fields are updated in this parcel's Type2 row; a database error
            // refuses the row.
            type2.update(v, QStringLiteral("ParcelID"), parcelId);
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("неопознанная ошибка при изменении записи в базе данных"));
            return false;
        }
        // A plot given again is reported, and updatedPlots follows givenAgain's plot count.
        if (const QString again = givenAgain.stored(row, parcelId, plots.lastNumber()); !again.isEmpty()) ctx.line(again);
        ctx.tally.updatedPlots = givenAgain.plots();
        return true;
    });
}

}  // namespace velm::excel
