#include "AgroTestDb.h"
#include "platform/db/Statement.h"
#include <QStringList>

namespace agrotest {

using velm::db::Connection;
using velm::db::quoteIdentifier;
using namespace velm::agro;

namespace {

QString numbered(const QString& prefix, int from, int to, const QString& type) {
    QStringList cols;
    for (int i = from; i <= to; ++i) cols << prefix + QString::number(i) + QLatin1Char(' ') + type;
    return cols.join(QStringLiteral(", "));
}

QString placeholders(int n) {
    QStringList q;
    for (int i = 0; i < n; ++i) q << QStringLiteral("?");
    return q.join(QStringLiteral(", "));
}

}  // namespace

void CreateAgroTables(Connection& c) {
    c.exec(QStringLiteral(
        "CREATE TABLE Zors (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(255) COLLATE NOCASE, "
        "KLADR VARCHAR(20), CalcCor VARCHAR(40));"
        "CREATE TABLE RegPochvy (ID INTEGER PRIMARY KEY AUTOINCREMENT, Code VARCHAR(14) COLLATE NOCASE, "
        "Description VARCHAR(255), PochvaID INTEGER, LitologyID INTEGER, PriznakPrigodnID INTEGER, ") +
           numbered(QStringLiteral("PriznID"), 1, 6, QStringLiteral("INTEGER")) +
           QStringLiteral(", PercentG DOUBLE, HeightG INTEGER, PercentGl INTEGER, ZI NUMERIC, ZO NUMERIC);"
                          "CREATE TABLE Zatraty (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(100), ") +
           numbered(QStringLiteral("ZV"), 1, 16, QStringLiteral("NUMERIC")) + QStringLiteral(", ") +
           numbered(QStringLiteral("ZU"), 1, 16, QStringLiteral("NUMERIC")) +
           QStringLiteral(");"
                          "CREATE TABLE ZorPochvy (ZorID INTEGER, RegPochvaID INTEGER, AgroZoneNo INTEGER, Area DOUBLE, "
                          "ZatratyID INTEGER, ZOR INTEGER, CalcPrigodn INTEGER, SCCost NUMERIC, ") +
           numbered(QStringLiteral("VP"), 1, 14, QStringLiteral("DOUBLE")) + QStringLiteral(", ") +
           numbered(QStringLiteral("VY"), 1, 20, QStringLiteral("INTEGER")) +
           QStringLiteral(", PRIMARY KEY (ZorID, RegPochvaID, AgroZoneNo));"
                          "CREATE TABLE AgroZones (No INTEGER, AP DOUBLE, G1T DOUBLE, MGP DOUBLE, Cena1T NUMERIC, ") +
           numbered(QStringLiteral("VK"), 5, 13, QStringLiteral("DOUBLE")) + QStringLiteral(", ") +
           numbered(QStringLiteral("VP"), 1, 14, QStringLiteral("DOUBLE")) +
           QStringLiteral(");"
                          "CREATE TABLE VegetableCosts (AgroZoneNo INTEGER, VegetableID INTEGER, CenaV NUMERIC, "
                          "SourceV VARCHAR(100), CenaS NUMERIC, SourceS VARCHAR(100));"
                          "CREATE TABLE Vegetables (ID INTEGER PRIMARY KEY, Name VARCHAR(50), G8 DOUBLE, G9 DOUBLE, "
                          "G10 DOUBLE, G11 DOUBLE, G17 DOUBLE, G20 DOUBLE, G22 DOUBLE, G25 DOUBLE, G31 DOUBLE);"
                          "CREATE TABLE Uravnenia (ID INTEGER PRIMARY KEY AUTOINCREMENT, VegetableID INTEGER, "
                          "Ymin DOUBLE, Ymax DOUBLE, a1 DOUBLE, b1 DOUBLE, a2 DOUBLE, b2 DOUBLE, a3 DOUBLE, b3 DOUBLE);"
                          "CREATE TABLE MSostav (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(50), "
                          "GlMin INTEGER, GlMax INTEGER, K DOUBLE);"));
}

void InsertReference(Connection& c, const AgroReference& ref) {
    velm::db::Transaction t(c);
    for (const SubZone& z : ref.subZones) {
        QVariantList v{z.no, z.ap, z.g1t, z.mgp, z.cena1t};
        for (int k = 5; k <= 13; ++k) v << z.vk[k];
        for (int k = 1; k <= 14; ++k) v << z.vp[k];
        c.execList(QStringLiteral("INSERT INTO AgroZones VALUES (%1)").arg(placeholders(v.size())), v);
    }
    for (const CropRef& cr : ref.crops)
        c.execList(QStringLiteral("INSERT INTO Vegetables VALUES (%1)").arg(placeholders(11)),
                   {cr.id, cr.name, cr.g8, cr.g9, cr.g10, cr.g11, cr.g17, cr.g20, cr.g22, cr.g25, cr.g31});
    for (const YieldBand& b : ref.bands)
        c.execList(QStringLiteral("INSERT INTO Uravnenia (VegetableID, Ymin, Ymax, a1, b1, a2, b2, a3, b3) "
                                  "VALUES (%1)").arg(placeholders(9)),
                   {b.vegetableId, b.ymin, b.ymax, b.a1, b.b1, b.a2, b.b2, b.a3, b.b3});
    for (double k : ref.clayBandK) c.exec(QStringLiteral("INSERT INTO MSostav (K) VALUES (?)"), {k});
    for (const SubZone& z : ref.subZones)
        for (int k = 1; k <= 13; ++k)
            c.exec(QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV) VALUES (?, ?, ?)"),
                   {z.no, k, ref.prices.price(z.no, k)});
    for (const auto& [name, table] : ref.tables) {
        QStringList cols;
        for (const QString& col : table.columns()) cols << quoteIdentifier(col) + QStringLiteral(" DOUBLE");
        c.exec(QStringLiteral("CREATE TABLE %1 (%2)").arg(quoteIdentifier(name), cols.join(QStringLiteral(", "))));
        for (int r = 0; r < table.rowCount(); ++r) {
            QVariantList v;
            for (const QString& col : table.columns()) v << table.value(r, col);
            c.execList(QStringLiteral("INSERT INTO %1 VALUES (%2)").arg(quoteIdentifier(name), placeholders(v.size())), v);
        }
    }
    t.commit();
}

