// Kind 11: links of type-1 plots to their land users. The land user of the given name under the
// plot's address code is found or created; its correction code is written when its column is
// paired.
#include "LoaderSupport.h"
#include "Loaders.h"

namespace velm::excel {

void LoadType1Links(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    // The cadastral number column is required. The correction column is optional, so
    // correctionPair may be null.
    const RELATION* numberPair = ctx.pair(QStringLiteral("CadastralNo"));
    if (!numberPair) throw LoadAborted(QStringLiteral("не указан столбец кадастрового номера"));
    const RELATION* correctionPair = ctx.pair(QStringLiteral("CalcCor"));
    // Found plot rows hold the parcel ID at 0, then the extra p.KLADR at 1 and t.ZorID at 2.
    TypePlotFinder plots(db, QStringLiteral("Type1"), QStringLiteral("p.KLADR, t.ZorID"));
    // The land user is matched by exact name and address code; among duplicates the lowest ID is
    // used.
    CachedQuery findUser(db, QStringLiteral("SELECT ID, CalcCor FROM Zors WHERE Name = ? COLLATE BINARY "
                                            "AND KLADR = ? COLLATE BINARY ORDER BY ID LIMIT 1"));
    CachedQuery setCorrection(db, QStringLiteral("UPDATE Zors SET CalcCor = ? WHERE ID = ?"));
    CachedQuery addUser(db, QStringLiteral("INSERT INTO Zors (Name, KLADR, CalcCor) VALUES (?, ?, ?)"));
    CachedQuery link(db, QStringLiteral("UPDATE Type1 SET ZorID = ? WHERE ParcelID = ?"));
    PlotsGivenAgain givenAgain;

    ctx.forEachRow([&](int row) {
        const auto plot = plots.find(ctx, row, *numberPair, MissingPlot::AbsentAlsoAfterBad);
        const QString kladr = plot ? (*plot)[1].toString() : QString();
        if (plot && kladr.isEmpty())
            ctx.columnSkip(row, *numberPair, QStringLiteral("содержит отсутствующий кадастровый номер"));
        // An empty address code ends the row both when no plot was found and when the plot found
        // has none; only the latter case gets a note here.
        if (kladr.isEmpty()) return false;
        QString name;
        // Only ZorName columns are read, and an empty one refuses the row. If none is paired, the
        // name stays empty.
        for (const RELATION& r : ctx.relations()) {
            if (r.FieldName != QLatin1String("ZorName")) continue;
            name = ctx.cell(row, r);
            if (name.isEmpty()) {
                ctx.columnSkip(row, r, QStringLiteral("нет данных"));
                return false;
            }
        }
        // Only a paired correction column changes the land user's correction code.
        const QString correction = correctionPair ? ctx.cell(row, *correctionPair) : QString();
        // An empty cell gives null; otherwise at most the first 40 characters are kept.
        const QVariant correctionValue = correction.isEmpty() ? QVariant() : QVariant(correction.left(40));
        try {
            qint64 userId = 0;
            if (const auto user = findUser.first({name, kladr})) {
                userId = (*user)[0].toLongLong();
                // Values are compared as text, so null and an empty cell count as equal. For
                // example, with the column paired, a stored "A" and an empty cell are overwritten
                // with null, while a stored null is left alone.
                if (correctionPair && (*user)[1].toString() != correctionValue.toString())
                    setCorrection.exec({correctionValue, userId});
            } else {
                addUser.exec({name, kladr, correctionValue});
                userId = db.lastInsertRowId();
            }
            // The plot is rewritten only when it points to another land user.
            if ((*plot)[2].toLongLong() != userId) link.exec({userId, (*plot)[0]});
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("дублирование землепользования"));
            return false;
        }
        // A plot given in an earlier row yields a line, which is printed; updatedPlots follows
        // givenAgain's plot count.
        if (const QString again = givenAgain.stored(row, (*plot)[0].toLongLong(), plots.lastNumber()); !again.isEmpty())
            ctx.line(again);
        ctx.tally.updatedPlots = givenAgain.plots();
        return true;
    });
}

}  // namespace velm::excel
