// Screenshots of the main window with its pages over a project with rows in every table, as the
// administrator and as "user" (not a test):
//   QT_QPA_PLATFORM=offscreen page_screens <output folder> [action ...]
#include "SeededProject.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/shell/MainWindow.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QTest>

using namespace velm;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The first argument names the output folder, and the rest name the ribbon actions to capture.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/screens");
    QDir().mkpath(out);
    QStringList actions;
    for (int i = 2; i < argc; ++i) actions << QString::fromLocal8Bit(argv[i]);
    // With no actions named, six fixed actions are captured.
    if (actions.isEmpty())
        actions = {QStringLiteral("aParcels"), QStringLiteral("aRegPochvy"), QStringLiteral("aType1Calc"),
                   QStringLiteral("aType6"), QStringLiteral("aAnalogs"), QStringLiteral("aStatInfo")};
    StartedProgram program;
    TestDir projectDir;
    // Every message box is answered OK, so no dialog waits for input; a failed start or open ends
    // with exit code 1.
    if (!program.start([](const QString&, int) { return int(ID_OK); })) return 1;
    SeedProject(projectDir.file(QStringLiteral("p.velm")));
    if (!program.open(projectDir.dir.path(), QStringLiteral("p.velm"))) return 1;
    WndMain->resize(1280, 800);
    // Each action is captured twice: first as administrator, then as user.
    for (const bool admin : {true, false}) {
        IsAdmin = admin;
        for (const QString& action : actions) {
            WndMain->ApplicationEventsIdle();
            QAction* a = WndMain->Action(action);
            // An unknown or disabled action is skipped, so that role gets no file for it.
            if (!a || !a->isEnabled()) continue;
            a->trigger();
            WndMain->ApplicationEventsIdle();
            // Pending events get 200 ms before the window is grabbed.
            QTest::qWait(200);
            // For example, aParcels as user is saved to <out>/aParcels-user.png.
            WndMain->grab().save(out + QLatin1Char('/') + action + (admin ? QStringLiteral("-admin.png") : QStringLiteral("-user.png")));
        }
    }
    program.stop();
    return 0;
}
