// Kind 3: the soil rows of land users. Land users, soil varieties and cost sets must exist; a
// soil row is found by (land user, soil variety, sub-zone) and updated, or added.
#include "CellValues.h"
#include "LoaderSupport.h"
#include "Loaders.h"
#include "QuotedText.h"
#include <tuple>

namespace velm::excel {

void LoadZorPochvy(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    // With deleteOld, the soil rows of every land user whose KLADR matches the job's LIKE pattern
    // are removed before loading.
    if (ctx.job.deleteOld)
        ctx.deleteBeforeLoading([&] {
            db.exec(QStringLiteral("DELETE FROM ZorPochvy WHERE ZorID IN (SELECT ID FROM Zors WHERE KLADR LIKE ?)"),
                    {ctx.job.kladrPattern});
        });
    // Each lookup takes the lowest ID among rows whose text matches exactly.
    CachedQuery landUser(db, QStringLiteral("SELECT ID FROM Zors WHERE Name = ? COLLATE BINARY AND KLADR = ? COLLATE BINARY "
                                            "ORDER BY ID LIMIT 1"));
    CachedQuery variety(db, QStringLiteral("SELECT ID FROM RegPochvy WHERE Code = ? COLLATE BINARY ORDER BY ID LIMIT 1"));
    CachedQuery costSet(db, QStringLiteral("SELECT ID FROM Zatraty WHERE Name = ? COLLATE BINARY ORDER BY ID LIMIT 1"));
    // A soil row is keyed by land user, variety and sub-zone; the update and insert below take the
    // same three values.
    CachedQuery soilRow(db, QStringLiteral("SELECT 1 FROM ZorPochvy WHERE ZorID = ? AND RegPochvaID = ? AND AgroZoneNo = ?"));
    CachedQuery update(db, QStringLiteral("UPDATE ZorPochvy SET ZatratyID = ?, Area = ? "
                                          "WHERE ZorID = ? AND RegPochvaID = ? AND AgroZoneNo = ?"));
    CachedQuery insert(db, QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, ZatratyID, Area) "
                                          "VALUES (?, ?, ?, ?, ?)"));
    // A soil row is found by its land user, variety and sub-zone.
    RepeatedKeys<std::tuple<qint64, qint64, qint64>> givenAgain;

    ctx.forEachRow([&](int row) {
        QString name, kladr, code, costName;
        qint64 zone = 0;
        double area = 0;
        // Both helpers end the row by throwing RowSkipped, since a return would only leave the
        // helper and not the field loop.
        const auto required = [&](const RELATION& r, const QString& text, const char* what) {
            if (!text.isEmpty()) return;
            ctx.columnSkip(row, r, QString::fromUtf8(what));
            throw RowSkipped{};
        };
        // bad is called only after the cell was found non-empty, so its note is about text that is
        // not a number.
        const auto bad = [&](const RELATION& r) {
            ctx.columnSkip(row, r, NotAFigure(ctx.cell(row, r), CutForLine(ctx.cell(row, r))));
            throw RowSkipped{};
        };
        for (const RELATION& r : ctx.relations()) {
            const QString text = ctx.cell(row, r);
            const QString& f = r.FieldName;
            if (f == QLatin1String("ZorsName")) {
                required(r, text, "не содержит наименование землепользования");
                name = text;
            } else if (f == QLatin1String("KLADR")) {
                required(r, text, "не содержит КЛАДР землепользования");
                // The KLADR cell is passed through DistrictKladr before it is matched against
                // Zors.
                kladr = DistrictKladr(text);
            } else if (f == QLatin1String("Code")) {
                required(r, text, "не содержит код почвы");
                code = text;
            } else if (f == QLatin1String("AgroZoneNo")) {
                required(r, text, "не содержит номер агроподзоны");
                // The sub-zone must be an integer from 0 to 255. bad throws, so *n is read only
                // when parsing succeeded.
                const auto n = ParseCellInteger(text, 0, 255);
                if (!n) bad(r);
                zone = *n;
            } else if (f == QLatin1String("ZatratyName")) {
                // The cost set name may be empty; the row is then stored with no set.
                costName = text;
            } else if (f == QLatin1String("Area")) {
                required(r, text, "не содержит значение площади");
                const auto a = ParseCellNumber(text);
                if (!a) bad(r);
                // The area is checked against the range of ZorPochvy.Area, then CellFigure gives
                // the value stored.
                const ValueRange& range = *ColumnRange(QStringLiteral("ZorPochvy"), f);
                if (const QString why = OutOfRangeReason(range, *a, CutForLine(text)); !why.isEmpty()) {
                    ctx.columnSkip(row, r, why);
                    throw RowSkipped{};
                }
                area = CellFigure(range, *a);
            }
        }
        // Lookups run only after every field was read. Unpaired text fields stay empty, and the
        // zone and area stay 0.
        const auto user = landUser.first({name, kladr});
        if (!user) {
            ctx.rowSkip(row, QStringLiteral("проверьте наименование землепользования или его КЛАДР"));
            return false;
        }
        const auto soil = variety.first({code});
        if (!soil) {
            ctx.rowSkip(row, QStringLiteral("ошибка в коде почвы"));
            return false;
        }
        // An empty name gives a null set without a lookup. A name not found also gives a null set
        // plus a note on the ZatratyName column, and the row is still stored.
        const auto cost = costName.isEmpty() ? std::nullopt : costSet.first({costName});
        const QVariant costId = cost ? (*cost)[0] : QVariant();
        if (!costName.isEmpty() && !cost)
            ctx.columnNote(row, *ctx.pair(QStringLiteral("ZatratyName")),
                           QStringLiteral("набор затрат \"%1\" отсутствует, почвенная разность сохранена без набора затрат")
                               .arg(CutForLine(costName)));
        const QVariant zorId = (*user)[0], soilId = (*soil)[0];
        // exists is determined before writing, so both the statement and the refusal text match
        // the case.
        const bool exists = soilRow.first({zorId, soilId, zone}).has_value();
        try {
            if (exists)
                update.exec({costId, area, zorId, soilId, zone});
            else
                insert.exec({zorId, soilId, zone, costId, area});
        } catch (const db::DbError&) {
            ctx.rowSkip(row, exists ? QStringLiteral("неопознанная ошибка при изменении почвы. Возможно дублирование кода "
                                                     "почвы или номера агроподзоны.")
                                    : QStringLiteral("неопознанная ошибка при добавлении почвы. Возможно дублирование кода "
                                                     "почвы или номера агроподзоны."));
            return false;
        }
        // A non-zero result is the earlier row with the same land user, variety and sub-zone,
        // whose data this row replaced.
        if (const int earlier = givenAgain.givenAgain({zorId.toLongLong(), soilId.toLongLong(), zone}, row))
            ctx.rowNote(row, QStringLiteral("почвенная разность \"%1\" землепользования \"%2\" (агроподзона %3) уже "
                                            "загружена из строки %4, ее данные заменены данными этой строки")
                                 .arg(CutForLine(code), CutForLine(name))
                                 .arg(zone)
                                 .arg(earlier));
        return true;
    });
}

}  // namespace velm::excel
