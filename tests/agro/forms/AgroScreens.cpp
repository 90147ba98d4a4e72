// Screenshots of the agricultural pages over a small project (not a test): crop prices, the
// soil-rows page in both modes (after a run), two soil diagrams, the yields page, sub-zones and
// land users.
//   xvfb-run -a -s "-screen 0 1600x1000x24" agro_screens <output folder>
#include "RunProject.h"
#include "ScreensWindow.h"
#include "agro/forms/AgroPages.h"
#include "agro/forms/formYields.h"
#include "agro/forms/formZPGraph.h"
#include "agro/forms/formZorPochvy.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>

using namespace velm;

// Builds a project with five soil rows under two land users of one district and shows the main
// window. It then saves a PNG of each page, or of the diagram window, into the output folder. The
// order matters because the result and diagram shots need the run made on the soil-rows page
// first.
int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The output folder is taken from the first argument, or a default otherwise. mkpath creates
    // it along with any missing parents.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/screens");
    QDir().mkpath(out);
    RunProject project;
    const qint64 zarya = agrotest::InsertZor(project.db(), QStringLiteral("СПК Заря"), QStringLiteral("7700000100000"));
    const qint64 rassvet = agrotest::InsertZor(project.db(), QStringLiteral("СПК Рассвет"), QStringLiteral("7700000100000"));
    project.addRow(zarya, QStringLiteral("П-1"));
    project.addRow(zarya, QStringLiteral("П-2"), 2);
    project.addRow(zarya, QStringLiteral("П-3"), 1, 2, 40);
    project.addRow(rassvet, QStringLiteral("П-4"), 1, 1, 18);
    project.addRow(rassvet, QStringLiteral("П-5"), 3);
    TWndMain window;
    ShowScreensWindow(window);
    // Shows a page through its ribbon action, lets it settle, and saves a grab of the whole window
    // under the given file name.
    auto shoot = [&](const char* action, const QString& file) {
        window.Action(QLatin1String(action))->setEnabled(true);
        window.Action(QLatin1String(action))->trigger();
        // The soil-rows actions list nothing until a district is picked, so their pages get the
        // district before the shot.
        if (QLatin1String(action).startsWith(QLatin1String("aZorPochvy"))) frmZorPochvy->OnAddressChange(QStringLiteral("7700000100000"));
        window.ApplicationEventsIdle();
        // Waits so that pending layout and paint events run before the grab.
        QTest::qWait(300);
        window.grab().save(out + QLatin1Char('/') + file);
    };
    shoot("aVegetableCost", QStringLiteral("crop-prices-page.png"));
    shoot("aZorPochvy", QStringLiteral("soil-rows-input.png"));
    // Shows the result mode of the soil-rows page and runs its district calculation before the
    // shot, so the result columns hold figures. shoot then triggers the same action again.
    window.Action(QStringLiteral("aZorPochvyUPKS"))->setEnabled(true);
    window.Action(QStringLiteral("aZorPochvyUPKS"))->trigger();
    frmZorPochvy->OnAddressChange(QStringLiteral("7700000100000"));
    frmZorPochvy->tbCalcSpecificCost2Click();
    shoot("aZorPochvyUPKS", QStringLiteral("soil-rows-result.png"));
    frmZorPochvy->tbGraphClick();
    // For each chart kind, the combo index is set and the select handler called, as picking from
    // the list would, and then the diagram window alone is grabbed.
    for (const auto& [kind, file] : {std::pair{2, "soil-chart-land-use.png"}, std::pair{8, "soil-chart-rent-area.png"}}) {
        frmZPGraph->cbTypeGraph->setCurrentIndex(kind);
        frmZPGraph->cbTypeGraphSelect();
        QTest::qWait(300);
        frmZPGraph->grab().save(out + QLatin1Char('/') + QLatin1String(file));
    }
    frmZPGraph->hide();
    window.Action(QStringLiteral("aYields"))->setEnabled(true);
    window.Action(QStringLiteral("aYields"))->trigger();
    // The yields page is given the district, then the land user is picked by its text and the
    // select handler called.
    frmYields->AddressChanged(QStringLiteral("7700000100000"));
    frmYields->cbZors->setCurrentIndex(frmYields->cbZors->findText(QStringLiteral("СПК Заря")));
    frmYields->cbZorsSelect();
    window.ApplicationEventsIdle();
    QTest::qWait(300);
    window.grab().save(out + QStringLiteral("/yields-page.png"));
    shoot("aAgroZone", QStringLiteral("sub-zones.png"));
    shoot("aZors", QStringLiteral("land-users.png"));
    return 0;
}
