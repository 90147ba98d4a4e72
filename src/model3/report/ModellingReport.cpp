#include "ModellingReport.h"
#include "excel/export/XlsxWorkbook.h"
#include "model3/engine/ModelFit.h"
#include <functional>
#include <map>
#include <optional>
#include <vector>

namespace velm::model3 {

namespace {

using excel::CellStyle;
using excel::HorzAlign;

// The sheet as texts and numbers with their styles, 1-based as the layout is described, written
// row by row (the writer's order) with each merged range declared at its last row.
class ReportSheet {
public:
    void put(int row, int col, const QString& text) { cells_[{row, col}].text = text; }
    // A number cell shown with `format` (empty: general), so that the client can compute with it.
    void put(int row, int col, double value, const QString& format = {}) {
        Cell& cell = cells_[{row, col}];
        cell.number = value;
        cell.style.numberFormat = format;
    }
    // Gives every cell of the range the style (keeping its text).
    void style(int r1, int c1, int r2, int c2, const std::function<void(CellStyle&)>& change) {
        for (int r = r1; r <= r2; ++r)
            for (int c = c1; c <= c2; ++c) change(cells_[{r, c}].style);
    }
    void merge(int r1, int c1, int r2, int c2) { merges_.push_back({r1, c1, r2, c2}); }

