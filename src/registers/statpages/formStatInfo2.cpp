/*
 * Statistics page by calculation type: its refresh button rebuilds the table through the base
 * page's Run over the tree's nodes, and the chart dialog and the export both read that same Table.
 */
#include "StatPages.h"
#include "formStatGraph.h"
#include "registers/calc/RegisterSettings.h"
#include <QToolButton>

namespace velm {

TfrmStatInfo2* frmStatInfo2 = nullptr;

namespace {
const PageRow kStatInfo2Row{
    .formName = "frmStatInfo2",
    .actions = {{.name = "aStatInfo2", .titleSuffix = " (руб./м2)", .setsCurrentDataSet = false}},
    .rules = Page::StatInfo2,
};
}  // namespace

TfrmStatInfo2::TfrmStatInfo2(QWidget* parent) : TStatPage(kStatInfo2Row, parent) {
    tbSSInfo = AddButton("tbSSInfo", QStringLiteral("Показатели в разрезе сегментов без учета коррекции УПКС"),
                         "view-refresh", [this] { tbSSInfoClick(); });
    tbGraph = AddButton("tbGraph", QStringLiteral("Диаграммы"), "office-chart-bar", [this] { tbGraphClick(); });
    tbExport = AddButton("tbExportExcel", QStringLiteral("Выгрузить данные в Excel"), "x-office-spreadsheet",
                         [this] { tbExportClick(); });
    AddSaveXmlButton();
    // The chart asks View() each time it fills, so it shows Table as it is at that moment, with a
    // numbered selector.
    Graph = new TfrmStatGraph(this, [this] { return View(); }, QStringLiteral("Вид расчета:"), true);
}

StatView TfrmStatInfo2::View() const {
    return ViewOf(Table, NumberedCaptions(QStringLiteral("Вид расчета "), registers::kStatCalcTypes));
}

void TfrmStatInfo2::tbSSInfoClick() {
    SetHeader(QStringLiteral("Показатели в разрезе видов расчетов"));
    BuildStatistics();
}

void TfrmStatInfo2::BuildStatistics() {
    const QList<registers::StatNode> nodes = TreeNodes();
    registers::StatTable<registers::DISTRICT_STAT> fresh;
    const registers::StatRunResult r =
        Run(QStringLiteral("Показатели в разрезе видов расчетов"), [&](db::Connection& c, const registers::RunControl& control) {
            // The register settings are read on the run's own connection, once per run.
            return registers::BuildCalcTypeStatistics(c, registers::ReadRegisterSettings(c), nodes, fresh, control);
        });
    // A run that computed nothing keeps the figures already shown; otherwise only Stats is taken
    // from the fresh table, and the other fields of Table stay as they were.
    if (!r.computed) return;
    Table.Stats = std::move(fresh.Stats);
    Refresh();
}

}  // namespace velm
