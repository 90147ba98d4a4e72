/*
 * Gives the reason a computed figure is out of range in words, quotes computed figures, and offers
 * ValueInRange to SQL as in_value_range.
 */
#include "ComputedFigure.h"
#include "FigureText.h"
#include "ValueRanges.h"
#include <sqlite3.h>

namespace velm {

QString ValueRangeFault(double v) {
    if (ValueInRange(v)) return {};
    // NaN is tested before the sign because it also fails v < 0 and would otherwise be reported as
    // too large.
    if (std::isnan(v)) return QStringLiteral("не может быть вычислено");
    if (v < 0) return QStringLiteral("получается отрицательным");
    return QStringLiteral("слишком велико (не меньше 10^16)");
}

QString QuotedComputedFigure(double v, int decimals) {
    if (!std::isfinite(v) || decimals < 0) return ShownFigure(v);
    return FixedFigure(v, decimals);
}

namespace {

void inValueRange(sqlite3_context* ctx, int, sqlite3_value** argv) {
    const int type = sqlite3_value_type(argv[0]);
    // Only real or integer values are checked; text, blobs and NULL give NULL even when they would
    // convert to a number in range.
    if ((type == SQLITE_FLOAT || type == SQLITE_INTEGER) && ValueInRange(sqlite3_value_double(argv[0])))
        sqlite3_result_value(ctx, argv[0]);
    else
        sqlite3_result_null(ctx);
}

}  // namespace

void RegisterValueRangeFunction(sqlite3* db) {
    // Depends on its argument alone: harmless in a project's own views.
    sqlite3_create_function(db, "in_value_range", 1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                            inValueRange, nullptr, nullptr);
}

}  // namespace velm
