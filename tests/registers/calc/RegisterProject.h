// A project file made from the template, with helpers that put plots, land users and soil
// rows into it the way the data module would (the plot's row in Parcels and in its type table).
#pragma once
#include "TempDir.h"
#include "platform/db/Connection.h"
#include "registers/calc/RegisterSettings.h"
#include <QList>
#include <QVariant>

namespace velm::registers { struct ListRequest; }

// Address codes of the tests: two districts of region 34, a town and a village of the first.
inline const QString kRegion = QStringLiteral("3400000000000");
inline const QString kDistrictA = QStringLiteral("3400100000000");
inline const QString kDistrictB = QStringLiteral("3400200000000");
inline const QString kVillageA = QStringLiteral("3400100000100");

struct PlotRow {
    QString cadastralNo;
    int calcNo = 1;
    double area = 100;
    QString kladr = kDistrictA;
    QVariant scCost, cost;
    QVariant servitut, servitutPercent, avScCost, curCost;
};

class RegisterProject {
public:
    RegisterProject();
    velm::db::Connection db;

    qint64 addPlot(const PlotRow& p);
    qint64 addLandUser(const QString& name, const QString& kladr);
    void addSoilRow(qint64 landUserId, double areaHa, const QVariant& scCostPerHa);
    void linkType1(qint64 plotId, qint64 landUserId);
    void setVar(const QString& name, const QString& value);
    velm::registers::RegisterSettings settings() const;
    QVariant plotValue(qint64 plotId, const QString& column) const;
    // One computed column of one plot, read through the register list of `calcType`.
    QVariant listed(int calcType, qint64 plotId, const QString& column);
    // The keys of a register list in the order the database's ORDER BY gives them.
    QList<qint64> keysBySql(const velm::registers::ListRequest& r);

private:
    TestDir dir_;
    int nextSoil_ = 1;
};
