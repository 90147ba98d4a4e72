// Kind 5: factor values of the type-3 plots, and the plot's correction and values.
#include "LoaderSupport.h"
#include "Loaders.h"

namespace velm::excel {

namespace {
// These four figures go to Parcels; every other field except the number is a Type3 factor.
bool isFigure(const QString& n) {
    return n == QLatin1String("Servitut") || n == QLatin1String("ServitutPercent") || n == QLatin1String("Cost") ||
           n == QLatin1String("SCCost");
}
}  // namespace

void LoadType3Factors(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    const TableColumns columns(db, QStringLiteral("Type3"));
    // Before any row is read, each factor field must be a known factor name and a Type3 column. A
    // field whose FactorIdOf is positive, say 3, also needs the column FI3. Otherwise the load is
    // aborted.
    for (const RELATION& r : ctx.relations()) {
        const QString& n = r.FieldName;
        if (n == QLatin1String("CadastralNo") || isFigure(n)) continue;
        const int fi = FactorIdOf(n, QStringLiteral("VID"));
        if (!IsFactorField(n) || !columns.find(n) || (fi > 0 && !columns.find(QStringLiteral("FI%1").arg(fi))))
            throw LoadAborted(QStringLiteral("Программная ошибка при работе с названием поля фактора: ") + n);
    }
    const RELATION* numberPair = ctx.pair(QStringLiteral("CadastralNo"));
    if (!numberPair) throw LoadAborted(QStringLiteral("не указан столбец кадастрового номера"));
    // The factor value list is read once, then used by ReadFactorPair on every row.
    const FactorValueList values(db);
    TypePlotFinder plots(db, QStringLiteral("Type3"));
    RowWriter type3(db, QStringLiteral("Type3"));
    RowWriter parcels(db, QStringLiteral("Parcels"));
    PlotsGivenAgain givenAgain;

    ctx.forEachRow([&](int row) {
        const auto plot = plots.find(ctx, row, *numberPair, MissingPlot::NotInDatabase);
        if (!plot) return false;
        RowValues v;
        // f gathers the four Parcels figures, and v gathers the Type3 factor values.
        PlotFigures f;
        for (const RELATION& r : ctx.relations()) {
            const QString& n = r.FieldName;
            if (n == QLatin1String("CadastralNo")) continue;
            if (n == QLatin1String("Servitut"))
                f.servitut = ReadFigure(ctx, row, r, ColumnRange(QStringLiteral("Parcels"), n));
            else if (n == QLatin1String("ServitutPercent"))
                f.servitutPercent = ReadFigure(ctx, row, r, ColumnRange(QStringLiteral("Parcels"), n));
            else if (n == QLatin1String("Cost"))
                f.cost = ReadFigure(ctx, row, r, ColumnRange(QStringLiteral("Parcels"), n));
            else if (n == QLatin1String("SCCost"))
                f.scCost = ReadFigure(ctx, row, r, ColumnRange(QStringLiteral("Parcels"), n));
            else
                ReadFactorPair(ctx, values, row, r, v);
        }
        const qint64 parcelId = (*plot)[0].toLongLong();
        try {
            // The factors go to the Type3 row and the figures to the Parcels row of the same
            // parcel, inside one try, so a database error in either refuses the row.
            type3.update(v, QStringLiteral("ParcelID"), parcelId);
            WritePlotFigures(parcels, f, parcelId);
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("неопознанная ошибка при изменении записи в базе данных"));
            return false;
        }
        // A plot given in an earlier row is reported by the line that stored returns, and
        // updatedPlots follows givenAgain's plot count.
        if (const QString again = givenAgain.stored(row, parcelId, plots.lastNumber()); !again.isEmpty()) ctx.line(again);
        ctx.tally.updatedPlots = givenAgain.plots();
        return true;
    });
}

}  // namespace velm::excel
