/*
 * Runs the program: reads the font configuration aside, starts the application objects, shows the
 * main window maximized and runs the event loop. An exception shows a message box under the
 * application title, and StopApplication runs in every case.
 */
#include "Startup.h"
#include "core/shell/MainWindow.h"
#include "platform/AppMessageBox.h"
#include "platform/widgets/GuardedApplication.h"
#include <QApplication>
#include <QMessageBox>
#include <exception>

int main(int argc, char** argv) {
    velm::ReadFontConfigurationAside();
    velm::TGuardedApplication app(argc, argv);
    int rc = 0;
    try {
        if (velm::StartApplication(app, velm::StartOrder::FirstFrameFirst)) {
            velm::WndMain->showMaximized();
            rc = app.exec();
        }
    } catch (const std::exception& e) {
        QMessageBox::critical(nullptr, velm::AppTitle(), QString::fromUtf8(e.what()));
    } catch (...) {
        QMessageBox::critical(nullptr, velm::AppTitle(), QString());
    }
    velm::StopApplication();
    return rc == 0 ? 0 : rc;
}
