// Screenshots of the figure pages and windows over a small project (not a test): the gross
// income and cost pages of a land user, the economics and humus-balance windows of its first row.
//   xvfb-run -a -s "-screen 0 1600x1000x24" agro_figure_screens <output folder>
#include "RunProject.h"
#include "ScreensWindow.h"
#include "agro/forms/AgroPages.h"
#include "agro/forms/formBalansG.h"
#include "agro/forms/formEcoInd.h"
#include "agro/forms/formValDoxod.h"
#include "agro/forms/formZatrVU.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QTest>
#include <QToolButton>

using namespace velm;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/screens");
    QDir().mkpath(out);
    RunProject project;
    const QString district = QStringLiteral("7700000100000");
    const qint64 zarya = agrotest::InsertZor(project.db(), QStringLiteral("СПК Заря"), district);
    project.addRow(zarya, QStringLiteral("П-1"));
    project.addRow(zarya, QStringLiteral("П-2"), 2);
    project.addRow(zarya, QStringLiteral("П-3"), 1, 2, 40);
    // Valued first, so that the rows' own rotations are there to weigh the crops.
    agro::CalcSpecificCost({zarya, QString()});
    TWndMain window;
    ShowScreensWindow(window);
    auto show = [&](const char* action, TSoilFiguresPage* page) {
        window.Action(QLatin1String(action))->setEnabled(true);
        window.Action(QLatin1String(action))->trigger();
        page->AddressChanged(district);
        page->ChooseLandUser(QStringLiteral("СПК Заря"));
        window.ApplicationEventsIdle();
        QTest::qWait(300);
    };
    show("aZatrVU", frmZatrVU);
    window.grab().save(out + QStringLiteral("/cost-page.png"));
    show("aValDoxod", frmValDoxod);
    window.grab().save(out + QStringLiteral("/gross-income-page.png"));
    frmValDoxod->tbViewEcoInd->click();
    QTest::qWait(300);
    EcoIndWindow()->grab().save(out + QStringLiteral("/economics-window.png"));
    frmValDoxod->tbViewBalansG->click();
    BalansGWindow()->resize(1580, 700);
    QTest::qWait(300);
    BalansGWindow()->grab().save(out + QStringLiteral("/humus-window.png"));
    return 0;
}
