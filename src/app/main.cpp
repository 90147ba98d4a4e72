#include <QApplication>
#include <QMainWindow>
#include "platform/AppMessageBox.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(velm::AppTitle());
    QMainWindow w;
    w.setWindowTitle(velm::AppTitle());
    w.resize(1024, 700);
    w.show();
    return app.exec();
}
