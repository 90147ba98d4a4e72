// Kind 4: regional production costs. Equal cost sets (compared to two decimals) are stored once
// in RegZatraty; RegZP links each (soil variety, sub-zone) to its set.
#include "CellValues.h"
#include "LoaderSupport.h"
#include "Loaders.h"
#include "QuotedText.h"
#include <array>
#include <utility>

namespace velm::excel {

namespace {
// Positions 0 to 15 hold ZV1..ZV16, 16 to 31 hold ZU1..ZU16, and 32 holds ZI; columnOf and
// positionOf must keep this same order.
constexpr int kValues = 33;  // ZV1..ZV16, ZU1..ZU16, ZI
using CostRow = std::array<double, kValues>;

// Inverse of positionOf: position 16 gives "ZU1" (16 − 15), 31 gives "ZU16", and 32 or above gives
// "ZI".
QString columnOf(int position) {
    if (position < 16) return QStringLiteral("ZV%1").arg(position + 1);
    if (position < 32) return QStringLiteral("ZU%1").arg(position - 15);
    return QStringLiteral("ZI");
}

// The position of a cost field in a CostRow, or -1.
int positionOf(const QString& field) {
    // Each k is tried as both a ZV and a ZU name, so "ZV16" returns 15 and "ZU1" returns 15 + 1 =
    // 16.
    for (int k = 1; k <= 16; ++k) {
        if (field == QStringLiteral("ZV%1").arg(k)) return k - 1;
        if (field == QStringLiteral("ZU%1").arg(k)) return 15 + k;
    }
    // Any other name gives -1, Code and AgroZoneNo among them.
    return field == QLatin1String("ZI") ? 32 : -1;
}

// Each field of both rows is rounded half-to-even to two decimals before comparing, so 2.001 and
// 2.004 count as equal (both 2.00); the first differing field ends the comparison.
bool sameCosts(const CostRow& a, const CostRow& b) {
    for (int i = 0; i < kValues; ++i)
        if (RoundHalfEven(a[i], 2) != RoundHalfEven(b[i], 2)) return false;
    return true;
}
}  // namespace

void LoadRegZatraty(LoadContext& ctx) {
    db::Connection& db = ctx.db;
    // The whole table is cleared, not only this job's rows, and before the cached sets are read
    // below, so with deleteOld the rows can only reuse sets created by this load.
    if (ctx.job.deleteOld) ctx.deleteBeforeLoading([&] { db.exec(QStringLiteral("DELETE FROM RegZatraty")); });
    // Every paired field must be Code, AgroZoneNo or a cost column, so positionOf in the row loop
    // below never gives -1 there.
    for (const RELATION& r : ctx.relations())
        if (r.FieldName != QLatin1String("Code") && r.FieldName != QLatin1String("AgroZoneNo") &&
            positionOf(r.FieldName) < 0)
            throw LoadAborted(QStringLiteral("поле \"%1\" не относится к затратам").arg(r.FieldName));

    // The cost column names in CostRow order, shared by the SELECT below and the insert of a new
    // set.
    QStringList names;
    for (int i = 0; i < kValues; ++i) names << columnOf(i);
    std::vector<CostRow> sets;
    std::vector<qint64> setIds;
    {
        // Every stored set is cached with its ID. Column 0 is ID, so cost position i is read from
        // column i + 1. Ordering by ID makes the oldest of equal sets the one reused.
        db::Statement st = db.prepare(QStringLiteral("SELECT ID, %1 FROM RegZatraty ORDER BY ID").arg(names.join(QLatin1Char(','))));
        while (st.step()) {
            CostRow row{};
            for (int i = 0; i < kValues; ++i) row[i] = st.real(i + 1);
            sets.push_back(row);
            setIds.push_back(st.int64(0));
        }
    }
    CachedQuery soil(db, QStringLiteral("SELECT ID FROM RegPochvy WHERE Code = ? COLLATE BINARY ORDER BY Code, ID LIMIT 1"));
    CachedQuery link(db, QStringLiteral("SELECT 1 FROM RegZP WHERE RegPochvaID = ? AND AgroZoneNo = ?"));
    CachedQuery relink(db, QStringLiteral("UPDATE RegZP SET RegZatratyID = ? WHERE RegPochvaID = ? AND AgroZoneNo = ?"));
    CachedQuery addLink(db, QStringLiteral("INSERT INTO RegZP (RegPochvaID, AgroZoneNo, RegZatratyID) VALUES (?, ?, ?)"));
    RowWriter costSets(db, QStringLiteral("RegZatraty"));
    // A variety's costs are linked by the variety and the sub-zone.
    RepeatedKeys<std::pair<qint64, qint64>> givenAgain;

    ctx.forEachRow([&](int row) {
        // An unpaired cost column stays 0, both in the comparison and in a new set.
        CostRow costs{};
        QVariant soilId;
        QString soilCode;
        // With no AgroZoneNo column paired the sub-zone is 0; with no Code column soilId stays a
        // null QVariant.
        qint64 zone = 0;
        for (const RELATION& r : ctx.relations()) {
            const QString text = ctx.cell(row, r);
            if (r.FieldName == QLatin1String("Code")) {
                const auto found = soil.first({text});
                if (!found) {
                    ctx.columnSkip(row, r, QStringLiteral("содержит неверный код почвы"));
                    return false;
                }
                soilId = (*found)[0];
                soilCode = text;
            } else if (r.FieldName == QLatin1String("AgroZoneNo")) {
                const auto n = ParseCellInteger(text, 0, 255);
                if (!n) {
                    ctx.columnSkip(row, r, NotAFigure(text, CutForLine(text)));
                    return false;
                }
                zone = *n;
            } else {
                costs[positionOf(r.FieldName)] = ReadFigure(ctx, row, r, ColumnRange(QStringLiteral("RegZatraty"), r.FieldName));
            }
        }
        qint64 setId = 0;
        bool newSet = false;
        // The search stops at the first equal set; an ID of 0 means none was found.
        for (size_t i = 0; i < sets.size() && !setId; ++i)
            if (sameCosts(sets[i], costs)) setId = setIds[i];
        try {
            if (!setId) {
                RowValues v;
                for (int i = 0; i < kValues; ++i) v.set(names[i], costs[i]);
                setId = costSets.insert(v);
                newSet = true;
            }
            // A (variety, sub-zone) pair has one link: an existing one is pointed at the set,
            // otherwise a new one is added.
            if (link.first({soilId, zone}))
                relink.exec({setId, soilId, zone});
            else
                addLink.exec({soilId, zone, setId});
        } catch (const db::DbError&) {
            ctx.rowSkip(row, QStringLiteral("неопознаная ошибка"));
            return false;
        }
        // The cache grows only after both writes succeeded, so a later equal row reuses this set's
        // ID.
        if (newSet) {
            sets.push_back(costs);
            setIds.push_back(setId);
        }
        // A non-zero result is the earlier row that gave the same variety and sub-zone; this row's
        // set has replaced that row's link.
        if (const int earlier = givenAgain.givenAgain({soilId.toLongLong(), zone}, row))
            ctx.rowNote(row, QStringLiteral("затраты почвы \"%1\" агроподзоны %2 уже загружены из строки %3, они заменены "
                                            "данными этой строки")
                                 .arg(soilCode)
                                 .arg(zone)
                                 .arg(earlier));
        return true;
    });
}

}  // namespace velm::excel
