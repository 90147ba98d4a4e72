#pragma once
// Synthetic parcels for the LandValuation benchmark, made on the fly like rows read from a
// query: ordered by cadastral number, two regions, districts of 12,500 and blocks of 100
// parcels, values as numbers (both contenders print them with the export's own formatting).

#include <QString>

#include <cmath>

namespace velm::bench {

struct ParcelRow {
    QString region;    // "23"
    QString district;  // "23:05"
    QString number;    // "23:05:0000012:0034", as received
    double specific;
    double cost;
};

inline ParcelRow MakeParcelRow(int i, int total)
{
    const int regionIndex = i < total * 3 / 5 ? 0 : 1;
    const int local = regionIndex == 0 ? i : i - total * 3 / 5;
    const QString region = QString::number(23 + regionIndex);
    const QString district = region + QLatin1Char(':') + QString::number(1 + local / 12500).rightJustified(2, QLatin1Char('0'));
    const QString number = district + QLatin1Char(':') + QString::number(1 + local / 100).rightJustified(7, QLatin1Char('0'))
                           + QLatin1Char(':') + QString::number(1 + local % 100).rightJustified(4, QLatin1Char('0'));
    const double specific = 10.0 + (i % 9973) * 0.37;
    const double area = 500.0 + (i % 311) * 25.0;
    const double cost = std::round(specific * area * 100) / 100;
    return {region, district, number, specific, cost};
}

// Header values as the export's dialog fills them.
struct HeaderValues {
    QString date = QStringLiteral("2026-01-01");
    QString senderKod = QStringLiteral("2300001");
    QString senderName = QStringLiteral("Департамент имущественных отношений");
    QString dateUpload = QStringLiteral("2026-12-12");
    QString recipientKod = QStringLiteral("0023");
    QString recipientName = QStringLiteral("Филиал ФГБУ по Краснодарскому краю");
};

// The export's file limits: measured every 2500 parcels, in characters.
constexpr int kMeasureEvery = 2500;
constexpr qint64 kNewFileAbove = 4500000;
constexpr qint64 kNoNewRegionFrom = 4000000;

}  // namespace velm::bench
