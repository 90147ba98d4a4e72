/*
 * Writes a test project over the template schema: seven plots, one per calculation type, with
 * their type rows, a zone and the project's region code, then one filler row in each table still
 * empty, so every page opens over data.
 */
#include "SeededProject.h"
#include "core/schema/TemplateFile.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include <QStringList>

using namespace velm;

// A plot of every calculation type with its type row, then one row in every table still empty,
// every column filled with a value of its declared kind (rows a constraint refuses are left out).
void SeedProject(const QString& path) {
    // The template gives the schema every statement below relies on.
    schema::WriteTemplate(path);
    db::Connection c(path);
    // Plot N has CalcNo N and its row in TypeN; Type3 gets no row here, so it is left to the
    // filler loop below.
    c.exec("UPDATE ProjectData2 SET VarValue = '6800000000000' WHERE VarName = 'KLADR';"
           "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, Cost, SCCost) VALUES"
           " (1, '68:01:0000001:0001', '68:01:0000001:0001', 1, 100, '6800100000000', 10, 0.1),"
           " (2, '68:01:0000002:0001', '68:01:0000002:0001', 2, 10, '6800100000000', 5000, 500),"
           " (3, '68:01:0000003:0001', '68:01:0000003:0001', 3, 20, '6800100000000', NULL, NULL),"
           " (4, '68:01:0000004:0001', '68:01:0000004:0001', 4, 30, '6800100000000', 900, 30),"
           " (5, '68:01:0000005:0001', '68:01:0000005:0001', 5, 40, '6800100000000', NULL, 77),"
           " (6, '68:01:0000006:0001', '68:01:0000006:0001', 6, 50, '6800100000000', 700, 14),"
           " (7, '68:01:0000007:0001', '68:01:0000007:0001', 7, 60, '6800100000000', 600, 10);"
           "INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'Заря', '6800100000000');"
           "INSERT INTO Type1 (ParcelID, ZorID) VALUES (1, 1);"
           "INSERT INTO Type2 (ParcelID) VALUES (2);"
           "INSERT INTO Type4 (ParcelID) VALUES (4);"
           "INSERT INTO Type5 (ParcelID, BorderPerimetrs, BorderSCCosts) VALUES (5, '40;60', '100,5;200');"
           "INSERT INTO Type6 (ParcelID) VALUES (6);"
           "INSERT INTO Type7 (ParcelID) VALUES (7);");
    // Table names come from sqlite_master, leaving out SQLite's own tables.
    QStringList tables;
    for (db::Statement st = c.prepare("SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%'");
         st.step();)
        tables << st.text(0);
    for (const QString& table : tables) {
        // Tables seeded above are skipped, so their rows stay exactly as written.
        if (c.scalar(QStringLiteral("SELECT COUNT(*) FROM [%1]").arg(table)).toInt() > 0) continue;
        QStringList names, values;
        for (db::Statement st = c.prepare(QStringLiteral("PRAGMA table_info([%1])").arg(table)); st.step();) {
            const QString type = st.text(2).toUpper();
            names << QLatin1Char('[') + st.text(1) + QLatin1Char(']');
            // The value is chosen from the declared type by substring, tested in this order:
            // INTEGER gets 1, VARCHAR(50) gets '1', DATETIME gets the fixed timestamp, BLOB gets
            // NULL, and anything else, such as REAL, gets 1.5.
            values << (type.contains("INT") ? "1"
                       : type.contains("CHAR") || type.contains("TEXT") || type.contains("MEMO") ? "'1'"
                       : type.contains("DATE") ? "'2020-01-01 00:00:00'"
                       : type.contains("BLOB") ? "NULL"
                                               : "1.5");
        }
        // An insert that throws, such as a row a constraint refuses, is dropped: its table stays
        // empty and the loop goes on to the next table.
        try {
            c.exec(QStringLiteral("INSERT INTO [%1] (%2) VALUES (%3)").arg(table, names.join(','), values.join(',')));
        } catch (const std::exception&) {
        }
    }
}
