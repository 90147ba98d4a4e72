/*
 * Implements the test project: a template file in a temporary directory, rows added with bound
 * parameters, and register lists read back by wrapping the SQL that BuildRegisterList gives. Plot
 * and soil helpers share one counter, and settings are read anew on each call.
 */
#include "RegisterProject.h"
#include "core/schema/TemplateFile.h"
#include "platform/SqlText.h"
#include "registers/calc/RegisterList.h"
#include <gtest/gtest.h>

RegisterProject::RegisterProject() {
    const QString path = dir_.file(QStringLiteral("project.velm"));
    velm::schema::WriteTemplate(path);
    db.open(path);
    // Soil rows refer to agro-zone 1. OR IGNORE keeps this insert from failing when the template
    // already has that row.
    db.exec(QStringLiteral("INSERT OR IGNORE INTO AgroZones (No) VALUES (1)"));
}

qint64 RegisterProject::addPlot(const PlotRow& p) {
    // A default cadastral number is derived from the counter that addSoilRow also advances, so
    // each call gets a different number.
    const QString no = p.cadastralNo.isEmpty() ? QStringLiteral("34:01:0000001:%1").arg(nextSoil_ + 1000) : p.cadastralNo;
    db.exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SCCost, Cost, Servitut, "
                           "ServitutPercent, AvSCCost, CurCost) VALUES (?1, ?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10)"),
            {no, p.calcNo, p.area, p.kladr, p.scCost, p.cost, p.servitut, p.servitutPercent, p.avScCost, p.curCost});
    ++nextSoil_;
    const qint64 id = db.lastInsertRowId();
    // The type table is named from calcNo, so calcNo must name an existing Type table.
    db.exec(QStringLiteral("INSERT INTO Type%1 (ParcelID) VALUES (?1)").arg(p.calcNo), {id});
    return id;
}

qint64 RegisterProject::addLandUser(const QString& name, const QString& kladr) {
    db.exec(QStringLiteral("INSERT INTO Zors (Name, KLADR) VALUES (?1, ?2)"), {name, kladr});
    return db.lastInsertRowId();
}

void RegisterProject::addSoilRow(qint64 landUserId, double areaHa, const QVariant& scCostPerHa) {
    const int soil = nextSoil_++;
    db.exec(QStringLiteral("INSERT INTO RegPochvy (ID, Code) VALUES (?1, ?2)"), {soil, QString::number(soil)});
    db.exec(QStringLiteral("INSERT INTO ZorPochvy (ZorID, RegPochvaID, AgroZoneNo, Area, SCCost) VALUES (?1, ?2, 1, ?3, ?4)"),
            {landUserId, soil, areaHa, scCostPerHa});
}

void RegisterProject::linkType1(qint64 plotId, qint64 landUserId) {
    db.exec(QStringLiteral("UPDATE Type1 SET ZorID = ?1 WHERE ParcelID = ?2"), {landUserId, plotId});
}

void RegisterProject::setVar(const QString& name, const QString& value) {
    // OR REPLACE lets a test set a variable again and overwrite a row whose key conflicts.
    db.exec(QStringLiteral("INSERT OR REPLACE INTO ProjectData2 (VarName, VarValue) VALUES (?1, ?2)"), {name, value});
}

// Settings are read from the database on every call, so a setVar made earlier in the test is
// already seen.
velm::registers::RegisterSettings RegisterProject::settings() const { return velm::registers::ReadRegisterSettings(db); }

QVariant RegisterProject::plotValue(qint64 plotId, const QString& column) const {
    return db.scalar(QStringLiteral("SELECT %1 FROM Parcels WHERE ID = ?1").arg(velm::db::quoteIdentifier(column)), {plotId});
}

QVariant RegisterProject::listed(int calcType, qint64 plotId, const QString& column) {
    velm::registers::ListRequest r;
    r.calcType = calcType;
    const velm::registers::ListQuery q = velm::registers::BuildRegisterList(db, settings(), r);
    // Wraps the list's SQL as a subquery and selects one plot by the list's key column, so the
    // value is the list's own computation.
    velm::db::Statement st = db.prepare(QStringLiteral("SELECT %1 FROM (%2) WHERE %3 = :plot")
                                            .arg(velm::db::quoteIdentifier(column), q.sql, q.keyColumn));
    QVariantMap params = q.params;
    params.insert(QStringLiteral("plot"), plotId);
    velm::registers::BindParams(st, params);
    // A plot missing from this page fails the test and names the column.
    EXPECT_TRUE(st.step()) << column.toStdString();
    return st.value(0);
}

QList<qint64> RegisterProject::keysBySql(const velm::registers::ListRequest& r) {
    const velm::registers::ListQuery q = velm::registers::BuildRegisterList(db, settings(), r);
    // Reads the keys in the order the list's own ORDER BY puts them, for comparison with the paged
    // dataset.
    velm::db::Statement st = db.prepare(q.orderedKeySql());
    velm::registers::BindParams(st, q.params);
    QList<qint64> keys;
    while (st.step()) keys << st.int64(0);
    return keys;
}
