#include "StatPages.h"
#include "formStatGraph.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/shell/formLogin.h"
#include "platform/AppMessageBox.h"
#include "registers/calc/RegisterSettings.h"
#include <QDateTime>
#include <QToolButton>

namespace velm {

TfrmStatInfo* frmStatInfo = nullptr;

namespace {
const PageRow kStatInfoRow{
    .formName = "frmStatInfo",
    .actions = {{.name = "aStatInfo", .titleSuffix = " (руб./м2)", .setsCurrentDataSet = false}},
    .rules = Page::StatInfo,
};
}  // namespace

TfrmStatInfo::TfrmStatInfo(QWidget* parent) : TStatPage(kStatInfoRow, parent) {
    tbSSInfo = AddButton("tbSSInfo", QStringLiteral("Показатели в разрезе сегментов без учета коррекции УПКС"),
                         "view-refresh", [this] { tbSSInfoClick(); });
    tbSSInfoCheck = AddButton("tbSSInfoCheck", QStringLiteral("Показатели в разрезе сегментов с учетом коррекции УПКС"),
                              "view-refresh", [this] { tbSSInfoCheckClick(); });
    tbGraph = AddButton("tbGraph", QStringLiteral("Диаграммы"), "office-chart-bar", [this] { tbGraphClick(); });
    tbExport = AddButton("tbExportExcel", QStringLiteral("Выгрузить данные в Excel"), "x-office-spreadsheet",
                         [this] { tbExportClick(); });
    AddSaveXmlButton();
    Graph = new TfrmStatGraph(this, [this] { return View(); }, QStringLiteral("Номер сегмента:"), true);
}

StatView TfrmStatInfo::View() const {
    return ViewOf(registers::SegmentStatistics(), NumberedCaptions(QStringLiteral("Сегмент "), registers::kStatSegments));
}

void TfrmStatInfo::tbSSInfoClick() {
    // The handler checks the role itself, whatever the button's state says.
    if (!IsAdmin) {
        AppMessageBox(QStringLiteral("Расчет без учета коррекции доступен только администратору."), MB_ERROR);
        return;
    }
    SetHeader(QStringLiteral("Показатели в разрезе сегментов без учета коррекции УПКС"));
    BuildStatistics(true);
}

void TfrmStatInfo::tbSSInfoCheckClick() {
    SetHeader(QStringLiteral("Показатели в разрезе сегментов с учетом коррекции УПКС"));
    BuildStatistics(false);
}

void TfrmStatInfo::Recompute() {
    // Only the run that writes nothing is repeated on its own.
    if (!lastWithoutCorrection_) BuildStatistics(false);
}

void TfrmStatInfo::ClearTable() {
    // The table is the one the cost-dictionary export reads too.
    registers::SegmentStatistics() = {};
    lastWithoutCorrection_ = false;
}

void TfrmStatInfo::BuildStatistics(bool withoutCorrection) {
    if (withoutCorrection) {
        QString question = QStringLiteral("В процессе формирования данных будут изменены средние значения по районам, которые "
                                          "повлияют на итоговую стоимость объектов в сегментах с кодами расчета \"01:182, "
                                          "03:012, 03:093, 06:091, 06:093, 07:041, 07:051\"!!!");
        // The means count the area of every reference plot, valued or not: plots without a value
        // yet lower them (and the caps made from them), which the user should know beforehand.
        if (dm && dm->Connected())
            if (const int unvalued = registers::ReferencePlotsWithoutValue(dm->ADOConnection,
                                                                           registers::ReadRegisterSettings(dm->ADOConnection));
                unvalued > 0)
                question += QStringLiteral("\r\nУчастков эталонных кодов расчета без стоимости: %1. Их площадь входит в "
                                           "средние значения по районам без стоимости и занижает их.")
                                .arg(unvalued);
        if (AppMessageBox(question + QStringLiteral("\r\nПродолжить выполнение команды?"), MB_QUESTION) != ID_YES)
            return;
    }
    CurrentOperation.Begin(QDateTime::currentDateTime());
    const QList<registers::StatNode> nodes = TreeNodes();
    registers::StatTable<registers::DISTRICT_STAT> fresh;
    const registers::StatRunResult r =
        Run(QStringLiteral("Показатели в разрезе сегментов"), [&](db::Connection& c, const registers::RunControl& control) {
            return registers::RunSegmentStatistics(c, nodes, withoutCorrection, fresh, control);
        });
    // Nothing computed: no record, no flags; the user has been told why.
    if (!r.computed) return;
    fresh.projectPath = CurrentDBPath();
    registers::SegmentStatistics() = std::move(fresh);
    lastWithoutCorrection_ = withoutCorrection;
    if (withoutCorrection) {
        LogOperation(CurrentOperation, QString(), QStringLiteral("tbSSInfo"), 1);
        dm->RefreshPending.fill(true);
    }
    Refresh();
    // The rewrite changed the values of plots outside the table on screen: say of how many.
    if (withoutCorrection)
        if (const QString caps = registers::DistrictCapsMessage(r); !caps.isEmpty()) AppMessageBox(caps, MB_INFO);
}

}  // namespace velm
