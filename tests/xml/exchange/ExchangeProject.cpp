/*
 * Gives each test a fresh project database: the template is written to the temporary folder before
 * the connection opens it. addPlot inserts a Parcels row from column-value pairs and returns its
 * row id; value and plotCount read back through the same connection.
 */
#include "ExchangeProject.h"

#include "core/schema/TemplateFile.h"

#include <QStringList>

ExchangeProject::ExchangeProject()
{
    velm::schema::WriteTemplate(path());
    connection.open(path());
}

qint64 ExchangeProject::addPlot(const QVariantMap& columns)
{
    QStringList names;
    QStringList marks;
    QVariantList values;
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        names << velm::db::quoteIdentifier(it.key());
        // Placeholders are numbered ?1, ?2, ... in the map's key order, so they line up with
        // values.
        marks << QStringLiteral("?%1").arg(marks.size() + 1);
        values << it.value();
    }
    connection.execList(QStringLiteral("INSERT INTO Parcels (%1) VALUES (%2)").arg(names.join(','), marks.join(',')), values);
    return connection.lastInsertRowId();
}

QVariant ExchangeProject::value(const QString& cadastralNo, const QString& column)
{
    return connection.scalar(QStringLiteral("SELECT %1 FROM Parcels WHERE CadastralNo = ?1").arg(velm::db::quoteIdentifier(column)),
                             {cadastralNo});
}

int ExchangeProject::plotCount() { return connection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(); }
