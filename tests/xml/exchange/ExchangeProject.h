#pragma once
// A project database for the exchange tests: the template written into a temporary folder,
// reached through a connection of the test's own.

#include "TempDir.h"

#include "platform/db/Connection.h"

#include <QVariant>

class ExchangeProject {
public:
    ExchangeProject();

    QString path() const { return dir.file(QStringLiteral("project.velm")); }
    QString file(const QString& name) const { return dir.file(name); }
    velm::db::Connection& db() { return connection; }
    // A plot with the given columns (name, value pairs from the program's own test tables).
    qint64 addPlot(const QVariantMap& columns);
    QVariant value(const QString& cadastralNo, const QString& column);
    int plotCount();

    TestDir dir;
    velm::db::Connection connection;
};
