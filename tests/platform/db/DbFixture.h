/*
 * Gives each test a fresh database file in a temporary directory, creates four tables and seeds
 * them before any test body runs. ZorPochvy has no rowid, so its rows are identified only by the
 * (ZorID, RegPochvaID, AgroZoneNo) key. The five parcels get IDs 1 to 5 from AUTOINCREMENT, so a
 * test's next appended parcel gets 6. kSoilRowsSql joins the soil rows to their region code and
 * their land user's name, and adds a computed Cost column.
 */
#pragma once
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "TempDir.h"
#include <gtest/gtest.h>

// A small valuation-like database in a real file: plots, land users, regional soils and the
// soil rows of land users keyed by a triple, as the data module's datasets see them.
class DbFixture : public ::testing::Test {
protected:
    // The connection is opened before any exec. Tables and rows are created before addParcels,
    // whose inserts need Parcels to exist.
    void SetUp() override {
        conn.open(dir.file("test.velm"), velm::db::Connection::Mode::ReadWriteCreate);
        conn.exec(R"(
            CREATE TABLE Parcels (ID INTEGER PRIMARY KEY AUTOINCREMENT, CadastralNo VARCHAR(40),
                CadastralNo2 VARCHAR(40), Name VARCHAR(100), Area DOUBLE, CalcNo INTEGER, SCCost DOUBLE,
                DateRecord DATETIME);
            CREATE TABLE Zors (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name VARCHAR(255), KLADR VARCHAR(20));
            CREATE TABLE RegPochvy (ID INTEGER PRIMARY KEY AUTOINCREMENT, Code VARCHAR(14), Description VARCHAR(255));
            CREATE TABLE ZorPochvy (ZorID INTEGER NOT NULL, RegPochvaID INTEGER NOT NULL,
                AgroZoneNo INTEGER NOT NULL, Area DOUBLE, ZOR INTEGER, SCCost DOUBLE,
                PRIMARY KEY (ZorID, RegPochvaID, AgroZoneNo)) WITHOUT ROWID;
            INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'Колхоз Заря', '6100000000000'), (2, 'ООО Ёлочка', '6100000000000');
            INSERT INTO RegPochvy (ID, Code, Description) VALUES (1, 'Ч1', 'Чернозем'), (2, 'К2', 'Каштановая');
            INSERT INTO ZorPochvy VALUES (1, 1, 1, 10.5, 0, NULL), (1, 2, 1, 4.25, 0, NULL), (2, 1, 2, 7, 1, NULL);
        )");
        // Every parcel gets CalcNo 1, so a join of CalcNo to Zors.ID finds land user 1 for each of
        // them.
        addParcels({{"61:44:0050702:0012", "Участок Волгоград", 100},
                    {"61:44:0050702:0013", "участок ВОЛГОГРАД-2", 200},
                    {"61:44:0050702:0014", "Ёлкино поле", 300},
                    {"61:44:0050702:0015", "Дачный", 400},
                    {"61:44:0050702:0016", "Лесной", 500}});
    }

    // One seed row for Parcels; its cadastral number is written to both CadastralNo and
    // CadastralNo2.
    struct Plot {
        const char* cadastralNo;
        const char* name;
        double area;
    };
    // All rows go in under one transaction that is committed only after the last insert.
    void addParcels(std::initializer_list<Plot> plots) {
        velm::db::Transaction tx(conn);
        for (const auto& p : plots)
            conn.exec("INSERT INTO Parcels (CadastralNo, CadastralNo2, Name, Area, CalcNo) VALUES (?, ?, ?, ?, 1)",
                      {QString::fromUtf8(p.cadastralNo), QString::fromUtf8(p.cadastralNo), QString::fromUtf8(p.name), p.area});
        tx.commit();
    }

    // Tests read an invalid QVariant from this as "no such row".
    QVariant scalar(const QString& sql, std::initializer_list<QVariant> params = {}) { return conn.scalar(sql, params); }

    // Declared before conn, so the connection is destroyed before the temporary directory.
    TestDir dir;
    velm::db::Connection conn;
};

// Soil rows of land users joined with their names, as the soil-row page reads them.
inline const char* kSoilRowsSql =
    "SELECT ZorPochvy.*, Zors.Name AS ZorsName, RegPochvy.Code, RegPochvy.Description, (ZorPochvy.SCCost * 1) AS Cost\n"
    "FROM (ZorPochvy LEFT JOIN RegPochvy ON ZorPochvy.RegPochvaID = RegPochvy.ID)\n"
    "LEFT JOIN Zors ON ZorPochvy.ZorID = Zors.ID\n"
    "ORDER BY RegPochvy.Code, ZorPochvy.ZorID";
