/*
 * These functions read the diagram points for the soil rows of one land user, or of all land users
 * whose address matches a pattern. Pie kinds group rows by one column, summing their area or
 * counting them, and turn each group value into a name; groups that get the same name merge into
 * one slice. Bar kinds group by specific value and variety code, and multiply the specific value
 * by `kk` to give a land rent. Every value is rounded to a whole number only after summing.
 */
#include "SoilChart.h"
#include "platform/db/Statement.h"
#include <algorithm>
#include <cmath>

namespace velm::agro {

namespace {

// Label for groups without a known name; every such group merges into one slice.
const QString kUnknownGroup = QStringLiteral("?????");

// Halves to even, as the diagram's values are rounded.
double RoundWhole(double v) { return std::nearbyint(v); }

// Suitability of the soil variety: an empty sign counts as grassland.
QString SuitabilityName(const QVariant& v) {
    // Null maps to 2, so an empty sign and sign 2 get the same label and merge. Any value other
    // than 1 or 2 is unknown.
    const int sign = v.isNull() ? 2 : v.toInt();
    if (sign == 1) return QStringLiteral("Пашня");
    if (sign == 2) return QStringLiteral("Кормовые угодья");
    return kUnknownGroup;
}

QString LandUseName(const QVariant& v) {
    // A null value, or a code outside 1..3, falls into the unknown group.
    if (v.isNull()) return kUnknownGroup;
    switch (v.toInt()) {
    case 1: return QStringLiteral("Пашня");
    case 2: return QStringLiteral("Сенокос");
    case 3: return QStringLiteral("Пастбище");
    default: return kUnknownGroup;
    }
}

// The grouping column of a pie kind.
const char* GroupColumn(SoilChartKind k) {
    switch (k) {
    case SoilChartKind::AreaBySuitability:
    case SoilChartKind::CountBySuitability: return "RegPochvy.PriznakPrigodnID";
    case SoilChartKind::AreaByLandUse:
    case SoilChartKind::CountByLandUse: return "ZorPochvy.CalcPrigodn";
    // The sub-zone kinds land here. GroupColumn is called only for pie kinds.
    default: return "ZorPochvy.AgroZoneNo";
    }
}

// Count kinds read COUNT(*) (column 1); area kinds read the area sum (column 0).
bool CountsRows(SoilChartKind k) {
    return k == SoilChartKind::CountBySuitability || k == SoilChartKind::CountByLandUse ||
           k == SoilChartKind::CountBySubZone;
}

QString GroupLabel(SoilChartKind k, const QVariant& group) {
    switch (k) {
    case SoilChartKind::AreaBySuitability:
    case SoilChartKind::CountBySuitability: return SuitabilityName(group);
    case SoilChartKind::AreaByLandUse:
    case SoilChartKind::CountByLandUse: return LandUseName(group);
    // A sub-zone is labelled by its number as text.
    default: return group.isNull() ? kUnknownGroup : group.toString();
    }
}

}  // namespace

QStringList SoilChartKindNames() {
    return {QStringLiteral("Площади ПР в разрезе групп пригодности (исходные)"),
            QStringLiteral("Количество ПР в разрезе групп пригодности (исходные)"),
            QStringLiteral("Площади ПР в разрезе групп пригодности (рассчетные)"),
            QStringLiteral("Количество ПР в разрезе групп пригодности (рассчетные)"),
            QStringLiteral("Площади ПР в разрезе агроподзон"),
            QStringLiteral("Количество ПР в разрезе агроподзон"),
            QStringLiteral("УПЗР по почвенным разностям"),
            QStringLiteral("Площади почвенных разностей"),
            QStringLiteral("УПЗР и площади почвенных разностей"),
            QStringLiteral("Соотношение УПЗР и площади ПР")};
}

// Pie kinds get empty titles.
SoilChartAxes SoilChartAxisTitles(SoilChartKind kind) {
    const QString rent = QStringLiteral("УПЗР (руб./га)");
    const QString area = QStringLiteral("Площадь (га)");
    const QString code = QStringLiteral("Код ПР");
    switch (kind) {
    case SoilChartKind::RentByVariety: return {rent, code};
    case SoilChartKind::AreaByVariety: return {area, code};
    case SoilChartKind::RentAndAreaByVariety: return {QStringLiteral("УПЗР (руб./га), Площадь (га)"), code};
    case SoilChartKind::AreaByRent: return {area, rent};
    default: return {};
    }
}

std::vector<SoilChartPoint> ReadSoilChart(const db::Connection& c, SoilChartKind kind,
                                          const SoilChartSelection& selection, double kk) {
    const QString from = QStringLiteral(
        " FROM (ZorPochvy LEFT JOIN RegPochvy ON ZorPochvy.RegPochvaID = RegPochvy.ID)"
        " LEFT JOIN Zors ON ZorPochvy.ZorID = Zors.ID WHERE ");
    // A land user ID above 0 selects that land user's rows; otherwise the address pattern is used.
    // Both conditions bind to the same parameter ?1.
    const QString where = selection.zorId > 0 ? QStringLiteral("ZorPochvy.ZorID = ?1")
                                              : QStringLiteral("Zors.KLADR LIKE ?1");
    const QVariant bound = selection.zorId > 0 ? QVariant(selection.zorId) : QVariant(selection.addressPattern);
    std::vector<SoilChartPoint> points;
    if (IsPieKind(kind)) {
        const QString group = QString::fromLatin1(GroupColumn(kind));
        // Result columns: 0 is the area sum, 1 the row count, 2 the group value. The group column
        // comes from GroupColumn's fixed strings.
        db::Statement s = c.prepare(QStringLiteral("SELECT SUM(ZorPochvy.Area), COUNT(*), ") + group + from + where +
                                    QStringLiteral(" GROUP BY ") + group + QStringLiteral(" ORDER BY ") + group);
        s.bind(1, bound);
        // Groups that share a name (an empty sign and grassland, unknown land uses) are one slice.
        std::vector<std::pair<QString, double>> sums;
        while (s.step()) {
            const QString label = GroupLabel(kind, s.value(2));
            const double v = CountsRows(kind) ? s.value(1).toDouble() : s.value(0).toDouble();
            // The linear search keeps labels in first-seen order, which follows ORDER BY on the
            // group value. Example: group NULL with area 3 and group 2 with area 5 both become
            // grassland, giving one slice of 8.
            auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& p) { return p.first == label; });
            if (it == sums.end()) sums.emplace_back(label, v);
            else it->second += v;
        }
        // The merged total is rounded once; `second` stays 0 for pies.
        for (const auto& [label, v] : sums) points.push_back({label, RoundWhole(v), 0});
        return points;
    }
    // Grouped by specific value and code, so a variety with two distinct specific values yields
    // two points. Columns: 0 area sum, 1 code, 2 SCCost.
    db::Statement s = c.prepare(QStringLiteral("SELECT SUM(ZorPochvy.Area), RegPochvy.Code, ZorPochvy.SCCost") + from +
                                where +
                                QStringLiteral(" GROUP BY ZorPochvy.SCCost, RegPochvy.Code"
                                               " ORDER BY ZorPochvy.SCCost, RegPochvy.Code"));
    s.bind(1, bound);
    while (s.step()) {
        const double area = s.value(0).toDouble();
        // Example: SCCost 120.4 with `kk` 10 gives a rent of 1204.
        const double rent = s.value(2).toDouble() * kk;
        SoilChartPoint p;
        p.label = s.value(1).toString();
        switch (kind) {
        case SoilChartKind::RentByVariety: p.value = RoundWhole(rent); break;
        case SoilChartKind::RentAndAreaByVariety:
            p.value = RoundWhole(rent);
            p.second = RoundWhole(area);
            break;
        case SoilChartKind::AreaByRent:
            p.value = RoundWhole(area);
            // Here the label is the rounded rent and the value is the area. Points whose rents
            // round alike remain separate points.
            p.label = QString::number(RoundWhole(rent), 'f', 0);
            break;
        // AreaByVariety: the area of each variety.
        default: p.value = RoundWhole(area); break;
        }
        points.push_back(p);
    }
    return points;
}

}  // namespace velm::agro
