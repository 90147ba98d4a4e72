#include "MainWindow.h"
#include "ChangeHistory.h"
#include "DataMode.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include <QCloseEvent>
#include <QLabel>
#include <QStatusBar>
#include <QSysInfo>
#include <QVBoxLayout>
#include <pwd.h>
#include <unistd.h>

namespace velm {

TWndMain* WndMain = nullptr;

namespace {
// Names longer than the buffer the history was designed for are treated as unavailable.
QString limitName(const QString& name) { return name.size() > 299 ? QString() : name; }
}  // namespace

QString ReadComputerName() { return limitName(QSysInfo::machineHostName()); }

QString ReadUserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return limitName(QString::fromLocal8Bit(pw->pw_name));
    return limitName(QString::fromLocal8Bit(qgetenv("USER")));
}

TWndMain::TWndMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("WndMain"));
    setWindowTitle(QString());
    ComputerName = ReadComputerName();
    WindowsUserName = ReadUserName();
    RecentList = AppSettings::RecentDatabases();

    auto* central = new QWidget(this);
    auto* layout = new QVBoxLayout(central);
    pageTitle_ = new QLabel(central);
    pageTitle_->setObjectName(QStringLiteral("lbPageTitle"));
    layout->addWidget(pageTitle_);
    layout->addStretch();
    setCentralWidget(central);
    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("StatusText"));
    statusBar()->addWidget(status_, 1);
    resize(1100, 750);
}

TWndMain::~TWndMain() {
    if (WndMain == this) WndMain = nullptr;
}

QString TWndMain::StatusText() const { return status_->text(); }

bool TWndMain::event(QEvent* e) {
    if (e->type() == QEvent::Type(WM_STATUS_TEXT)) {
        status_->setText(static_cast<StatusTextEvent*>(e)->text);
        return true;
    }
    return QMainWindow::event(e);
}

bool TWndMain::FormCloseQuery() {
    if (dm && dm->Connected()) {
        // Pending edits of the open datasets are posted here; a validator that refuses keeps
        // the window open with the row still in edit (the validator has said why).
        try {
            // (datasets are posted here once the pages exist)
        } catch (...) {
            return false;
        }
    }
    // The pending history record must never keep the program from closing: a failure to write
    // it is reported and the close goes on.
    try {
        WriteLogRecord(CurrentOperation);
    } catch (const std::exception& e) {
        AppMessageBox(QStringLiteral("Не удалось записать историю изменений: ") + QString::fromUtf8(e.what()), MB_ERROR);
    }
    return true;
}

void TWndMain::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

}  // namespace velm
