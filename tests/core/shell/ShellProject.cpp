#include "ShellProject.h"
#include "platform/db/Connection.h"

void CreateShellProject(const QString& path) {
    velm::db::Connection c(path, velm::db::Connection::Mode::ReadWriteCreate);
    c.exec(QStringLiteral(
        "CREATE TABLE Parcels (ID INTEGER PRIMARY KEY AUTOINCREMENT, CadastralNo TEXT, KLADR TEXT, CalcNo INTEGER, "
        "  Area REAL, SCCost REAL, Cost REAL);"
        "CREATE TABLE ZorPochvy (ZorID INTEGER, RegPochvaID INTEGER, AgroZoneNo INTEGER, Area REAL, SCCost REAL);"
        "CREATE TABLE MejCosts (ID INTEGER PRIMARY KEY AUTOINCREMENT, Ot REAL, Do REAL, Cost REAL, PerGa INTEGER);"
        "CREATE TABLE ProjectData2 (VarName TEXT(255), VarValue TEXT(255));"
        "CREATE TABLE Logs (ID INTEGER PRIMARY KEY AUTOINCREMENT, Comp TEXT, CompUser TEXT, BaseUser TEXT, "
        "  StartTime DATETIME, EndTime DATETIME, \"Count\" INTEGER, ObjectID INTEGER, OperationID INTEGER);"
        "CREATE TABLE Objects (ID INTEGER PRIMARY KEY AUTOINCREMENT, ProgName TEXT, ObjName TEXT);"
        "CREATE TABLE Operations (ID INTEGER PRIMARY KEY AUTOINCREMENT, ProgName TEXT, OpName TEXT);"
        "INSERT INTO Objects (ProgName, ObjName) VALUES ('aNewBase', 'Новая база данных'), "
        "  ('aParcels', 'Все земельные участки'), ('aProperties_', 'Настройки');"
        "INSERT INTO Operations (ProgName, OpName) VALUES ('frmNewDB', 'Создание базы данных'), "
        "  ('tbEdit', 'Редактирование');"
        "INSERT INTO ProjectData2 (VarName, VarValue) VALUES ('TypeCost6', '0'), ('LenSCCost', '4'), "
        "  ('LenCost', '4'), ('XMLDateFmt', 'ГГГГ-ММ-ДД'), ('PP', '10'), ('KK', '0.05'), "
        "  ('EnterCost6', ''), ('EnterSCCost6', '');"));
}

void AddPlots(const QString& path, int count) {
    velm::db::Connection c(path);
    velm::db::Transaction t(c);
    velm::db::Statement st = c.prepare(QStringLiteral(
        "INSERT INTO Parcels (CadastralNo, KLADR, CalcNo, Area, SCCost, Cost) VALUES (?1, '3400000000000', ?2, ?3, ?4, ?5)"));
    for (int i = 0; i < count; ++i) {
        const int calc = i % 7 + 1;
        st.reset();
        st.bind(1, QStringLiteral("34:%1:%2:%3").arg(i % 40, 2, 10, QLatin1Char('0')).arg(i / 1000, 7, 10, QLatin1Char('0')).arg(i % 1000));
        st.bind(2, calc);
        st.bind(3, 1000.0 + i % 500);
        st.bind(4, calc == 1 ? QVariant(12.5) : QVariant());
        st.bind(5, calc == 1 ? QVariant(12500.0) : QVariant());
        st.exec();
    }
    t.commit();
}
