/*
 * Fills the modelling page's tables from a ModelState and builds the formula text of a fitted
 * model. Every cell comes from cell(), read-only and by default centred; figures go through
 * number(), which builds a FormatFloat pattern from a count of decimals. The factor and statistics
 * tables colour their texts by fitness or judgement, the pair table colours its backgrounds by the
 * shown correlation, and FormulaPanelText prints its coefficients through ShownCoefficient. Each
 * Fill function clears its table first, so a repeated call replaces the contents rather than
 * adding to them.
 */
#include "ModelTables.h"
#include "platform/DisplayFormat.h"
#include "platform/FigureText.h"
#include "model3/engine/ModelFit.h"
#include <QApplication>
#include <QHeaderView>
#include <QScrollBar>
#include <QStyle>
#include <QLocale>

namespace velm::model3 {

namespace {

QTableWidgetItem* cell(const QString& text, bool centred = true) {
    auto* item = new QTableWidgetItem(text);
    // Enabled and selectable but not editable; the factor table's check boxes get their own flags
    // afterwards.
    item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    if (centred) item->setTextAlignment(Qt::AlignCenter);
    return item;
}

// Grouped, with the locale's separators, rounded as every figure is (RoundFigure).
QString number(double v, int decimals) {
    // Example: 4 decimals give the pattern "#,##0.0000", and 0 gives "#,##0".
    return FormatFloat(decimals > 0 ? QStringLiteral("#,##0.") + QString(decimals, QLatin1Char('0')) : QStringLiteral("#,##0"), v);
}

void colour(QTableWidgetItem* item, Quality q) {
    if (q == Quality::Good) item->setForeground(QColor(0, 128, 0));
    // Quality::Neutral keeps the default text colour.
    if (q == Quality::Bad) item->setForeground(QColor(Qt::red));
}

}  // namespace

// An unfit factor (Status 0) or any qualitative factor has information to show.
bool FactorHasInfo(const FACTOR& f) { return f.Status == 0 || !f.Numeric; }

void FillFactorTable(QTableWidget* table, const ModelState& state, bool editable) {
    table->clear();
    table->setColumnCount(6);
    table->setHorizontalHeaderLabels({" ", "Код", "Название фактора", "Коэффициент\nкорреляции", "Коэффициент\nзначимости", " "});
    table->setRowCount(state.factorCount());
    for (int i = 0; i < state.factorCount(); ++i) {
        const FACTOR& f = state.FactorArr[i];
        auto* use = cell(QString());
        // Without `editable` the box is not even enabled: it shows its state but cannot be ticked.
        use->setFlags(editable ? Qt::ItemIsEnabled | Qt::ItemIsUserCheckable : Qt::NoItemFlags);
        use->setCheckState(f.Modeling ? Qt::Checked : Qt::Unchecked);
        table->setItem(i, kUseColumn, use);
        table->setItem(i, kCodeColumn, cell(f.FNo));
        table->setItem(i, kNameColumn, cell(f.Name, false));
        table->setItem(i, kKorelColumn, cell(number(f.Korel, 4)));
        table->setItem(i, kZnachColumn, cell(number(f.Znach, 4)));
        auto* info = cell(QString());
        if (FactorHasInfo(f)) {
            info->setIcon(QApplication::style()->standardIcon(QStyle::SP_MessageBoxInformation));
            info->setToolTip(QStringLiteral("Информация по фактору"));
        }
        table->setItem(i, kInfoColumn, info);
        // The grey covers the columns from code to significance; the use and info cells keep their
        // look.
        if (f.Status == 0)
            for (int c = kCodeColumn; c <= kZnachColumn; ++c) table->item(i, c)->setForeground(QColor(Qt::gray));
    }
    table->horizontalHeader()->setSectionResizeMode(kNameColumn, QHeaderView::Stretch);
    for (int c : {kUseColumn, kCodeColumn, kKorelColumn, kZnachColumn, kInfoColumn}) table->resizeColumnToContents(c);
}

void FillStatisticsTable(QTableWidget* table, const ModelState& state) {
    const int m = static_cast<int>(state.ModelIdx.size());
    table->clear();
    // Seven fixed columns (the model and its six figures) plus one Student column per model
    // factor.
    table->setColumnCount(7 + m);
    // Each caption names its group and then its column (the grid's two header rows in one).
    const QString fisher = QStringLiteral("Критерий Фишера\n"), r2 = QStringLiteral("Коэффициент детерминации\n(выборка)\n"),
                  error = QStringLiteral("Средняя относительная\nпогрешность, % (выборка)\n");
    QStringList headers{QStringLiteral("Модель"), fisher + QStringLiteral("расчетный"), fisher + QStringLiteral("табличный"),
                        r2 + QStringLiteral("обучающая"), r2 + QStringLiteral("контрольная"), error + QStringLiteral("обучающая"),
                        error + QStringLiteral("контрольная")};
    for (int k = 0; k < m; ++k) headers << QStringLiteral("Критерий Стьюдента\nдля коэффициентов при\n") + state.FactorArr[state.ModelIdx[k]].FNo;
    table->setHorizontalHeaderLabels(headers);
    table->setRowCount(3);
    for (ModelKind kind : kModelKinds) {
        // The row is the kind's value less one, so kinds numbered 1 to 3 fill rows 0 to 2 of the
        // three rows.
        const int row = static_cast<int>(kind) - 1;
        const MODEL_DATA& d = state.Model(kind);
        table->setItem(row, 0, cell(d.Name, false));
        // A model without coefficients, or a failed one, shows only its name.
        if (state.Koef(kind).empty() || d.isFailed()) continue;
        const std::pair<double, Quality> figures[] = {{d.FTrain, JudgeFTrain(d)},     {d.FTable, Quality::Neutral},
                                                      {d.R2Train, JudgeR2Train(d)},   {d.R2Control, JudgeR2Control(d)},
                                                      {d.ErrTrain, JudgeErrTrain(d)}, {d.ErrControl, JudgeErrControl(d)}};
        for (int c = 0; c < 6; ++c) {
            // The two error columns (c 4 and 5) show whole percents; the other figures show two
            // decimals.
            auto* item = cell(number(figures[c].first, c >= 4 ? 0 : 2));
            colour(item, figures[c].second);
            table->setItem(row, c + 1, item);
        }
        // Bounded by both counts, so a Student vector shorter than the model's factors leaves the
        // remaining cells empty.
        for (int k = 0; k < m && k < static_cast<int>(d.Student.size()); ++k) table->setItem(row, 7 + k, cell(number(d.Student[k], 2)));
    }
    table->resizeColumnsToContents();
    // The three models always in view below their captions.
    const int height = table->horizontalHeader()->sizeHint().height() + 3 * table->verticalHeader()->defaultSectionSize() +
                       table->horizontalScrollBar()->sizeHint().height() + 2 * table->frameWidth() + 2;
    table->setMinimumHeight(height);
    table->setMaximumHeight(height);
}

QColor PairColour(double shown) {
    // Example: 0.25 gets the palest red, 0.5 the middle one, 0.85 the strongest; any value below
    // 0.3, a negative one included, gets the palest.
    if (shown < 0.3) return QColor(255, 220, 220);
    if (shown < 0.7) return QColor(255, 150, 150);
    return QColor(255, 80, 80);
}

void FillPairTable(QTableWidget* table, const ModelState& state) {
    const int F = state.factorCount();
    table->clear();
    // PairKorel holds F×F values in rows, pair (j, k) at j*F + k; any other size, or no factors,
    // leaves the table empty.
    const bool filled = static_cast<int>(state.PairKorel.size()) == F * F && F > 0;
    table->setColumnCount(filled ? F : 0);
    table->setRowCount(filled ? F : 0);
    if (!filled) return;
    QStringList labels;
    for (const FACTOR& f : state.FactorArr) labels << f.FNo;
    table->setHorizontalHeaderLabels(labels);
    table->setVerticalHeaderLabels(labels);
    for (int j = 0; j < F; ++j)
        for (int k = 0; k < F; ++k) {
            // Two decimals at most, as shown; the colour follows the shown value.
            const double shown = j == k ? 1.0 : RoundFigure(state.PairKorel[j * F + k], 2);
            // 'g' with 3 significant digits drops trailing zeros; the diagonal always shows "1".
            auto* item = cell(j == k ? QStringLiteral("1") : QLocale().toString(shown, 'g', 3));
            item->setBackground(PairColour(shown));
            table->setItem(j, k, item);
        }
    table->resizeColumnsToContents();
}

QString FormulaPanelText(const ModelState& state, ModelKind kind) {
    const std::vector<KOEF_MODEL_DATA>& koef = state.Koef(kind);
    const int m = static_cast<int>(state.ModelIdx.size());
    if (koef.empty()) return QString();
    QString text = QStringLiteral("УПКС = ");
    // A failed linear model still prints its coefficients; only a failed multiplicative or
    // exponential model shows ОШИБКА.
    if (kind != ModelKind::Linear && state.Model(kind).isFailed()) return text + QStringLiteral("ОШИБКА");
    // A coefficient count other than the intercept plus one per model factor also ends in ОШИБКА.
    if (static_cast<int>(koef.size()) != m + 1) return text + QStringLiteral("ОШИБКА");
    // Coefficients as shown: a term that is zero up to the fit's rounding shows as 0.
    auto a = [&](int i) { return ShownCoefficient(state, kind, i); };
    auto fno = [&](int k) { return QStringLiteral("<b>") + state.FactorArr[state.ModelIdx[k]].FNo.toHtmlEscaped() + QStringLiteral("</b>"); };
    text += FormulaNumber(a(0));
    switch (kind) {
    case ModelKind::Linear:
        // The sign is written as an operator and the size is taken through fabs, so a term reads "
        // - 2.5" and never " + -2.5".
        for (int k = 0; k < m; ++k)
            text += (a(k + 1) >= 0 ? QStringLiteral(" + ") : QStringLiteral(" - ")) + FormulaNumber(std::fabs(a(k + 1))) +
                    QStringLiteral("&nbsp;") + fno(k);
        break;
    case ModelKind::Multiplicative:
        // Each exponent is printed with its own sign, since here the factors are multiplied.
        for (int k = 0; k < m; ++k) text += QStringLiteral(" &middot; ") + fno(k) + QStringLiteral("<sup>") + FormulaNumber(a(k + 1)) + QStringLiteral("</sup>");
        break;
    case ModelKind::Exponential: {
        QString exponent;
        for (int k = 0; k < m; ++k) {
            const double c = a(k + 1);
            // The first exponent term carries its own sign; each later term gets an explicit
            // operator.
            exponent += k == 0 ? FormulaNumber(c) : (c >= 0 ? QStringLiteral(" + ") : QStringLiteral(" - ")) + FormulaNumber(std::fabs(c));
            exponent += QStringLiteral("&nbsp;") + fno(k);
        }
        // With one factor the text reads "УПКС = a0 · e" followed by the raised "a1 X".
        text += QStringLiteral(" &middot; <b>e</b><sup>") + exponent + QStringLiteral("</sup>");
        break;
    }
    }
    return text;
}

}  // namespace velm::model3
