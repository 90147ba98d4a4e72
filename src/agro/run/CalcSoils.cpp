/*
 * Fills the calculation list's dataset and maps its records back to the rows the calculation
 * reads. LoadSoilsOfAddress turns the shared soil-row condition into named parameters and reopens
 * adsCalcPochvy. SoilRowsInRecordOrder then walks the open dataset without moving it, rereads the
 * rows of each land user it shows, and returns them in the dataset's current record order.
 */
#include "CalcSoils.h"
#include "agro/calc/AgroReader.h"
#include "core/DataMode.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include <algorithm>
#include <map>
#include <tuple>

namespace velm::agro {

namespace {
using RowKey = std::tuple<qint64, qint64, int>;
}

void LoadSoilsOfAddress(qint64 zorId, const QString& addressCode) {
    if (!dm || !dm->Connected()) return;
    db::DataSet& ds = *dm->adsCalcPochvy;
    const SoilRowsCondition cond = BuildSoilRowsCondition(zorId, addressCode);
    QString condition = cond.sql;
    for (int i = 0; i < cond.params.size(); ++i)
        condition.replace(condition.indexOf(QLatin1Char('?')), 1, QStringLiteral(":cond%1").arg(i));
    ds.close();
    ds.setSql(QStringLiteral("SELECT ZorPochvy.*, Zatraty.*, RegPochvy.* FROM (ZorPochvy LEFT JOIN RegPochvy ON "
                             "ZorPochvy.RegPochvaID = RegPochvy.ID) LEFT JOIN Zatraty ON ZorPochvy.ZatratyID = "
                             "Zatraty.ID WHERE ZorPochvy.ZorID") +
              condition + QStringLiteral(" ORDER BY RegPochvy.Code"));
    for (int i = 0; i < cond.params.size(); ++i) ds.setParam(QStringLiteral("cond%1").arg(i), cond.params[i]);
    try {
        ds.open();
    } catch (const std::exception& e) {
        AppMessageBox(QString::fromUtf8(e.what()), MB_ERROR);
    }
}

std::vector<SoilRow> SoilRowsInRecordOrder(const db::Connection& c, db::DataSet& ds) {
    std::vector<SoilRow> ordered;
    if (!ds.isActive() || ds.isEmpty()) return ordered;
    std::map<RowKey, SoilRow> byKey;
    // The list and the calculation read the same rows: the land users of the list.
    std::vector<qint64> users;
    const int n = ds.recordCount();
    std::vector<RowKey> keys;
    keys.reserve(std::size_t(n));
    // Records are numbered from 1. One key is pushed for every record, readable or not, so keys[j]
    // always belongs to record j + 1.
    for (int r = 1; r <= n; ++r) {
        db::DataSet::RecordPeek peek(ds, r);
        if (!peek.isValid()) {
            // A placeholder key keeps the positions aligned for a record that cannot be read.
            keys.emplace_back(0, 0, 0);
            continue;
        }
        keys.emplace_back(ds.field(QStringLiteral("ZorID")).value().toLongLong(),
                          ds.field(QStringLiteral("RegPochvaID")).value().toLongLong(),
                          ds.field(QStringLiteral("AgroZoneNo")).value().toInt());
        const qint64 zor = std::get<0>(keys.back());
        // A land user is added only when it differs from the previous record's. The sort and
        // unique below remove the repeats that are not adjacent.
        if (users.empty() || users.back() != zor) users.push_back(zor);
    }
    std::sort(users.begin(), users.end());
    users.erase(std::unique(users.begin(), users.end()), users.end());
    for (qint64 zor : users)
        for (SoilRow& row : ReadSoilRows(c, zor, QString()))
            byKey.emplace(RowKey{row.zorId, row.regPochvaId, row.agroZoneNo}, std::move(row));
    ordered.reserve(keys.size());
    // Entry j belongs to record j + 1 whatever happens: a record that cannot be read keeps an
    // empty row, which the calculation stops with a protocol line.
    for (const RowKey& k : keys) {
        auto it = byKey.find(k);
        ordered.push_back(it != byKey.end() ? it->second : SoilRow{});
    }
    return ordered;
}

}  // namespace velm::agro
