// Kind 7: market analogs, found by name and updated, or added; their factor values included.
#include "LoaderSupport.h"
#include "Loaders.h"

namespace velm::excel {

void LoadAnalogs(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    const TableColumns columns(db, QStringLiteral("Analogs"));
    RequireKnownFields(ctx, columns, {});
    for (const RELATION& r : ctx.relations()) {
        // A pair named VID<n> needs a column FI<n> in Analogs, or the whole load stops before any
        // row. For example, "VID12" gives 12, and a missing "FI12" aborts.
        const int fi = FactorIdOf(r.FieldName, QStringLiteral("VID"));
        if (fi > 0 && !columns.find(QStringLiteral("FI%1").arg(fi)))
            throw LoadAborted(QStringLiteral("в таблице Analogs нет поля \"FI%1\"").arg(fi));
    }
    const FactorValueList values(db);
    // Matches the name byte for byte (COLLATE BINARY). When several analogs share it, the one with
    // the lowest ID is updated.
    CachedQuery findAnalog(db, QStringLiteral("SELECT ID FROM Analogs WHERE Name = ? COLLATE BINARY ORDER BY ID LIMIT 1"));
    RowWriter analogs(db, QStringLiteral("Analogs"));
    // An analog is found by its name: the same name again updates the same analog.
    RepeatedKeys<QString> givenAgain;

    ctx.forEachRow([&](int row) {
        QString name;
        for (const RELATION& r : ctx.relations())
            if (r.FieldName == QLatin1String("Name")) name = ctx.cell(row, r);
        // Without a name the row cannot be matched, so it is refused before anything is written.
        if (name.isEmpty()) {
            ctx.rowSkip(row, QStringLiteral("отсутствует имя участка"));
            return false;
        }
        RowValues v;
        for (const RELATION& r : ctx.relations()) {
            // Factor pairs are read by ReadFactorPair. All other fields are stored by their
            // column's type.
            if (ReadFactorPair(ctx, values, row, r, v)) continue;
            const QString text = ctx.cell(row, r);
            if (r.FieldName == QLatin1String("Exclude")) {
                // Only "да" or "д", in any letter case, marks an analog excluded (1). Any other
                // text, empty included, stores 0.
                const QString yes = text.toLower();
                v.set(r.FieldName, yes == QStringLiteral("да") || yes == QStringLiteral("д") ? 1 : 0);
                continue;
            }
            StoreTypedCell(ctx, row, r, *columns.find(r.FieldName), v);
        }
        try {
            if (const auto found = findAnalog.first({name}))
                analogs.update(v, QStringLiteral("ID"), (*found)[0]);
            else
                analogs.insert(v);
        } catch (const db::DbError&) {
            // Returning false makes the row loop undo whatever this row wrote.
            ctx.rowSkip(row, QStringLiteral("дублирование наименования участка"));
            return false;
        }
        // A name given again by a later row overwrites the same analog, and the line names the
        // earlier row.
        if (const int earlier = givenAgain.givenAgain(name, row))
            ctx.rowNote(row, QStringLiteral("объект-аналог \"%1\" уже загружен из строки %2, его данные заменены данными "
                                            "этой строки")
                                 .arg(name)
                                 .arg(earlier));
        // givenAgain keeps names from one row to the next, so the loop runs with its default
        // RowRerun::Forbidden.
        return true;
    });
}

}  // namespace velm::excel
