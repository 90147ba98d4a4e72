// Kind 19: valuation factors, found by name whatever its letter case and updated, or added with
// their value columns. Every stored factor is marked as made by the user.
#include "LoaderSupport.h"
#include "Loaders.h"
#include "model3/engine/FactorColumns.h"

namespace velm::excel {

namespace {
bool isYes(const QString& text) { return text.toLower() == QStringLiteral("да"); }

// Whether the factor already has value columns in Type3 (then its kind must stay).
bool hasValueColumns(const db::Connection& c, qint64 factorId) {
    const QStringList columns = c.columnNames(QStringLiteral("Type3"));
    return columns.contains(QStringLiteral("FF%1").arg(factorId)) || columns.contains(QStringLiteral("VID%1").arg(factorId));
}
}  // namespace

void LoadFactors(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    const TableColumns columns(db, QStringLiteral("Factors"));
    RequireKnownFields(ctx, columns, {});
    for (const RELATION& r : ctx.relations())
        if (r.FieldName == QLatin1String("ID") || r.FieldName == QLatin1String("Standart"))
            throw LoadAborted(QStringLiteral("поле \"%1\" не загружается").arg(r.FieldName));
    const RELATION* namePair = ctx.pair(QStringLiteral("Name"));
    if (!namePair) throw LoadAborted(QStringLiteral("не указан столбец названия фактора"));
    // The name column folds the letter case of every alphabet.
    CachedQuery findFactor(db, QStringLiteral("SELECT ID, Numeric FROM Factors WHERE Name = ? ORDER BY ID LIMIT 1"));
    RowWriter factors(db, QStringLiteral("Factors"));
    RepeatedKeys<qint64> givenAgain;  // by the factor's ID: names differing in letter case are one factor

    ctx.forEachRow([&](int row) {
        const QString name = ctx.cell(row, *namePair);
        if (name.isEmpty()) {
            ctx.columnSkip(row, *namePair, QStringLiteral("нет данных"));
            return false;
        }
        const auto found = findFactor.first({name.left(255)});
        RowValues v;
        const RELATION* kindPair = nullptr;
        for (const RELATION& r : ctx.relations()) {
            if (r.FieldName == QLatin1String("Name")) continue;
            const ColumnInfo& column = *columns.find(r.FieldName);
            if (column.kind == ColumnInfo::YesNo) {
                v.set(r.FieldName, isYes(ctx.cell(row, r)) ? 1 : 0);
                if (r.FieldName == QLatin1String("Numeric")) kindPair = &r;
            } else if (column.kind == ColumnInfo::Text) {
                StoreTypedCell(ctx, row, r, column, v);
            }
        }
        v.set(QStringLiteral("DataSource"), QStringLiteral("User"));
        QString note;
        qint64 id = 0;
        try {
            if (found) {
                id = (*found)[0].toLongLong();
                const bool numeric = (*found)[1].toLongLong() != 0;
                // Changing the kind would leave its value columns of the other kind behind.
                if (kindPair && (v.get(QStringLiteral("Numeric")).toInt() != 0) != numeric && hasValueColumns(db, id)) {
                    v.set(QStringLiteral("Numeric"), numeric ? 1 : 0);
                    note = QStringLiteral("Строка %1, cтолбец \"%2\": вид фактора не изменён, у него есть значения")
                               .arg(row)
                               .arg(ctx.header(*kindPair));
                }
                factors.update(v, QStringLiteral("ID"), id);
            } else {
                v.set(QStringLiteral("Name"), name.left(255));
                v.set(QStringLiteral("Standart"), 0);
                id = factors.insert(v);
                QString error;
                if (!model3::AddFactorColumns(db, id, v.get(QStringLiteral("Numeric")).toInt() != 0, &error))
                    throw db::DbError(error.toStdString());
            }
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("неопознанная ошибка при изменении записи в базе данных"));
            return false;
        }
        if (!note.isEmpty()) ctx.line(note);
        if (const int earlier = givenAgain.givenAgain(id, row))
            ctx.rowNote(row, QStringLiteral("фактор \"%1\" уже загружен из строки %2, его данные заменены данными этой строки")
                                 .arg(name.left(255))
                                 .arg(earlier));
        return true;
    });
}

}  // namespace velm::excel
