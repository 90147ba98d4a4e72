// Takes screenshots of the modelling pages over a small project (not a test):
//   xvfb-run -a -s "-screen 0 1600x1000x24" model3_screens <output folder>
#include "Model3Project.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "model3/pages/GroupTree.h"
#include "model3/pages/Model3Pages.h"
#include "model3/pages/formAddGroupFactor.h"
#include "model3/pages/formGroups.h"
#include "model3/pages/formAnalogs.h"
#include "model3/pages/formAnalogs2.h"
#include "model3/pages/formFactorGraph.h"
#include "model3/pages/formModelGraph.h"
#include "model3/pages/formParcels3St.h"
#include <QListWidget>
#include <QTabWidget>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

using namespace velm;

// Called last from main, after IsAdmin has been set back to true.
void TakeType3Screens(TWndMain& window, const Model3Project& data, const QString& out);

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Without an argument the screenshots go to /work/screens. mkpath creates the folder and any
    // missing parents.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/screens");
    QDir().mkpath(out);
    ProjectFixture project;
    // The project data is written before open, as Model3Project requires. A failed open exits with
    // status 1.
    Model3Project data(project);
    if (!project.open()) return 1;
    // Runs as administrator so the modelling page's boxes are enabled; the user screenshot further
    // down turns this off.
    IsAdmin = true;
    TWndMain window;
    WndMain = &window;
    window.DatabaseReady = true;
    // The model3 pages are registered before PrepareTables and before any of their actions are
    // triggered.
    RegisterModel3Pages(&window);
    window.resize(1600, 900);
    window.show();
    window.PrepareTables();
    // The action is enabled before trigger so that triggering it opens the page.
    window.Action(QStringLiteral("aParcelsSt3"))->setEnabled(true);
    window.Action(QStringLiteral("aParcelsSt3"))->trigger();
    model3::SelectGroupNode(frmParcels3St->tv, data.subgroups[0]);
    // Index 0 is the distance factor's row, which starts unmarked.
    frmParcels3St->ToggleFactor(0);  // the distance too: both factors in the models
    // Statistical modelling is switched on before a model is chosen, so the linear button applies
    // to the selected subgroup.
    QTest::mouseClick(frmParcels3St->cbStatModeling, Qt::LeftButton);
    QTest::mouseClick(frmParcels3St->rbLinModel, Qt::LeftButton);
    // The pending events run and a short wait follows, so the page is drawn before the grab.
    window.ApplicationEventsIdle();
    QTest::qWait(300);
    window.grab().save(out + QStringLiteral("/modelling-page.png"));
    // The deviation chart of the linear model (the page's session is the one the chart works on).
    {
        // Session() gives a const session, and the chart takes a mutable reference, hence the
        // const_cast. The chart works on the same session the page uses.
        TfrmModelGraph graph(const_cast<model3::ModellingSession&>(*frmParcels3St->Session()), &window);
        graph.show();
        QTest::qWait(300);
        graph.grab().save(out + QStringLiteral("/deviation-chart.png"));
    }
    // One label chart is shown for each qualitative factor, all saved under the same file name.
    // This project has one such factor.
    for (const model3::FACTOR& f : frmParcels3St->Session()->state().FactorArr)
        if (!f.Numeric) {
            TfrmFactorGraph graph(&window);
            graph.ShowFactor(f);
            graph.show();
            QTest::qWait(300);
            graph.grab().save(out + QStringLiteral("/label-chart.png"));
        }
    frmParcels3St->ShowAnalogList();
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/subgroup-analogs.png"));
    // On the reference-plot tab, the reference-plot choice is made, then the second plot is chosen
    // by emitting the list's double-click signal directly.
    frmParcels3St->PageControl->setCurrentIndex(0);
    frmParcels3St->cbEtalon->click();
    frmParcels3St->lbParcels->setCurrentRow(1);
    emit frmParcels3St->lbParcels->itemDoubleClicked(frmParcels3St->lbParcels->currentItem());
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/reference-plot.png"));
    window.Action(QStringLiteral("aAnalogs"))->setEnabled(true);
    window.Action(QStringLiteral("aAnalogs"))->trigger();
    window.ApplicationEventsIdle();
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/analogs-page.png"));

    // Both actions are enabled first so that each later trigger opens its page.
    for (const char* action : {"aGroups", "aFactors"}) window.Action(QLatin1String(action))->setEnabled(true);
    window.Action(QStringLiteral("aGroups"))->trigger();
    model3::SelectGroupNode(frmGroups->tv, data.grouping);
    window.ApplicationEventsIdle();
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/groupings-page.png"));
    window.Action(QStringLiteral("aFactors"))->trigger();
    window.ApplicationEventsIdle();
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/factors-page.png"));
    // The dialog is assigned to the global frmAddGroupFactor and filled for the first subgroup
    // from the shared connection.
    frmAddGroupFactor = new TfrmAddGroupFactor(&window);
    frmAddGroupFactor->Fill(dm->ADOConnection, data.subgroups[0]);
    frmAddGroupFactor->show();
    QTest::qWait(200);
    frmAddGroupFactor->grab().save(out + QStringLiteral("/break-ranges-dialog.png"));
    frmAddGroupFactor->hide();
    // The modelling page as "user": it only reads (boxes disabled).
    IsAdmin = false;
    window.Action(QStringLiteral("aParcelsSt3"))->setEnabled(true);
    window.Action(QStringLiteral("aParcelsSt3"))->trigger();
    model3::SelectGroupNode(frmParcels3St->tv, data.subgroups[0]);
    frmParcels3St->PageControl->setCurrentIndex(1);
    window.ApplicationEventsIdle();
    QTest::qWait(200);
    window.grab().save(out + QStringLiteral("/modelling-page-user.png"));
    // Administrator rights are restored before the remaining screenshots.
    IsAdmin = true;
    TakeType3Screens(window, data, out);
    return 0;
}
