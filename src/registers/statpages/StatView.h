#pragma once
// Where a statistics table's figures are, for the grid and the chart: the first row's fields
// and the row stride, so that both read the figures in place.
#include "registers/statistics/DistrictStatistics.h"
#include <QString>
#include <QStringList>

namespace velm {

struct StatView {
    const char16_t* names = nullptr;  // Name of row 0; stride nameStride UTF-16 units
    const double* mean = nullptr;     // Mean[0] of row 0; the others likewise; stride doubles
    const double* min = nullptr;
    const double* max = nullptr;
    const double* count = nullptr;
    const double* totalMean = nullptr;
    const double* totalCount = nullptr;
    int stride = 0, nameStride = 0;
    int rows = 0;
    QStringList slotCaptions;  // one per slot: "Сегмент 1", ...

    int slotCount() const { return int(slotCaptions.size()); }
    QString name(int row) const;
    // Figure `which` (0 min, 1 mean, 2 max, 3 count) of slot k (1-based) in `row`.
    double figure(int row, int k, int which) const;
};

template <class Row>
StatView ViewOf(const registers::StatTable<Row>& t, const QStringList& captions) {
    StatView v;
    v.slotCaptions = captions;
    v.stride = int(sizeof(Row) / sizeof(double));
    v.nameStride = int(sizeof(Row) / sizeof(char16_t));
    v.rows = t.StatCount();
    if (t.Stats.empty()) return v;
    const Row& r = t.Stats.front();
    v.names = r.Name;
    v.mean = r.Mean;
    v.min = r.Min;
    v.max = r.Max;
    v.count = r.Count;
    v.totalMean = &r.TotalMean;
    v.totalCount = &r.TotalCount;
    return v;
}

// The display format of figure `which` in a statistics table: the minimum, mean and maximum (0 to
// 2) in the project's format of specific values, the count (3) whole; a zero shows as a dash.
QString StatFigureFormat(int which);
// The text a statistics table shows for figure `which` of that value; the chart marks its bars
// with it, so that a bar says what the table says.
QString StatFigureText(int which, double value);

// "<prefix>1" ... "<prefix>n".
QStringList NumberedCaptions(const QString& prefix, int n);

}  // namespace velm
