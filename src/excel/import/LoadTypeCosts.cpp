// Kinds 12, 14, 15, 16, 17: cost figures of the plots of calculation types 2, 4, 5, 6 and 7.
// The plot is found by its cadastral number among the rows of its type's table; paired columns
// of that table are written into its row, the correction and cost figures into Parcels (a figure
// of 0 is not written). Type 7 derives the cost from the cost in force and an indexation, held to
// the range of the cost as a cost read is.
#include "LoaderSupport.h"
#include "Loaders.h"

namespace velm::excel {

namespace {
struct Figures : PlotFigures {
    double index = 0, indexPercent = 0;
    const RELATION* indexPair = nullptr;  // the cells the indexation was read from
    const RELATION* percentPair = nullptr;
};

// Reads a figure pair into `f`; false for any other field.
bool readFigure(LoadContext& ctx, int row, const RELATION& r, bool indexation, Figures& f) {
    const QString& n = r.FieldName;
    double* target = nullptr;
    const ValueRange* range = nullptr;  // of the column the figure goes to
    if (n == QLatin1String("Servitut") || n == QLatin1String("ServitutPercent")) {
        target = n == QLatin1String("Servitut") ? &f.servitut : &f.servitutPercent;
        range = ColumnRange(QStringLiteral("Parcels"), n);
    } else if (n == QLatin1String("Cost2") || n == QLatin1String("Cost")) {
        target = &f.cost;
        range = ColumnRange(QStringLiteral("Parcels"), QStringLiteral("Cost"));
    } else if (n == QLatin1String("SCCost2") || n == QLatin1String("SCCost")) {
        target = &f.scCost;
        range = ColumnRange(QStringLiteral("Parcels"), QStringLiteral("SCCost"));
    } else if (indexation && n == QLatin1String("Index")) {
        target = &f.index;
        f.indexPair = &r;
        range = ColumnRange(QStringLiteral("Type7"), n);
    } else if (indexation && n == QLatin1String("IndexPercent")) {
        target = &f.indexPercent;
        f.percentPair = &r;
        range = ColumnRange(QStringLiteral("Type7"), n);
    }
    if (!target) return false;
    *target = ReadFigure(ctx, row, r, range);
    return true;
}

// The cost from the cost in force: by the indexation in roubles, then (replacing it) in percent.
// The figures computed are held to the ranges of the columns they go to, as figures read are:
// an indexation that takes the value below zero refuses the row, its line naming the cell the
// indexation came from. Returns that cell when the value derived is 0 (−100 %, or an amount of
// minus the value in force): a value of 0 is never written, so the plot's value stays as it was.
const RELATION* applyIndexation(LoadContext& ctx, int row, Figures& f, double curCost, double area) {
    const RELATION* from = nullptr;
    const auto derive = [&](double cost, const RELATION* pair) {
        f.cost = cost;
        if (area > 0.001) f.scCost = cost / area;
        from = pair;
    };
    if (f.index != 0) derive(curCost + f.index, f.indexPair);
    if (f.indexPercent != 0) derive(curCost * f.indexPercent * 0.01 + curCost, f.percentPair);
    if (!from) return nullptr;
    CheckComputedFigure(ctx, row, *from, QStringLiteral("КС (руб.)"), *ColumnRange(QStringLiteral("Parcels"), QStringLiteral("Cost")),
                        f.cost);
    CheckComputedFigure(ctx, row, *from, QStringLiteral("УПКС (руб./м2)"),
                        *ColumnRange(QStringLiteral("Parcels"), QStringLiteral("SCCost")), f.scCost);
    return f.cost == 0 ? from : nullptr;
}
}  // namespace

void LoadTypeCosts(LoadContext& ctx) {
    const int type = ctx.job.kind - 10;  // 12 -> 2, 14 -> 4, ... 17 -> 7
    if (type != 2 && (type < 4 || type > 7)) throw LoadAborted(QStringLiteral("неизвестный вид загрузки"));
    const bool indexation = type == 7;
    db::Connection& db = ctx.db;
    const QString table = QStringLiteral("Type%1").arg(type);
    const TableColumns columns(db, table);
    RequireKnownFields(ctx, columns, [](const QString& n) {
        for (const char* s : {"CadastralNo", "Servitut", "ServitutPercent", "Cost", "SCCost", "Cost2", "SCCost2"})
            if (n == QLatin1String(s)) return true;
        return false;
    });
    const RELATION* numberPair = ctx.pair(QStringLiteral("CadastralNo"));
    if (!numberPair) throw LoadAborted(QStringLiteral("не указан столбец кадастрового номера"));
    TypePlotFinder plots(db, table, QStringLiteral("p.CurCost, p.Area"));
    RowWriter typeRows(db, table);
    RowWriter parcels(db, QStringLiteral("Parcels"));
    PlotsGivenAgain givenAgain;

    ctx.forEachRow([&](int row) {
        const auto plot = plots.find(ctx, row, *numberPair, MissingPlot::AbsentNumber);
        if (!plot) return false;
        Figures f;
        RowValues v;
        for (const RELATION& r : ctx.relations()) {
            if (r.FieldName == QLatin1String("CadastralNo")) continue;
            if (readFigure(ctx, row, r, indexation, f)) {
                if (r.FieldName == QLatin1String("Index")) v.set(r.FieldName, f.index);
                if (r.FieldName == QLatin1String("IndexPercent")) v.set(r.FieldName, f.indexPercent);
                continue;
            }
            const ColumnInfo& column = *columns.find(r.FieldName);
            if (column.kind == ColumnInfo::DateTime && !ctx.numberCell(row, r)
                && ReadTypedCell(column, ctx.cell(row, r)).status == TypedCell::Bad) {
                // A date the calendar does not have ends the row as any other failure of its store.
                ctx.rowSkip(row, QStringLiteral("неизвестная ошибка"));
                return false;
            }
            // A list of figures (a type-5 plot's neighbours) is held to its range item by item.
            if (const ValueRange* list = ListColumnRange(table, r.FieldName)) {
                if (const QString why = ListRefusal(*list, ctx.cell(row, r)); !why.isEmpty()) {
                    ctx.columnSkip(row, r, why);
                    return false;
                }
            }
            StoreTypedCell(ctx, row, r, column, v);
        }
        const qint64 parcelId = (*plot)[0].toLongLong();
        const RELATION* zeroFrom = indexation ? applyIndexation(ctx, row, f, (*plot)[1].toDouble(), (*plot)[2].toDouble()) : nullptr;
        try {
            typeRows.update(v, QStringLiteral("ParcelID"), parcelId);
            WritePlotFigures(parcels, f, parcelId);
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("неизвестная ошибка"));
            return false;
        }
        // The row is stored, its value is not: said and counted apart, never as a value stored.
        if (zeroFrom) {
            ctx.columnNote(row, *zeroFrom, QStringLiteral("вычисленное значение КС (руб.) 0 не записано, стоимость участка не изменена"));
            ++ctx.tally.rowsWithoutValue;
        }
        if (const QString again = givenAgain.stored(row, parcelId, plots.lastNumber()); !again.isEmpty()) ctx.line(again);
        ctx.tally.updatedPlots = givenAgain.plots();
        return true;
    });
}

}  // namespace velm::excel
