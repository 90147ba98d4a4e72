#include "StatisticsProject.h"

namespace {
qint64 addSegment(velm::db::Connection& db, int no, const QString& code) {
    db.exec(QStringLiteral("INSERT INTO Segments (NameVRI, CodeCalcVRI, SegmentNo) VALUES ('s', ?1, ?2)"), {code, no});
    return db.lastInsertRowId();
}
}  // namespace

StatisticsProject::StatisticsProject() {
    seg1Ref = addSegment(db, 1, QStringLiteral("01:087"));
    seg2Capped = addSegment(db, 2, QStringLiteral("01:182"));
    seg3 = addSegment(db, 3, QStringLiteral("02:001"));
    seg0 = addSegment(db, 0, QStringLiteral("02:002"));
    seg15 = addSegment(db, 15, QStringLiteral("02:003"));
    // District A: two reference plots (one valued by its specific value), a capped plot,
    // plots without a segment, in segment 0 and in segment 15.
    refA1 = addSegmentPlot(kDistrictA, seg1Ref, 2, 100, 1000.0);
    addSegmentPlot(kDistrictA, seg1Ref, 5, 300, {}, 2.5);
    cappedA = addSegmentPlot(kDistrictA, seg2Capped, 2, 50, 4000.0);
    addSegmentPlot(kDistrictA, {}, 2, 20, 300.0);
    addSegmentPlot(kDistrictA, seg0, 2, 10, 70.0);
    addSegmentPlot(kDistrictA, seg15, 4, 40, 900.0);
    // District B: no reference plot; a capped plot and a segment-3 plot without any value.
    cappedB = addSegmentPlot(kDistrictB, seg2Capped, 2, 80, 640.0);
    addSegmentPlot(kDistrictB, seg3, 2, 60, {});
    addSegmentPlot(kDistrictB, seg3, 7, 40, 123.45678);
    // A plot carrying the region's own code, and one of a district the tree does not have.
    addSegmentPlot(kRegion, seg3, 2, 5, 50.0);
    addSegmentPlot(kUnknownDistrict, seg1Ref, 2, 1000, 1.0);
}

qint64 StatisticsProject::addSegmentPlot(const QString& kladr, const QVariant& segmentId, int calcNo, double area,
                                         const QVariant& cost, const QVariant& scCost) {
    PlotRow p;
    p.kladr = kladr;
    p.calcNo = calcNo;
    p.area = area;
    p.cost = cost;
    p.scCost = scCost;
    const qint64 id = addPlot(p);
    db.exec(QStringLiteral("UPDATE Parcels SET SegmentID = ?1 WHERE ID = ?2"), {segmentId, id});
    return id;
}

void StatisticsProject::useTwoDigitsWithoutMinimum() {
    setVar(QStringLiteral("LenSCCost"), QStringLiteral("2"));
    setVar(QStringLiteral("LenCost"), QStringLiteral("2"));
    setVar(QStringLiteral("TypeCost6"), QStringLiteral("0"));
    setVar(QStringLiteral("EnterCost6"), QStringLiteral("0"));
}

QList<velm::registers::StatNode> StatisticsProject::nodes() const {
    return {{QStringLiteral("Область"), kRegion},
            {QStringLiteral("Район А"), kDistrictA},
            {QStringLiteral("Район Б"), kDistrictB}};
}
