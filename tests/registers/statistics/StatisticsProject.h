// A project with plots in two districts and the region, in segments 1..3, without a segment,
// in segment 0 and in segment 15, with reference and capped use codes, a plot without a value
// and plots whose district code matches no node of the address tree.
#pragma once
#include "RegisterProject.h"
#include "registers/statistics/DistrictStatistics.h"

inline const QString kUnknownDistrict = QStringLiteral("3409900000000");

class StatisticsProject : public RegisterProject {
public:
    StatisticsProject();
    QList<velm::registers::StatNode> nodes() const;
    qint64 addSegmentPlot(const QString& kladr, const QVariant& segmentId, int calcNo, double area,
                          const QVariant& cost, const QVariant& scCost = {});
    // Values rounded to two digits, no minimum for calculation type 6: the settings the figures of
    // the tests are worked out with.
    void useTwoDigitsWithoutMinimum();
    qint64 seg1Ref = 0, seg2Capped = 0, seg3 = 0, seg0 = 0, seg15 = 0;
    qint64 cappedA = 0, cappedB = 0, refA1 = 0;
};
