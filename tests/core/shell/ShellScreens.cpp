// Takes screenshots of the main window and the new-database dialog:
//   xvfb-run -s "-screen 0 1600x1000x24" shell_screens <output folder>
#include "DialogScript.h"
#include "ShellProject.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/kladr/DataModeKLADR.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/Ribbon.h"
#include "core/shell/formLogs.h"
#include "core/shell/formNewDB.h"
#include "platform/AppMessageBox.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using namespace velm;

namespace {
// Waits 300 ms for painting to settle, then grabs the window as the screen shows it. If that grab
// is null or under 10 pixels wide, the widget renders itself instead.
void save(QWidget* w, const QString& file) {
    QTest::qWait(300);
    QPixmap shot = w->screen()->grabWindow(w->winId());
    if (shot.isNull() || shot.width() < 10) shot = w->grab();
    shot.save(file);
}
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    app.setApplicationName(AppTitle());
    // The first argument names the output folder, which is created along with any missing parents.
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("/work/screens");
    QDir().mkpath(out);
    QTemporaryDir dir;
    // Settings and the system config folder point into the temporary folder, so a run leaves the
    // user's own configuration alone.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.filePath(QStringLiteral("config")));
    qputenv("VELM_SYSTEM_CONFIG_DIR", dir.filePath(QStringLiteral("system")).toLocal8Bit());
    // Every message box is answered Yes, so no box waits for a user.
    SetMessageBoxHook([](const QString&, int) { return int(ID_YES); });
    // The template and the demo classifier beside the program.
    Tdmk classifier;
    // The globals point at these locals and are cleared before main returns, ahead of the locals'
    // destruction.
    dmk = &classifier;

    Tdm module;
    dm = &module;
    TWndMain window;
    WndMain = &window;
    CreateHistoryViewer(&window);
    window.resize(1280, 800);
    window.show();
    QTest::qWait(200);

    // The three steps play the new-database, first-password and login dialogs that aNew opens.
    DialogScript script;
    script
        .then([&](QWidget* w) {
            auto* cb = w->findChild<QComboBox*>(QStringLiteral("cbRegion"));
            cb->setCurrentIndex(cb->findText(QStringLiteral("Тамбовская обл")));
            // setCurrentIndex does not emit activated, so the signal a user's choice would send is
            // emitted by hand.
            emit cb->activated(cb->currentIndex());
            w->findChild<QLineEdit*>(QStringLiteral("edPath"))->setText(QStringLiteral("/home/оценка/2026/"));
            save(w, out + QStringLiteral("/new-database-dialog.png"));
            // The path shown in the screenshot is replaced by the temporary folder before OK, so
            // the database is made there.
            w->findChild<QLineEdit*>(QStringLiteral("edPath"))->setText(dir.path());
            w->findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        })
        .then([](QWidget* w) {
            w->findChild<QLineEdit*>(QStringLiteral("edNewPass"))->setText(QStringLiteral("1"));
            w->findChild<QLineEdit*>(QStringLiteral("edNewPass2"))->setText(QStringLiteral("1"));
            w->findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        })
        .then([&](QWidget* w) {
            // The password 1 set in the step before is used to log in.
            w->findChild<QLineEdit*>(QStringLiteral("edPassword"))->setText(QStringLiteral("1"));
            save(w, out + QStringLiteral("/login-dialog.png"));
            w->findChild<QPushButton*>(QStringLiteral("bbOk"))->click();
        });
    window.Action(QStringLiteral("aNew"))->trigger();
    // 1500 plots go into the database just created, before the window's idle passes.
    AddPlots(CurrentDBPath(), 1500);
    window.SetPageTitle(QStringLiteral("Все ВР - Все земельные участки"));
    // The idle handler runs 120 times so that its work is done before the shots are taken.
    for (int i = 0; i < 120; ++i) window.ApplicationEventsIdle();
    // One screenshot per ribbon tab, numbered from 1.
    for (int t = 0; t < window.Ribbon->TabCount(); ++t) {
        window.Ribbon->SetCurrentTab(t);
        save(&window, out + QStringLiteral("/main-window-tab%1.png").arg(t + 1));
    }
    window.Ribbon->SetCurrentTab(0);
    save(&window, out + QStringLiteral("/main-window.png"));

    DialogScript history;
    history.then([&](QWidget* w) {
        save(w, out + QStringLiteral("/history-window.png"));
        // Rejecting closes the dialog, so the trigger below returns.
        static_cast<QDialog*>(w)->reject();
    });
    window.Action(QStringLiteral("aHistory"))->trigger();

    DialogScript settings;
    settings.then([&](QWidget* w) {
        save(w, out + QStringLiteral("/settings-dialog.png"));
        static_cast<QDialog*>(w)->reject();
    });
    window.Action(QStringLiteral("aProperties"))->trigger();

    DialogScript passwords;
    passwords.then([&](QWidget* w) {
        save(w, out + QStringLiteral("/password-dialog.png"));
        static_cast<QDialog*>(w)->reject();
    });
    window.Action(QStringLiteral("aUsers"))->trigger();

    DialogScript about;
    about.then([&](QWidget* w) {
        save(w, out + QStringLiteral("/about-box.png"));
        static_cast<QDialog*>(w)->reject();
    });
    window.RibbonHelpButtonClick();

    // showMenu blocks until the menu closes, so this timer, set first, takes the shot while the
    // popup is open and then closes it.
    QTimer::singleShot(400, [&] {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            save(&window, out + QStringLiteral("/application-menu.png"));
            popup->close();
        }
    });
    window.Ribbon->MenuButton()->showMenu();
    dm = nullptr;
    dmk = nullptr;
    WndMain = nullptr;
    return 0;
}
