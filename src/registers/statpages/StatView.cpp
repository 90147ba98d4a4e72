/*
 * Reads a statistics table's names and figures through the raw pointers and strides of a StatView.
 * Outside its rows and slots it returns empty text or zero. It also gives the display formats that
 * the grid and the chart share.
 */
#include "StatView.h"
#include "core/Functions.h"
#include "platform/DisplayFormat.h"

namespace velm {

QString StatView::name(int row) const {
    if (!names || row < 0 || row >= rows) return {};
    return registers::StatText(names + qint64(row) * nameStride);
}

double StatView::figure(int row, int k, int which) const {
    const double* base[] = {min, mean, max, count};
    if (which < 0 || which > 3 || !base[which] || row < 0 || row >= rows || k < 1 || k > slotCount()) return 0;
    // The figure is base + row · stride + (k - 1): with DISTRICT_STAT's stride of 83, mean of row
    // 2, slot 3 is Mean[0] + 168.
    return base[which][qint64(row) * stride + (k - 1)];
}

QString StatFigureFormat(int which) { return which == 3 ? QStringLiteral("#;#;-") : SetCostFormats(true).SCCost; }

QString StatFigureText(int which, double value) { return FormatFloat(StatFigureFormat(which), value); }

QStringList NumberedCaptions(const QString& prefix, int n) {
    QStringList out;
    for (int i = 1; i <= n; ++i) out << prefix + QString::number(i);
    return out;
}

}  // namespace velm
