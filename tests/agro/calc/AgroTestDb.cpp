/*
 * Writes fixture data into a project database. CreateAgroTables builds the schema, and
 * InsertReference stores a whole AgroReference inside one transaction. InsertZor and InsertSoilRow
 * then add land users and soil rows. Each INSERT gets its placeholders counted from its value
 * list, so columns and values stay aligned. InsertSoilRow writes the classifier rows, then
 * RegPochvy, Zatraty and ZorPochvy, passing the IDs each insert returns into the next.
 */
#include "AgroTestDb.h"
#include "core/schema/ProjectSchema.h"
#include "platform/db/Statement.h"
#include <QStringList>

namespace agrotest {

using velm::db::Connection;
using velm::db::quoteIdentifier;
using namespace velm::agro;

namespace {

// E.g. n = 3 gives "?, ?, ?"; n = 0 gives an empty string.
QString placeholders(int n) {
    QStringList q;
    for (int i = 0; i < n; ++i) q << QStringLiteral("?");
    return q.join(QStringLiteral(", "));
}

}  // namespace

void CreateAgroTables(Connection& c) { velm::schema::CreateProjectSchema(c); }

void InsertReference(Connection& c, const AgroReference& ref) {
    // Every reference insert is committed together at the end by t.commit().
    velm::db::Transaction t(c);
    for (const SubZone& z : ref.subZones) {
        // 5 fields, 9 vk and 14 vp values make 28 placeholders, matching the 28 columns named.
        QVariantList v{z.no, z.ap, z.g1t, z.mgp, z.cena1t};
        for (int k = 5; k <= 13; ++k) v << z.vk[k];
        for (int k = 1; k <= 14; ++k) v << z.vp[k];
        c.execList(QStringLiteral("INSERT INTO AgroZones (No, AP, G1T, MGP, Cena1T, VK5, VK6, VK7, VK8, VK9, VK10, VK11, "
                                  "VK12, VK13, VP1, VP2, VP3, VP4, VP5, VP6, VP7, VP8, VP9, VP10, VP11, VP12, VP13, "
                                  "VP14) VALUES (%1)").arg(placeholders(v.size())), v);
    }
    // INSERT OR REPLACE overwrites a crop row already stored with the same ID instead of failing.
    for (const CropRef& cr : ref.crops)
        c.execList(QStringLiteral("INSERT OR REPLACE INTO Vegetables (ID, Name, G8, G9, G10, G11, G17, G20, G22, G25, "
                                  "G31) VALUES (%1)").arg(placeholders(11)),
                   {cr.id, cr.name, cr.g8, cr.g9, cr.g10, cr.g11, cr.g17, cr.g20, cr.g22, cr.g25, cr.g31});
    for (const YieldBand& b : ref.bands)
        c.execList(QStringLiteral("INSERT INTO Uravnenia (VegetableID, Ymin, Ymax, a1, b1, a2, b2, a3, b3) "
                                  "VALUES (%1)").arg(placeholders(9)),
                   {b.vegetableId, b.ymin, b.ymax, b.a1, b.b1, b.a2, b.b2, b.a3, b.b3});
    for (double k : ref.clayBandK) c.exec(QStringLiteral("INSERT INTO MSostav (K) VALUES (?)"), {k});
    // Prices are written for crops 1..13 of each sub-zone only, taken from the price matrix.
    for (const SubZone& z : ref.subZones)
        for (int k = 1; k <= 13; ++k)
            c.exec(QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV) VALUES (?, ?, ?)"),
                   {z.no, k, ref.prices.price(z.no, k)});
    for (const auto& [name, table] : ref.tables) {
        QStringList existing = c.columnNames(name);
        // No column names means the table does not exist yet; it is created with a DOUBLE column
        // for each of the fixture table's columns.
        if (existing.isEmpty()) {
            QStringList cols;
            for (const QString& col : table.columns()) cols << quoteIdentifier(col) + QStringLiteral(" DOUBLE");
            c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(name), cols.join(QStringLiteral(", "))));
            existing = table.columns();
        }
        // Only columns the database table has (case-insensitively) are inserted, so fixture
        // columns the schema lacks are dropped.
        QStringList cols;
        for (const QString& col : table.columns())
            if (existing.contains(col, Qt::CaseInsensitive)) cols << col;
        QStringList quoted;
        for (const QString& col : cols) quoted << quoteIdentifier(col);
        const QString sql = QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)")
                                .arg(quoteIdentifier(name), quoted.join(QStringLiteral(", ")), placeholders(cols.size()));
        for (int r = 0; r < table.rowCount(); ++r) {
            QVariantList v;
            for (const QString& col : cols) v << table.value(r, col);
            c.execList(sql, v);
        }
    }
    t.commit();
}

