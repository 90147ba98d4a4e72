/*
 * Values type-5 plots from their neighbours. AdjacentSpecificValue pairs the perimeter-share list
 * with the neighbour-value list item by item and sums share * value / 100. It returns either the
 * rounded sum or, through Type5Gap, the reason there is none. ValueType5List reads the whole plot
 * list first, then writes each plot's SCCost by ID inside one transaction, counting each plot
 * under its gap and naming the plots whose lists need correcting. Type5EndMessage turns those
 * counts and names into the text shown when a run ends.
 */
#include "Type5Valuation.h"
#include "platform/db/Connection.h"
#include "platform/ComputedFigure.h"
#include "platform/db/SqlFunctions.h"
#include <cmath>
#include "platform/TypedNumber.h"
#include "platform/ValueRanges.h"

namespace velm::registers {

QStringList NeighbourItems(const QString& text) { return ListItems(text); }

std::optional<double> ItemFigure(const QString& item) { return ReadFigure(item); }

std::optional<double> AdjacentSpecificValue(const QString& perimeters, const QString& values, Type5Gap* gap,
                                            QString* noFigure) {
    const QStringList shares = NeighbourItems(perimeters);
    const QStringList costs = NeighbourItems(values);
    double sum = 0;
    bool badItems = false;
    QString unread;
    // Items are summed only when there are at least as many shares as values; shares past the last
    // value are ignored. For example, shares "50;50;20" and values "1000;2000" give 0.5*1000 +
    // 0.5*2000 = 1500.
    if (shares.size() >= costs.size())
        for (int i = 0; i < costs.size() && unread.isEmpty(); ++i) {
            const auto share = ItemFigure(shares[i]), value = ItemFigure(costs[i]);
            // An item that is no figure is named, never read as 0.
            if (!share || !value) {
                unread = !share ? shares[i] : costs[i];
                break;
            }
            // "!(... )" also holds for a figure past every number.
            if (!(*share >= 0 && *share <= 100) || !(*value >= 0 && std::isfinite(*value))) badItems = true;
            // A bad item is still added, so the sum stays defined; the BadItems check below
            // decides before the sum is used.
            sum += *share * *value * 0.01;
        }
    // The order of these tests picks one reason when several hold. For example, a list with an
    // unreadable third item reports NoFigure even if an earlier share was 150 %. Range is tested
    // before the 0.0001 floor.
    const Type5Gap why = costs.isEmpty()                  ? Type5Gap::NoNeighbours
                         : shares.size() < costs.size()   ? Type5Gap::FewerShares
                         : !unread.isEmpty()              ? Type5Gap::NoFigure
                         : badItems                       ? Type5Gap::BadItems
                         : !ValueInRange(sum)             ? Type5Gap::OutOfRange
                         : !(sum > 0.0001)                ? Type5Gap::NotPositive
                                                          : Type5Gap::None;
    if (gap) *gap = why;
    // The string is cleared for any other gap, so a caller reusing it across plots never sees an
    // earlier plot's item.
    if (noFigure) *noFigure = why == Type5Gap::NoFigure ? unread : QString();
    if (why != Type5Gap::None) return std::nullopt;
    // The value is rounded half-even to the six decimals it is stored with.
    return db::roundHalfEven(sum, 6);
}

Type5Result ValueType5List(db::Connection& c, const ListQuery& list, const RunControl& control) {
    // Read the list first: the plots are written after the reading statement has ended.
    struct Plot {
        qint64 id;
        QString perimeters, values, number;
        double area;
    };
    std::vector<Plot> plots;
    {
        // Without a given order the plots go by ParcelID, so the order of writes, and where a
        // cancel stops, does not vary between runs.
        db::Statement rows = c.prepare(QStringLiteral("SELECT ParcelID, BorderPerimetrs, BorderSCCosts, CadastralNo, Area "
                                                      "FROM (%1) ORDER BY %2")
                                           .arg(list.sql, list.orderClause.isEmpty() ? QStringLiteral("ParcelID") : list.orderClause));
        BindParams(rows, list.params);
        // A NULL area becomes NaN, which later means "no area" and skips the range check on the
        // plot's value.
        while (rows.step())
            plots.push_back({rows.int64(0), rows.text(1), rows.text(2), rows.text(3),
                             rows.isNull(4) ? std::nan("") : rows.real(4)});
    }
    Type5Result result;
    // The commit comes only after every plot is handled, so an exception from any write leaves the
    // run uncommitted.
    db::Transaction t(c);
    db::Statement write = c.prepare(QStringLiteral("UPDATE Parcels SET SCCost = ?1 WHERE ID = ?2"));
    const int total = int(plots.size());
    result.plotsListed = total;
    for (int i = 0; i < total; ++i) {
        if (control.cancelled()) {
            // The plots not reached are named as not valued: they hold no value of an earlier run.
            result.cancelled = true;
            // The plots not reached are set to NULL but not counted in plotsWritten or any gap, so
            // plotsListed minus plotsWritten is the number a cancel left out.
            for (int j = i; j < total; ++j) {
                write.reset();
                write.bind(1, QVariant());
                write.bind(2, plots[size_t(j)].id);
                write.exec();
            }
            break;
        }
        // Progress is reported at plots 0, 256, 512 and so on; the final report after the loop
        // always shows the full count.
        if (i % 256 == 0) control.report(i, total);
        Type5Gap gap = Type5Gap::None;
        const Plot& plot = plots[size_t(i)];
        QString noFigure;
        std::optional<double> value = AdjacentSpecificValue(plot.perimeters, plot.values, &gap, &noFigure);
        // The plot's value is its specific value times its area: that must be a figure in range
        // too (a plot without an area has no value to check).
        if (value && !std::isnan(plot.area) && !ValueInRange(*value * plot.area)) {
            value.reset();
            gap = Type5Gap::OutOfRange;
        }
        write.reset();
        write.bind(1, value ? QVariant(*value) : QVariant());
        write.bind(2, plots[size_t(i)].id);
        write.exec();
        // Every plot handled is counted, whether it was written with a value or with NULL.
        ++result.plotsWritten;
        // NoNeighbours, FewerShares and NotPositive are only counted. Only the gaps a user must
        // correct in the lists or values add a named plot.
        switch (gap) {
        case Type5Gap::None: ++result.plotsValued; break;
        case Type5Gap::NoNeighbours: ++result.noNeighbours; break;
        case Type5Gap::FewerShares: ++result.fewerShares; break;
        case Type5Gap::NotPositive: ++result.notPositive; break;
        case Type5Gap::BadItems:
            ++result.badItems;
            result.named.emplace_back(plot.number, QStringLiteral("доля периметра вне 0–100 % или отрицательный УПКС смежного участка"));
            break;
        case Type5Gap::NoFigure:
            ++result.noFigure;
            // A figure written in more digits than a figure keeps is a number all the same.
            result.named.emplace_back(plot.number, MoreDigitsThanKept(noFigure)
                                                       ? QStringLiteral("в списке смежных участков: %1").arg(NotAFigure(noFigure))
                                                       : QStringLiteral("в списке смежных участков не число: %1").arg(NotAFigure(noFigure)));
            break;
        case Type5Gap::OutOfRange:
            ++result.outOfRange;
            result.named.emplace_back(plot.number, QStringLiteral("УПКС или кадастровая стоимость не вычисляется в допустимых "
                                                                  "пределах (от 0 до 10^16)"));
            break;
        }
    }
    control.report(total, total);
    t.commit();
    return result;
}

QString Type5EndMessage(const Type5Result& result) {
    QString text = QStringLiteral("Рассчитаны УПКС участков: %1 из %2.").arg(result.plotsValued).arg(result.plotsListed);
    const std::pair<int, const char*> gaps[] = {
        {result.noNeighbours, "нет данных о смежных участках"},
        {result.fewerShares, "долей периметра меньше, чем УПКС смежных участков"},
        {result.notPositive, "сумма произведений долей периметра на УПКС смежных участков не больше 0,0001"},
        {result.noFigure, "в списке смежных участков не число"},
        {result.badItems, "доля периметра вне 0–100 % или отрицательный УПКС смежного участка"},
        {result.outOfRange, "значение не вычисляется в допустимых пределах"},
    };
    // Reasons with a zero count add nothing, so a clean run ends with the one summary sentence.
    for (const auto& [count, why] : gaps)
        if (count > 0) text += QStringLiteral(" Без значения (%1): %2.").arg(QString::fromUtf8(why)).arg(count);
    // At most 10 plots are listed. With 13 named plots, 10 lines appear, then "... и ещё участков:
    // 3".
    constexpr int kNamed = 10;
    for (int i = 0; i < int(result.named.size()) && i < kNamed; ++i)
        text += QStringLiteral("\nУчасток %1: %2.").arg(result.named[size_t(i)].first, result.named[size_t(i)].second);
    if (int(result.named.size()) > kNamed)
        text += QStringLiteral("\n... и ещё участков: %1").arg(int(result.named.size()) - kNamed);
    if (result.cancelled) text += QStringLiteral(" Расчет прерван пользователем.");
    return text;
}

}  // namespace velm::registers
