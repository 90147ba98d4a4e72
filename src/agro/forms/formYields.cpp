/*
 * Shows the normative yield of each crop that has a yield, as a figure page with an extra button
 * for the calculation data. The button creates the shared data viewer on first use, fills it with
 * the current figures' data text, and shows it. While the viewer is visible, each Changed signal
 * from CalcPochvyFigures refills it, so the text always matches the listed figures.
 */
#include "formYields.h"
#include "CalcPochvyFigures.h"
#include "ToolButton.h"
#include "formKoefData.h"
#include "agro/calc/Crops.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formMsgLog.h"
#include <QPlainTextEdit>
#include <QToolButton>

namespace velm {

TfrmYields* frmYields = nullptr;

namespace {

PageRow YieldsRow() {
    PageRow row = SoilFiguresRow("frmYields", "aYields", TWndMain::BuildYieldsGrid, "DBYieldGrid",
                                 int(agro::CropsWithYield().size()), "Выгрузить данные в Excel");
    // Replaces the rules of SoilFiguresRow, which this page otherwise shares with the other figure
    // pages.
    row.rules = Page::Yields;  // the figure pages' rules and the data button's
    return row;
}

const PageRow kYieldsRow = YieldsRow();

// The data text of the figures now listed; the viewer shows it whenever they change.
void ShowCalcData() {
    // Does nothing until the viewer has been created by the button.
    if (frmKoefData) frmKoefData->mLog->setPlainText(CalcPochvyFigures().Figures().results.dataText);
}

}  // namespace

TfrmYields::TfrmYields(QWidget* parent)
    : TSoilFiguresPage(kYieldsRow, Figure::Yield, agro::CropsWithYield(), QStringLiteral("Нормативная урожайность (ц/га)"),
                       parent) {
    tbCalcData = NewToolButton(this, "tbCalcData", QStringLiteral("Данные, использовавшиеся для расчета урожайностей"),
                               "document-preview");
    connect(tbCalcData, &QToolButton::clicked, this, [this] { tbCalcDataClick(); });
    AddToolControl(tbCalcData);
    connect(&CalcPochvyFigures(), &TCalcPochvyFigures::Changed, this, [] {
        // A hidden viewer is not refilled; the button fills it before showing it again.
        if (frmKoefData && frmKoefData->isVisible()) ShowCalcData();
    });
}

TfrmYields::~TfrmYields() {
    if (frmYields == this) frmYields = nullptr;
}

void TfrmYields::tbCalcDataClick() {
    // The viewer is parented to this page's top-level window and is then reused until it is
    // destroyed.
    if (!frmKoefData) frmKoefData = new TfrmKoefData(window());
    ShowCalcData();
    if (!frmKoefData->isVisible()) frmKoefData->show();
}

TfrmYields* CreateYieldsPage(TWndMain* window) {
    if (!frmYields) frmYields = new TfrmYields(window);
    frmYields->Register(window);
    return frmYields;
}

}  // namespace velm