    void write(excel::XlsxSheet& sheet) const {
        int row = 0;
        for (const auto& [at, cell] : cells_) {
            if (at.first != row) {
                declareMerges(sheet, row);
                row = at.first;
            }
            if (cell.number) sheet.writeNumber(at.first - 1, at.second - 1, *cell.number, cell.style);
            else if (cell.text.isEmpty()) sheet.writeBlank(at.first - 1, at.second - 1, cell.style);
            else sheet.writeText(at.first - 1, at.second - 1, cell.text, cell.style);
        }
        declareMerges(sheet, row);
    }

private:
    struct Cell {
        QString text;
        std::optional<double> number;
        CellStyle style;
    };
    struct Range {
        int r1, c1, r2, c2;
    };
    void declareMerges(excel::XlsxSheet& sheet, int lastRow) const {
        for (const Range& m : merges_) {
            if (m.r2 != lastRow) continue;
            const Cell& anchor = cells_.at({m.r1, m.c1});
            sheet.merge(m.r1 - 1, m.c1 - 1, m.r2 - 1, m.c2 - 1, anchor.text, anchor.style);
        }
    }
    std::map<std::pair<int, int>, Cell> cells_;  // ordered by row, then column
    std::vector<Range> merges_;
};

void boldCentre(CellStyle& s) {
    s.bold = true;
    s.horz = HorzAlign::Center;
    s.vcenter = true;
}
void boldCentreWrapped(CellStyle& s) {
    boldCentre(s);
    s.wrap = true;
}
void centre(CellStyle& s) {
    s.horz = HorzAlign::Center;
    s.vcenter = true;
}
void framed(CellStyle& s) { s.border = true; }

const QString kTwoDecimals = QStringLiteral("0.00");
const QString kWhole = QStringLiteral("0");

// A coefficient as the report writes it: the figure as computed, every digit of it (a term that is
// zero up to the fit's rounding as 0, as the formulas show it), in the general format, which
// rounds the view to the cell and leaves the whole figure to compute with. The formulas above
// the table keep their six significant digits.
double shownCoefficient(const ModelState& state, ModelKind kind, int index) { return ShownCoefficient(state, kind, index); }

}  // namespace

QString ModellingReportFileName(const QString& pageTitle, const QString& subgroup) {
    return pageTitle + QStringLiteral(" (") + subgroup + QStringLiteral(" - Параметры статистического моделирования)");
}

bool WriteModellingReport(const QString& path, const ModelState& state, std::optional<ModelKind> selected, QString* error) {
    ReportSheet s;
    const int m = static_cast<int>(state.ModelIdx.size());
    const int statistics = ReportStatisticsRow(m);

    s.put(1, 1, QStringLiteral("Результаты моделирования"));
    s.put(3, 1, QStringLiteral("Расчетные модели"));
    s.style(1, 1, 1, 1, [](CellStyle& c) { c.bold = true, c.horz = HorzAlign::Left; });
    s.style(3, 1, 3, 1, [](CellStyle& c) { c.bold = true, c.horz = HorzAlign::Left; });
    const QString prefixes[] = {QStringLiteral("Линейная: "), QStringLiteral("Мультипликативная: "), QStringLiteral("Экспоненциальная: ")};
    for (int j = 0; j < 3; ++j) s.put(4 + j, 1, prefixes[j] + ModelFormula(state, kModelKinds[size_t(j)]));
    if (selected) {
        const int row = 3 + static_cast<int>(*selected);
        s.style(row, 1, row, 1, [](CellStyle& c) { c.bold = true, c.horz = HorzAlign::Left; });
    }

    // The coefficients of the models (a failed model leaves its column empty).
    s.put(9, 1, QStringLiteral("Значения коэффициентов моделей"));
    s.style(9, 1, 9, 6, boldCentre);
    s.merge(9, 1, 9, 6);
    s.put(10, 1, QStringLiteral("№ п/п"));
    s.put(10, 2, QStringLiteral("Ценообразующие факторы"));
    s.put(10, 4, QStringLiteral("Значения коэффициентов"));
    const QString heads[] = {QStringLiteral("Обозначение"), QStringLiteral("Наименование"), QStringLiteral("Линейная"),
                             QStringLiteral("Мультипликативная"), QStringLiteral("Экспоненциальная")};
    for (int c = 0; c < 5; ++c) s.put(11, 2 + c, heads[c]);
    s.style(10, 1, 11, 6, boldCentreWrapped);
    s.merge(10, 1, 11, 1);
    s.merge(10, 2, 10, 3);
    s.merge(10, 4, 10, 6);
    s.put(12, 1, 1.0);
    s.put(12, 3, QStringLiteral("Свободный член"));
    for (int k = 0; k < m; ++k) {
        const FACTOR& f = state.FactorArr[size_t(state.ModelIdx[size_t(k)])];
        s.put(13 + k, 1, double(k + 2));
        s.put(13 + k, 2, f.FNo);
        s.put(13 + k, 3, f.Name);
    }
    for (int j = 0; j < 3; ++j) {
        const ModelKind kind = kModelKinds[size_t(j)];
        const std::vector<KOEF_MODEL_DATA>& koef = state.Koef(kind);
        if (!(state.Model(kind).Failed < 0.5)) continue;
        for (int i = 0; i <= m && i < static_cast<int>(koef.size()); ++i) s.put(12 + i, 4 + j, shownCoefficient(state, kind, i));
    }
    s.style(12, 1, 12 + m, 2, centre);
    s.style(12, 4, 12 + m, 6, centre);
    s.style(10, 1, 12 + m, 6, framed);

    // The quality of the three models, always written.
    s.put(statistics - 1, 1, QStringLiteral("Параметры моделей"));
    s.style(statistics - 1, 1, statistics - 1, 7, boldCentre);
    s.merge(statistics - 1, 1, statistics - 1, 7);
    s.put(statistics, 1, QStringLiteral("№ п/п"));
    s.put(statistics, 2, QStringLiteral("Модель"));
    s.put(statistics, 3, QStringLiteral("Критерий Фишера"));
    s.put(statistics, 4, QStringLiteral("Коэффициент детерминации"));
    s.put(statistics, 6, QStringLiteral("Средняя относительная погрешность, %"));
    const QString parts[] = {QStringLiteral("обучающая"), QStringLiteral("контрольная")};
    for (int c = 0; c < 4; ++c) s.put(statistics + 1, 4 + c, parts[c % 2]);
    s.style(statistics, 1, statistics + 1, 7, boldCentreWrapped);
    for (int c = 1; c <= 3; ++c) s.merge(statistics, c, statistics + 1, c);
    s.merge(statistics, 4, statistics, 5);
    s.merge(statistics, 6, statistics, 7);
    for (int j = 0; j < 3; ++j) {
        const int row = statistics + 2 + j;
        const MODEL_DATA& d = state.Model(kModelKinds[size_t(j)]);
        // The figures with the decimals of the modelling page's statistics grid.
        s.put(row, 1, double(j + 1));
        s.put(row, 2, ModelName(kModelKinds[size_t(j)]));
        s.put(row, 3, d.FTrain, kTwoDecimals);
        s.put(row, 4, d.R2Train, kTwoDecimals);
        s.put(row, 5, d.R2Control, kTwoDecimals);
        s.put(row, 6, d.ErrTrain, kWhole);
        s.put(row, 7, d.ErrControl, kWhole);
    }
    s.style(statistics + 2, 1, statistics + 4, 1, centre);
    s.style(statistics + 2, 3, statistics + 4, 7, centre);
    s.style(statistics, 1, statistics + 4, 7, framed);

    excel::XlsxWorkbook book(path, {});
    if (!book.isOpen()) {
        if (error) *error = book.error();
        return false;
    }
    excel::XlsxSheet& sheet = book.addSheet();
    const double widths[] = {4, 20, 40, 20, 20, 20, 20};
    for (int c = 0; c < 7; ++c) sheet.setColumnWidth(c, widths[c]);
    // Both tables on one printed page wide.
    sheet.setLandscape();
    sheet.fitToPages(1, 0);
    s.write(sheet);
    if (!book.close()) {
        if (error) *error = book.error();
        return false;
    }
    return true;
}

}  // namespace velm::model3
