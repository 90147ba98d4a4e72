// Kind 18: crop prices by agro sub-zone. The sub-zone and the crop must exist; the price row of
// the pair is updated, or added.
#include "CellValues.h"
#include "LoaderSupport.h"
#include "Loaders.h"
#include <utility>

namespace velm::excel {

void LoadVegetableCosts(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    const TableColumns columns(db, QStringLiteral("VegetableCosts"));
    const auto isKey = [](const QString& n) {
        return n == QLatin1String("AgroZoneNo") || n == QLatin1String("VegetableName");
    };
    // isKey exempts the two key fields, because they locate the price row instead of being stored
    // as typed cells.
    RequireKnownFields(ctx, columns, isKey);
    // VegetableID is refused, because the crop is given by name and its ID is looked up.
    for (const RELATION& r : ctx.relations())
        if (r.FieldName == QLatin1String("VegetableID"))
            throw LoadAborted(QStringLiteral("в таблице VegetableCosts нет поля \"VegetableID\""));
    // A sub-zone must exist in AgroZones. A crop is matched by exact name, taking the lowest ID
    // among duplicates.
    CachedQuery zone(db, QStringLiteral("SELECT No FROM AgroZones WHERE No = ?"));
    CachedQuery crop(db, QStringLiteral("SELECT ID FROM Vegetables WHERE Name = ? COLLATE BINARY ORDER BY ID LIMIT 1"));
    CachedQuery price(db, QStringLiteral("SELECT 1 FROM VegetableCosts WHERE AgroZoneNo = ? AND VegetableID = ?"));
    RowWriter prices(db, QStringLiteral("VegetableCosts"));
    // A price is found by its sub-zone and crop.
    RepeatedKeys<std::pair<qint64, qint64>> givenAgain;

    ctx.forEachRow([&](int row) {
        // -1 marks a key not yet read; last is the key column visited most recently.
        qint64 zoneNo = -1, cropId = -1;
        QString cropName;
        const RELATION* last = nullptr;
        for (const RELATION& r : ctx.relations()) {
            if (!isKey(r.FieldName)) continue;
            last = &r;
            const QString text = ctx.cell(row, r);
            if (r.FieldName == QLatin1String("AgroZoneNo")) {
                const auto n = ParseCellInteger(text, -32768, 32767);
                // A number outside -32768..32767, or one missing from AgroZones, gets the same
                // note as an unknown zone.
                const auto found = n ? zone.first({*n}) : std::nullopt;
                if (!found) {
                    ctx.columnSkip(row, r, QStringLiteral("содержит неверный номер агрозоны"));
                    // break leaves the unread key at -1, so the check below refuses the row.
                    break;
                }
                zoneNo = *n;
            } else {
                const auto found = crop.first({text});
                if (!found) {
                    ctx.columnSkip(row, r, QStringLiteral("содержит неверное название культуры"));
                    break;
                }
                cropId = (*found)[0].toLongLong();
                cropName = text;
            }
        }
        // This also refuses a row whose key column is not paired. With no key column paired at
        // all, there is no column to put the note on.
        if (zoneNo < 0 || cropId < 0) {
            if (last) ctx.columnSkip(row, *last, QStringLiteral("отсутствует номер агрозоны или название культуры"));
            return false;
        }
        RowValues v;
        // The other fields are converted by their column types.
        for (const RELATION& r : ctx.relations()) {
            if (isKey(r.FieldName)) continue;
            StoreTypedCell(ctx, row, r, *columns.find(r.FieldName), v);
        }
        try {
            // An existing price for the pair is updated by its two-field key. Otherwise both key
            // values are added to v and a new row is inserted.
            if (price.first({zoneNo, cropId})) {
                RowValues key;
                key.set(QStringLiteral("AgroZoneNo"), zoneNo);
                key.set(QStringLiteral("VegetableID"), cropId);
                prices.update(v, key);
            } else {
                v.set(QStringLiteral("AgroZoneNo"), zoneNo);
                v.set(QStringLiteral("VegetableID"), cropId);
                prices.insert(v);
            }
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("неопознанная ошибка при изменении записи в базе данных"));
            return false;
        }
        // A non-zero result is the earlier row with the same sub-zone and crop, whose price this
        // row replaced.
        if (const int earlier = givenAgain.givenAgain({zoneNo, cropId}, row))
            ctx.rowNote(row, QStringLiteral("цена культуры \"%1\" агроподзоны %2 уже загружена из строки %3, ее данные "
                                            "заменены данными этой строки")
                                 .arg(cropName)
                                 .arg(zoneNo)
                                 .arg(earlier));
        return true;
    });
}

}  // namespace velm::excel
