/*
 * Values the type-3 plots subgroup by subgroup, writing SCCost and Cost into Parcels and recording
 * in an ApplicationResult what was written, left out and out of range. ApplyStoredModels takes
 * each subgroup's condition from the caller, counts its plots and runs valueSubgroup in its own
 * transaction. valueSubgroup reads the Parcels3St row. It then either applies a reference plot's
 * specific value in bulk, or decodes a stored model and evaluates it plot by plot. A stop message
 * from one subgroup ends the run and clears the subgroups not reached. ApplicationEndMessage turns
 * the result into the closing text.
 */
#include "ModelApplication.h"
#include "Correlations.h"
#include "platform/ComputedFigure.h"
#include "platform/db/Connection.h"
#include <QRegularExpression>
#include <cmath>

namespace velm::model3 {

double EvaluateStoredModel(AspCode kind, const StoredModel& model, const std::vector<std::optional<double>>& values,
                           const std::vector<bool>& missingColumn) {
    const std::vector<double>& a = model.coefficients;
    const size_t m = model.factorColumns.size();
    // There must be one intercept plus one coefficient per factor, so two factors need three
    // coefficients.
    if (a.size() != m + 1) return kEvaluationError;
    double linear = a[0], product = a[0], exponent = 0.0;
    for (size_t i = 0; i < m; ++i) {
        // A factor column that Type3 lacks makes the plot an error rather than reading 0.
        if (i < missingColumn.size() && missingColumn[i]) return kEvaluationError;
        // An empty value counts as 0.
        double x = i < values.size() ? values[i].value_or(0.0) : 0.0;
        if (i < model.labels.size() && !model.labels[i].empty()) {
            try {
                // A labelled factor's code, truncated to an integer, is replaced by the value
                // QualitativeFactorValue gives for it. An unknown code ends as an error.
                x = QualitativeFactorValue(model.labels[i], static_cast<int>(std::trunc(x)));
            } catch (const ModelError&) {
                return kEvaluationError;
            }
        }
        // For a = {2, 0.5} and x = 4: linear gives 4, exponential gives 2·e^2, and multiplicative
        // gives 2·4^0.5 = 4.
        linear += a[i + 1] * x;
        exponent += a[i + 1] * x;
        if (kind == AspCode::Multiplicative) {
            product *= std::pow(x, a[i + 1]);
            // A negative base with a fractional power gives NaN, and overflow gives inf; both are
            // errors.
            if (!std::isfinite(product)) return kEvaluationError;
        }
    }
    switch (kind) {
    case AspCode::Linear: return linear;
    case AspCode::Multiplicative: return product;
    case AspCode::Exponential: return a[0] * std::exp(exponent);
    default: return kEvaluationError;
    }
}

PlotOutcome ClassifyModelValue(double y) {
    // Negatives are tested first, so they count as Cleared rather than OutOfRange.
    if (y < 0.0) return PlotOutcome::Cleared;
    if (ValueInRange(y)) return PlotOutcome::Written;
    if (y < kModelValueLimit) return PlotOutcome::OutOfRange;
    return PlotOutcome::Error;  // too large or not a number
}

namespace {

// The spaces at both ends let this text sit between a select list and the caller's condition.
const QString kPlotsOfType3 = QStringLiteral(" FROM Type3 LEFT JOIN Parcels ON Type3.ParcelID=Parcels.ID ");

bool isFactorColumnName(const QString& name) {
    // Only FF/FI names reach SQL as quoted identifiers; any other stored name is treated as a
    // missing column.
    static const QRegularExpression pattern(QStringLiteral("^(FF|FI)[0-9]+$"));
    return pattern.match(name).hasMatch();
}

int plotsOf(db::Connection& c, const QString& condition) {
    return c.scalar(QStringLiteral("SELECT COUNT(*)") + kPlotsOfType3 + condition).toInt();
}

void leaveOut(ApplicationResult& result, const SubgroupRef& group, const QString& reason, int plots) {
    // A count of zero adds no line.
    if (plots > 0) result.leftOut.push_back({group.name, reason, plots});
}

// The plots of a subgroup the run does not value lose what an earlier run gave them: a plot the
// end message names as not valued holds no value.
void leaveAllOut(db::Connection& c, ApplicationResult& result, const SubgroupRef& group, const QString& reason,
                 const QString& condition, int plots) {
    leaveOut(result, group, reason, plots);
    c.exec(QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE ID IN (SELECT Type3.ParcelID") +
           kPlotsOfType3 + condition + QStringLiteral(")"));
}

const QString kOutOfRange = QStringLiteral("УПКС или кадастровая стоимость не вычисляется в допустимых пределах "
                                          "(от 0 до 10^16), значение очищено");

void applyReferencePlot(db::Connection& c, double area, double marketCost, const QString& condition, ApplicationResult& result,
                        const SubgroupRef& group, int plots) {
    // The negated test also catches a NaN area.
    if (!(area > 0.000001)) {
        leaveAllOut(c, result, group, QStringLiteral("не задана площадь эталонного участка"), condition, plots);
        return;
    }
    // Example: a market cost of 1000000 and an area of 500 give 2000. A plot of Area 10 then gets
    // Cost 20000.
    const double v = marketCost / area;
    const QString ofSubgroup = QStringLiteral("ID IN (SELECT Type3.ParcelID") + kPlotsOfType3 + condition + QStringLiteral(")");
    // A plot whose value (the specific value times its area) is no figure in range gets none:
    // every plot of the subgroup when the specific value itself is not.
    const bool inRange = ValueInRange(v);
    const QString fits =
        QStringLiteral("(in_value_range(?1) IS NOT NULL AND (Area IS NULL OR in_value_range(?1 * Area) IS NOT NULL))");
    db::Statement unfit = c.prepare(QStringLiteral("SELECT CadastralNo FROM Parcels WHERE %1 AND NOT %2 ORDER BY CadastralNo")
                                        .arg(ofSubgroup, fits));
    unfit.bind(1, v);
    int outside = 0;
    while (unfit.step()) {
        result.outOfRange << unfit.text(0);
        ++outside;
    }
    // This update and the one below use complementary conditions, so each plot of the subgroup is
    // either cleared or written.
    c.exec(QStringLiteral("UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE %1 AND NOT %2").arg(ofSubgroup, fits), {v});
    // When v itself is out of range, every plot fails, and the reason carries v's fault.
    leaveOut(result, group, inRange ? kOutOfRange : QStringLiteral("значение УПКС эталонного участка ") + ValueRangeFault(v) +
                                          QStringLiteral(", значение очищено"),
             outside);
    // exec's result is added as the number of plots written.
    result.plotsWritten +=
        c.exec(QStringLiteral("UPDATE Parcels SET SCCost = ?1, Cost = ?1 * Area WHERE %1 AND %2").arg(ofSubgroup, fits), {v});
    ++result.subgroupsValued;
}

// Values the plots of one model subgroup; returns the stop message or an empty text.
QString applyModel(db::Connection& c, AspCode kind, const StoredModel& model, const SubgroupRef& group, const QString& condition,
                   ApplicationResult& result) {
    const QStringList type3Columns = c.columnNames(QStringLiteral("Type3"));
    QStringList select{QStringLiteral("Parcels.ID"), QStringLiteral("Parcels.Area"), QStringLiteral("Parcels.CadastralNo")};
    std::vector<int> columnOf;  // index into the select list, -1 when Type3 has no such column
    for (const QString& name : model.factorColumns) {
        // The stored name is looked up among Type3's columns case-insensitively.
        const bool present = isFactorColumnName(name) && type3Columns.contains(name, Qt::CaseInsensitive);
        // For factorColumns {FF3, FI9} with only FF3 in Type3, FF3 lands at select index 3, so
        // columnOf is {3, -1}.
        columnOf.push_back(present ? static_cast<int>(select.size()) : -1);
        if (present) select << QStringLiteral("Type3.") + db::quoteIdentifier(name);
    }
    db::Statement rows = c.prepare(QStringLiteral("SELECT ") + select.join(QStringLiteral(", ")) + kPlotsOfType3 + condition);
    db::Statement write = c.prepare(QStringLiteral("UPDATE Parcels SET SCCost = ?1, Cost = ?2 WHERE ID = ?3"));
    int errors = 0, negatives = 0, outside = 0;
    std::vector<std::optional<double>> values(model.factorColumns.size());
    std::vector<bool> missing(model.factorColumns.size());
    while (rows.step()) {
        for (size_t i = 0; i < values.size(); ++i) {
            missing[i] = columnOf[i] < 0;
            values[i] = missing[i] || rows.isNull(columnOf[i]) ? std::nullopt : std::optional<double>(rows.real(columnOf[i]));
        }
        const double y = EvaluateStoredModel(kind, model, values, missing);
        const QVariant id = rows.value(0);
        PlotOutcome outcome = ClassifyModelValue(y);
        // The plot's value is the specific value times its area: a figure in range too.
        if (outcome == PlotOutcome::Written && !rows.isNull(1) && !ValueInRange(rows.real(1) * y))
            outcome = PlotOutcome::OutOfRange;
        switch (outcome) {
        case PlotOutcome::Cleared:
            write.bind(1, QVariant()).bind(2, QVariant()).bind(3, id).exec();
            ++negatives;
            break;
        case PlotOutcome::Written:
            write.bind(1, y).bind(2, rows.isNull(1) ? QVariant() : QVariant(rows.real(1) * y)).bind(3, id).exec();
            ++result.plotsWritten;
            break;
        case PlotOutcome::OutOfRange:
            write.bind(1, QVariant()).bind(2, QVariant()).bind(3, id).exec();
            result.outOfRange << rows.text(2);
            ++outside;
            break;
        case PlotOutcome::Error:
            write.bind(1, QVariant()).bind(2, QVariant()).bind(3, id).exec();
            ++errors;
            break;
        }
        write.reset();
    }
    ++result.subgroupsValued;
    leaveOut(result, group, QStringLiteral("ошибка при вычислении УПКС"), errors);
    leaveOut(result, group, QStringLiteral("отрицательное значение УПКС, значение очищено"), negatives);
    leaveOut(result, group, kOutOfRange, outside);
    // Errors take precedence over negatives as the stop message. Out-of-range plots do not stop
    // the run.
    if (errors > 0) return group.name + QStringLiteral(" - количество ошибок при вычислении УПКС: ") + QString::number(errors) + QStringLiteral("!!!");
    if (negatives > 0)
        return group.name + QStringLiteral(" - количество отрицательных значений при вычислении УПКС: ") + QString::number(negatives) + QStringLiteral("!!!");
    return QString();
}

// Values one subgroup in the run's transaction; returns the stop message or an empty text.
QString valueSubgroup(db::Connection& c, const SubgroupRef& group, const QString& where, int plots,
                      ApplicationResult& result) {
    db::Statement row = c.prepare(QStringLiteral(
        "SELECT AspCode, Area, MarketCost, ModelFactors, FactorsData, LabelsData FROM Parcels3St WHERE GroupID = ?1"));
    row.bind(1, group.groupId);
    const auto noValues = [&](const char* reason) {
        leaveAllOut(c, result, group, QString::fromUtf8(reason), where, plots);
        return QString();
    };
    // With no Parcels3St row or no AspCode, the plots are cleared with this reason. The empty
    // return lets the run go on.
    if (!row.step() || row.isNull(0)) return noValues("способ определения стоимости не выбран");
    const int code = static_cast<int>(row.int64(0));
    if (code == static_cast<int>(AspCode::ModellingWithoutModel)) return noValues("модель не выбрана");
    if (code == static_cast<int>(AspCode::ReferencePlot)) {
        applyReferencePlot(c, row.isNull(1) ? 0.0 : row.real(1), row.isNull(2) ? 0.0 : row.real(2), where, result,
                           group, plots);
        return QString();
    }
    // Codes 1 to 3 are the model kinds cast to AspCode below.
    if (code < 1 || code > 3) return noValues("способ определения стоимости не выбран");
    if (row.isNull(3) || row.isNull(4)) return noValues("модель не построена или не сохранена");
    const StoredModel model = DecodeStoredModel(row.text(3), row.value(4).toByteArray(), row.value(5).toByteArray());
    return applyModel(c, static_cast<AspCode>(code), model, group, where, result);
}

}  // namespace

ApplicationResult ApplyStoredModels(db::Connection& c, const std::vector<SubgroupRef>& subgroups, const ConditionProvider& condition) {
    ApplicationResult result;
    for (size_t i = 0; i < subgroups.size(); ++i) {
        const SubgroupRef& group = subgroups[i];
        // The condition is caller-made SQL text appended after the join.
        const QString where = condition(group.groupId);
        const int plots = plotsOf(c, where);
        result.plotsInSubgroups += plots;
        // What the subgroup's plots get, and what they lose, is one change.
        db::Transaction transaction(c);
        const QString stop = valueSubgroup(c, group, where, plots, result);
        if (!stop.isEmpty()) {
            result.stopMessage = stop;
            // The subgroups after the one that stopped the run are not reached: their plots hold
            // no value of an earlier run either.
            for (size_t j = i + 1; j < subgroups.size(); ++j) {
                const QString later = condition(subgroups[j].groupId);
                const int laterPlots = plotsOf(c, later);
                result.plotsInSubgroups += laterPlots;
                leaveAllOut(c, result, subgroups[j], QStringLiteral("расчет остановлен до подгруппы"), later,
                            laterPlots);
            }
            transaction.commit();
            return result;
        }
        transaction.commit();
    }
    // completed is set only when no subgroup returned a stop message.
    result.completed = true;
    return result;
}

QString ApplicationEndMessage(const ApplicationResult& result) {
    QString text = QStringLiteral("Рассчитаны УПКС участков 3 ВР: %1 из %2.").arg(result.plotsWritten).arg(result.plotsInSubgroups);
    if (result.leftOut.empty()) return text;
    text += QStringLiteral("\nНе рассчитаны:");
    constexpr int kNamed = 10;
    // At most ten left-out lines are listed. With 13 entries, ten appear, followed by "... и ещё:
    // 3".
    for (int i = 0; i < int(result.leftOut.size()) && i < kNamed; ++i) {
        const ApplicationResult::LeftOut& l = result.leftOut[size_t(i)];
        text += QStringLiteral("\n%1: %2 (участков: %3)").arg(l.subgroup, l.reason).arg(l.plots);
    }
    if (int(result.leftOut.size()) > kNamed) text += QStringLiteral("\n... и ещё: %1").arg(int(result.leftOut.size()) - kNamed);
    if (!result.outOfRange.isEmpty()) {
        text += QStringLiteral("\nУчастки, стоимость которых не вычисляется в допустимых пределах (%1):").arg(result.outOfRange.size());
        for (int i = 0; i < result.outOfRange.size() && i < kNamed; ++i) text += QLatin1Char('\n') + result.outOfRange[i];
        if (result.outOfRange.size() > kNamed) text += QStringLiteral("\n... и ещё: %1").arg(result.outOfRange.size() - kNamed);
    }
    return text;
}

}  // namespace velm::model3
