// Takes a screenshot of the crop-prices page over a small project (not a test):
//   xvfb-run -a -s "-screen 0 1600x1000x24" agro_screens <output folder>
#include "ProjectFixture.h"
#include "agro/forms/AgroPages.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QScreen>
#include <QTest>

using namespace velm;

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/screens");
    QDir().mkpath(out);
    ProjectFixture project;
    QString sql;
    for (int z = 1; z <= 3; ++z) {
        sql += QStringLiteral("INSERT INTO AgroZones (No) VALUES (%1);").arg(z);
        for (int k = 1; k <= 13; ++k)
            sql += QStringLiteral("INSERT INTO VegetableCosts (AgroZoneNo, VegetableID, CenaV, SourceV) "
                                  "VALUES (%1, %2, %3, 'прайс-лист 2026');").arg(z).arg(k).arg(z * 100 + k * 7.5);
    }
    project.sql(sql);
    if (!project.open()) return 1;
    IsAdmin = true;
    TWndMain window;
    WndMain = &window;
    window.DatabaseReady = true;
    RegisterAgroPages(&window);
    window.resize(1600, 900);
    window.show();
    window.PrepareTables();
    window.Action(QStringLiteral("aVegetableCost"))->setEnabled(true);
    window.Action(QStringLiteral("aVegetableCost"))->trigger();
    window.ApplicationEventsIdle();
    QTest::qWait(300);
    window.grab().save(out + QStringLiteral("/crop-prices-page.png"));
    return 0;
}