qint64 InsertZor(Connection& c, const QString& name, const QString& kladr, const QString& calcCor) {
    c.exec(QStringLiteral("INSERT INTO Zors (Name, KLADR, CalcCor) VALUES (?, ?, ?)"), {name, kladr, calcCor});
    return c.lastInsertRowId();
}

void InsertSoilRow(Connection& c, SoilRow& row) {
    // OR IGNORE lets several rows share one soil, lithology or suitability ID.
    c.exec(QStringLiteral("INSERT OR IGNORE INTO Pochvy (ID, Name) VALUES (?, 'почва')"), {row.pochvaId});
    c.exec(QStringLiteral("INSERT OR IGNORE INTO Litology (ID, Stroenie) VALUES (?, 'строение')"), {row.litologyId});
    if (row.priznakPrigodnId)
        c.exec(QStringLiteral("INSERT OR IGNORE INTO PriznakiPrigodn (ID, Priznak) VALUES (?, 'пригодность')"),
               {*row.priznakPrigodnId});
    QVariantList v{row.code, row.description, row.pochvaId, row.litologyId,
                   row.priznakPrigodnId ? QVariant(*row.priznakPrigodnId) : QVariant()};
    // Each of the six signs is stored as NULL when it is zero.
    for (int s : row.priznId) v << (s ? QVariant(s) : QVariant());
    v << row.percentG << row.heightG << row.percentGl << row.zi << row.zo;
    c.execList(QStringLiteral("INSERT INTO RegPochvy (Code, Description, PochvaID, LitologyID, PriznakPrigodnID, "
                              "PriznID1, PriznID2, PriznID3, PriznID4, PriznID5, PriznID6, PercentG, HeightG, "
                              "PercentGl, ZI, ZO) VALUES (%1)").arg(placeholders(v.size())), v);
    // The new IDs are written back into the caller's row, and later inserts in this function use
    // them too.
    row.regPochvaId = c.lastInsertRowId();
    // The values follow zcols' order: Name, then ZV1..ZVn, then ZU1..ZUn.
    QVariantList z{QStringLiteral("Затраты")};
    for (int k = 1; k <= crop::kCount; ++k) z << row.zv[k];
    for (int k = 1; k <= crop::kCount; ++k) z << row.zu[k];
    QStringList zcols{QStringLiteral("Name")};
    for (const char* p : {"ZV", "ZU"})
        for (int k = 1; k <= crop::kCount; ++k) zcols << QLatin1String(p) + QString::number(k);
    c.execList(QStringLiteral("INSERT INTO Zatraty (%1) VALUES (%2)").arg(zcols.join(QStringLiteral(", ")), placeholders(z.size())), z);
    row.zatratyId = c.lastInsertRowId();
    // ZorPochvy links the land user, soil variety, sub-zone and cost set, followed by the 14
    // rotation shares.
    QVariantList p{row.zorId, row.regPochvaId, row.agroZoneNo, row.area, row.zatratyId, row.calcPrigodn};
    for (int k = 1; k <= 14; ++k) p << row.vp[k];
    c.execList(QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area, ZatratyID, CalcPrigodn, "
                              "VP1, VP2, VP3, VP4, VP5, VP6, VP7, VP8, VP9, VP10, VP11, VP12, VP13, VP14) "
                              "VALUES (%1)").arg(placeholders(p.size())), p);
}

}  // namespace agrotest