qint64 InsertZor(Connection& c, const QString& name, const QString& kladr, const QString& calcCor) {
    c.exec(QStringLiteral("INSERT INTO Zors (Name, KLADR, CalcCor) VALUES (?, ?, ?)"), {name, kladr, calcCor});
    return c.lastInsertRowId();
}

void InsertSoilRow(Connection& c, SoilRow& row) {
    QVariantList v{row.code, row.description, row.pochvaId, row.litologyId,
                   row.priznakPrigodnId ? QVariant(*row.priznakPrigodnId) : QVariant()};
    for (int s : row.priznId) v << (s ? QVariant(s) : QVariant());
    v << row.percentG << row.heightG << row.percentGl << row.zi << row.zo;
    c.execList(QStringLiteral("INSERT INTO RegPochvy (Code, Description, PochvaID, LitologyID, PriznakPrigodnID, "
                              "PriznID1, PriznID2, PriznID3, PriznID4, PriznID5, PriznID6, PercentG, HeightG, "
                              "PercentGl, ZI, ZO) VALUES (%1)").arg(placeholders(v.size())), v);
    row.regPochvaId = c.lastInsertRowId();
    QVariantList z{QStringLiteral("Затраты")};
    for (int k = 1; k <= kCropCount; ++k) z << row.zv[k];
    for (int k = 1; k <= kCropCount; ++k) z << row.zu[k];
    c.execList(QStringLiteral("INSERT INTO Zatraty VALUES (NULL, %1)").arg(placeholders(z.size())), z);
    row.zatratyId = c.lastInsertRowId();
    QVariantList p{row.zorId, row.regPochvaId, row.agroZoneNo, row.area, row.zatratyId, row.calcPrigodn};
    for (int k = 1; k <= 14; ++k) p << row.vp[k];
    c.execList(QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area, ZatratyID, CalcPrigodn, "
                              "VP1, VP2, VP3, VP4, VP5, VP6, VP7, VP8, VP9, VP10, VP11, VP12, VP13, VP14) "
                              "VALUES (%1)").arg(placeholders(p.size())), p);
}

}  // namespace agrotest
