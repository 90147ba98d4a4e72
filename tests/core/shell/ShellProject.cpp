/*
 * Builds test projects: CreateShellProject writes the template database to a path, and AddPlots
 * fills its Parcels table through one prepared statement that is reset and rebound for each row,
 * inside a single committed transaction.
 */
#include "ShellProject.h"
#include "core/schema/TemplateFile.h"
#include "platform/db/Connection.h"

void CreateShellProject(const QString& path) { velm::schema::WriteTemplate(path); }

void AddPlots(const QString& path, int count) {
    velm::db::Connection c(path);
    velm::db::Transaction t(c);
    velm::db::Statement st = c.prepare(QStringLiteral(
        "INSERT INTO Parcels (CadastralNo, CadastralNo2, KLADR, CalcNo, Area, SCCost, Cost) "
        "VALUES (?1, ?1, '6800000000000', ?2, ?3, ?4, ?5)"));
    for (int i = 0; i < count; ++i) {
        const int calc = i % 7 + 1;
        st.reset();
        // For i = 1234 the number is 68:34:0000001:0234, and ?1 fills both number columns.
        st.bind(1, QStringLiteral("68:%1:%2:%3")
                       .arg(i % 40, 2, 10, QLatin1Char('0'))
                       .arg(i / 1000, 7, 10, QLatin1Char('0'))
                       .arg(i % 1000, 4, 10, QLatin1Char('0')));
        st.bind(2, calc);
        st.bind(3, 1000.0 + i % 500);
        st.bind(4, calc == 1 ? QVariant(12.5) : QVariant());
        // Cost equals 12.5 times the Area bound above.
        st.bind(5, calc == 1 ? QVariant(12500.0 + i % 500 * 12.5) : QVariant());
        st.exec();
    }
    t.commit();
}
