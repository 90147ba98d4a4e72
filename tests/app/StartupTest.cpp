#include "TempDir.h"
#include "VelmTestPaths.h"
#include "app/Startup.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/kladr/DataModeKLADR.h"
#include "core/shell/formCadastrToKLADR.h"
#include "core/shell/formLogin.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/Ribbon.h"
#include "core/shell/ShellActions.h"
#include "core/shell/formLogs.h"
#include "agro/forms/formVegetableCost.h"
#include "xml/forms/formExportXML.h"
#include "xml/forms/formLoadXML.h"
#include "grid/FilterDialog.h"
#include "grid/FindDialog.h"
#include "grid/UpdateDialog.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include "platform/widgets/AfterFirstFrame.h"
#include "DialogScript.h"
#include <QApplication>
#include <QFontDatabase>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QMenu>
#include <QMouseEvent>
#include <QTabBar>
#include <QTest>
#include <QToolButton>
#include <functional>
#include <gtest/gtest.h>

using namespace velm;

namespace {
// Points the computer-wide settings at a folder of the test's own.
struct MachineSettings {
    TestDir dir;
    MachineSettings() { qputenv("VELM_SYSTEM_CONFIG_DIR", dir.dir.path().toUtf8()); }
    ~MachineSettings() { qunsetenv("VELM_SYSTEM_CONFIG_DIR"); }
};

struct Answers {
    std::vector<QString> shown;
    MessageBoxHook previous;
    Answers() {
        previous = SetMessageBoxHook([this](const QString& t, int) { shown.push_back(t); return int(ID_OK); });
    }
    ~Answers() { SetMessageBoxHook(previous); }
};
// The dialogs of the shell and of every subsystem, and a command a subsystem supplies.
void ExpectEveryDialog() {
    EXPECT_NE(frmLogin, nullptr);
    EXPECT_NE(frmCadastrToKLADR, nullptr);
    EXPECT_NE(frmLogs, nullptr);
    EXPECT_NE(frmVegetableCost, nullptr);
    EXPECT_NE(grid::frmFilter, nullptr);
    EXPECT_NE(grid::frmFind, nullptr);
    EXPECT_NE(grid::frmUpdate, nullptr);
    EXPECT_NE(frmExportXML, nullptr);
    EXPECT_NE(frmLoadXML, nullptr);
    EXPECT_TRUE(WndMain->HasActionHandler(QStringLiteral("aDistrSCCostXML")));
}
// Whether every button of that ribbon tab has been made (not asking the ribbon, which would make them).
bool ButtonsMade(const QString& tab) {
    for (const ActionDef& def : ShellActionDefs())
        if (def.tab == tab && !WndMain->Ribbon->findChild<QToolButton*>(QStringLiteral("btn_") + QLatin1String(def.name)))
            return false;
    return true;
}
}  // namespace

TEST(Startup, CreatesTheModulesAndAnEmptyMainWindow) {
    MachineSettings settings;
    Answers answers;
    ASSERT_TRUE(StartApplication(*qApp));
    ASSERT_NE(dmk, nullptr);
    ASSERT_NE(dm, nullptr);
    ASSERT_NE(WndMain, nullptr);
    // Every dialog exists from the start and is reused, never created on demand.
    ExpectEveryDialog();
    EXPECT_GT(dmk->adqRegions.RecordCount(), 0);  // the demo classifier beside the program
    EXPECT_FALSE(dm->Connected());
    EXPECT_FALSE(WndMain->DatabaseReady);
    EXPECT_EQ(QApplication::applicationDisplayName(), "ВЕЛМ-С");
    // Qt's own texts are Russian under any locale (the tests run under the C locale).
    EXPECT_EQ(QCoreApplication::translate("QFileDialog", "&Open"), QStringLiteral("&Открыть"));
    EXPECT_EQ(QCoreApplication::translate("QPlatformTheme", "&Yes"), QStringLiteral("&Да"));
    // Closing with no database open asks nothing and is allowed.
    QCloseEvent close;
    QApplication::sendEvent(WndMain, &close);
    EXPECT_TRUE(close.isAccepted());
    EXPECT_TRUE(answers.shown.empty());
    StopApplication();
    EXPECT_EQ(dm, nullptr);
    EXPECT_EQ(dmk, nullptr);
}

// The program reads the font configuration aside before its application object exists; the
// start-up takes it over, and so does the stop when no start came (the process then ends cleanly,
// with no reading left behind).
TEST(Startup, TheFontConfigurationReadAsideIsTakenOver) {
    MachineSettings settings;
    Answers answers;
    ReadFontConfigurationAside();
    ReadFontConfigurationAside();  // a second call while the first reads is no second reading
    ASSERT_TRUE(StartApplication(*qApp));
    EXPECT_FALSE(QFontDatabase::families().isEmpty());
    EXPECT_GT(WndMain->Ribbon->MenuButton()->sizeHint().width(), 0);
    StopApplication();
    ReadFontConfigurationAside();
    StopApplication();
    EXPECT_TRUE(answers.shown.empty());
}

// The program's own order: the empty main window is painted first; the pages and dialogs of the
// subsystems come right after that frame, before anything the user can do with them.
TEST(Startup, ThePagesComeRightAfterTheFirstFrame) {
    MachineSettings settings;
    Answers answers;
    ASSERT_TRUE(StartApplication(*qApp, StartOrder::FirstFrameFirst));
    ASSERT_NE(WndMain, nullptr);
    EXPECT_EQ(frmLogin, nullptr) << "the shell's own dialogs wait too";
    // The tabs not shown are made before the frame only while the classifier's copy is still
    // being taken (TheWindowPreparesOnlyWhileTheStartUpWaits); the rest waits as well.
    EXPECT_EQ(frmVegetableCost, nullptr);
    EXPECT_EQ(frmExportXML, nullptr);
    EXPECT_FALSE(WndMain->HasActionHandler(QStringLiteral("aDistrSCCostXML")));
    EXPECT_FALSE(dmk->adqRegions.active()) << "the region list waits too";
    int prepared = 0;  // a step of no subsystem: runs with every preparation of the window
    WndMain->SetPrepareStep(5, [&prepared] { ++prepared; });
    WndMain->show();
    EXPECT_EQ(prepared, 0) << "the first show's preparation waits for the frame as well";
    QElapsedTimer deadline;  // a bound on the wait, never a figure the test checks
    deadline.start();
    // The region list is the last of the work.
    while (!dmk->adqRegions.active() && deadline.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ExpectEveryDialog();
    EXPECT_EQ(prepared, 1);
    for (const QString& tab : RibbonTabs()) EXPECT_TRUE(ButtonsMade(tab)) << tab.toStdString();
    // The shell's dialogs made after the first show have the program's background as well.
    EXPECT_EQ(frmLogin->palette().color(QPalette::Window), QColor(207, 223, 240));
    EXPECT_GT(dmk->adqRegions.RecordCount(), 0);
    // Done once: asking again creates nothing anew.
    auto* const page = frmVegetableCost;
    WndMain->FinishStart();
    EXPECT_EQ(frmVegetableCost, page);
    EXPECT_TRUE(answers.shown.empty());
    StopApplication();
}

// Whatever the user does first finds what it needs made, even before the first frame is painted.
// While the start-up waits for the classifier's copy, the window makes its tabs and readies its
// application menu, a tab at a time; once the wait is over, what is left is left for the steps
// after the first frame.
TEST(Startup, TheWindowPreparesOnlyWhileTheStartUpWaits) {
    MachineSettings settings;
    TWndMain window(nullptr, true);
    const auto made = [&window](int t) {
        for (const ActionDef& def : ShellActionDefs())
            if (def.tab == window.Ribbon->TabText(t) &&
                !window.Ribbon->findChild<QToolButton*>(QStringLiteral("btn_") + QLatin1String(def.name)))
                return false;
        return true;
    };
    const auto menuReady = [&window] { return window.Ribbon->ApplicationMenu()->testAttribute(Qt::WA_WState_Created); };
    const int tabs = window.Ribbon->TabCount();
    ASSERT_GE(tabs, 2);
    window.PrepareWhile([] { return false; });
    for (int t = 0; t < tabs; ++t) EXPECT_FALSE(made(t)) << t;
    EXPECT_FALSE(menuReady());
    int asked = 0;
    window.PrepareWhile([&asked] { return asked++ == 0; });  // over after the first tab
    EXPECT_TRUE(made(0));
    for (int t = 1; t < tabs; ++t) EXPECT_FALSE(made(t)) << t;
    EXPECT_FALSE(menuReady());
    // Shown, the window makes the tab it shows; a click on a tab not made makes that one.
    window.show();
    const int shown = window.Ribbon->CurrentTab();
    int clicked = 1;
    while (clicked == shown) ++clicked;
    ASSERT_LT(clicked, tabs);
    EXPECT_FALSE(made(clicked));
    auto* bar = window.Ribbon->findChild<QTabBar*>(QStringLiteral("RibbonTabs"));
    ASSERT_NE(bar, nullptr);
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->tabRect(clicked).center());
    EXPECT_EQ(window.Ribbon->CurrentTab(), clicked);
    EXPECT_TRUE(made(clicked));
    for (int t = 1; t < tabs; ++t)
        if (t != shown && t != clicked) EXPECT_FALSE(made(t)) << t;
    window.PrepareWhile([] { return true; });
    for (int t = 0; t < tabs; ++t) EXPECT_TRUE(made(t)) << t;
    EXPECT_TRUE(menuReady());
    EXPECT_FALSE(window.Ribbon->ApplicationMenu()->isVisible());
}

TEST(Startup, TheFirstActionBeforeTheFirstFrameFindsItsPartsMade) {
    const QString prepare = RibbonTabs().at(0);
    struct Case {
        const char* what;
        std::function<void()> act;
        bool everything;  // the whole deferred set-up done, not only the tab shown
    };
    const Case cases[] = {
        {"a tab not shown yet is clicked", [] {
             auto* tabs = WndMain->Ribbon->findChild<QTabBar*>(QStringLiteral("RibbonTabs"));
             QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
         }, false},
        {"a command is chosen", [] { WndMain->Action(QStringLiteral("aOpen"))->trigger(); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineSettings settings;
        Answers answers;
        const FileDialogHook previous = SetFileDialogHook([](FileDialogKind, const QString&) { return QString(); });
        ASSERT_TRUE(StartApplication(*qApp, StartOrder::FirstFrameFirst));
        WndMain->show();  // no event processed yet: nothing painted
        // The tab may have been made already while the classifier's copy was being taken (its
        // click on a tab not made: TheWindowPreparesOnlyWhileTheStartUpWaits).
        c.act();
        EXPECT_TRUE(ButtonsMade(prepare));
        if (c.everything) {
            ExpectEveryDialog();
            for (const QString& tab : RibbonTabs()) EXPECT_TRUE(ButtonsMade(tab)) << tab.toStdString();
        } else {
            EXPECT_EQ(WndMain->Ribbon->CurrentTab(), 0);
            auto* parcels = WndMain->Ribbon->findChild<QToolButton*>(QStringLiteral("btn_aParcels"));
            ASSERT_NE(parcels, nullptr);
            EXPECT_TRUE(parcels->isVisible()) << "the clicked tab shows its buttons";
        }
        EXPECT_TRUE(answers.shown.empty());
        SetFileDialogHook(previous);
        StopApplication();
    }
}

namespace {
// A press (and release) of the left button on the middle of `w`, queued as the window system
// queues the user's: handled when the event loop comes to it.
void postClick(QWidget* w, bool release) {
    const QPointF at = w->rect().center();
    const QPointF global = w->mapToGlobal(at);
    QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonPress, at, global, Qt::LeftButton, Qt::LeftButton, {}));
    if (release)
        QCoreApplication::postEvent(w, new QMouseEvent(QEvent::MouseButtonRelease, at, global, Qt::LeftButton, {}, {}));
}
}  // namespace

// The program's own order, and a user who clicks the moment the window appears: the click is
// answered between the steps of the work left after the first frame, not after all of it, and
// whatever command it leads to finds everything made, as a command always did.
TEST(Startup, AClickAtTheFirstFrameIsAnsweredAndItsCommandFindsEverythingMade) {
    struct Case {
        const char* what;
        bool viaMenu;            // "Файл" pressed, then an item of its menu clicked; else the help button
        QString menuItem;        // the command's name, or empty for the first recent file
        const char* expectedText;  // the start of the message the command shows (none: empty)
    };
    const Case cases[] = {
        {"Файл, then Открыть", true, QStringLiteral("aOpen"), nullptr},
        {"Файл, then a recent file that is gone", true, QString(), "База данных \""},
        {"the help button", false, QString(), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MachineSettings settings;
        const QString gone = settings.dir.file("gone.velm");
        AppSettings::SetRecentDatabases({gone});
        bool everythingAtTheCommand = false;
        std::vector<QString> shown;
        const MessageBoxHook previousBox = SetMessageBoxHook([&](const QString& text, int) {
            shown.push_back(text);
            everythingAtTheCommand = frmExportXML && dmk->adqRegions.active();
            return int(ID_OK);
        });
        int fileDialogs = 0;
        const FileDialogHook previous = SetFileDialogHook([&](FileDialogKind, const QString&) {
            ++fileDialogs;
            everythingAtTheCommand = frmExportXML && dmk->adqRegions.active();
            return QString();
        });
        DialogScript about;
        if (!c.viaMenu)
            about.then([&](QWidget* box) {
                everythingAtTheCommand = frmExportXML && dmk->adqRegions.active();
                static_cast<QDialog*>(box)->reject();
            });
        ASSERT_TRUE(StartApplication(*qApp, StartOrder::FirstFrameFirst));
        QToolButton* fileButton = WndMain->Ribbon->MenuButton();
        QMenu* menu = WndMain->Ribbon->ApplicationMenu();
        bool menuOpened = false, restLeftAtTheMenu = false, done = false;
        // The menu opens on the press, in a loop of its own: the user picks the item there.
        RunAfterFirstFrame(menu, [&] {
            menuOpened = true;
            restLeftAtTheMenu = !frmExportXML && !dmk->adqRegions.active();
            QAction* item = c.menuItem.isEmpty() ? WndMain->Ribbon->RecentItems().value(0) : WndMain->Action(c.menuItem);
            ASSERT_NE(item, nullptr);
            QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(item).center());
            done = true;
        });
        // Queued at the first frame, ahead of the work left for after it.
        RunAfterFirstFrame(WndMain, [&] {
            if (c.viaMenu)
                postClick(fileButton, false);
            else {
                postClick(WndMain->Ribbon->HelpButton(), true);
                QTimer::singleShot(0, [&] { done = true; });
            }
        });
        WndMain->show();
        QElapsedTimer deadline;  // a bound on the wait, never a figure the test checks
        deadline.start();
        while (!(done && about.finished()) && deadline.elapsed() < 20000)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_TRUE(done);
        if (c.viaMenu) {
            EXPECT_TRUE(menuOpened);
            EXPECT_TRUE(restLeftAtTheMenu) << "the press waited for the whole of the work";
        }
        EXPECT_TRUE(about.finished());
        EXPECT_EQ(fileDialogs, c.menuItem == QLatin1String("aOpen") ? 1 : 0);
        if (c.expectedText) {
            ASSERT_EQ(shown.size(), 1u);
            EXPECT_TRUE(shown[0].startsWith(QString::fromUtf8(c.expectedText))) << shown[0].toStdString();
            // Answered other than "yes": the file stays on the list.
            EXPECT_EQ(WndMain->RecentList, QStringList{gone});
        } else {
            EXPECT_TRUE(shown.empty());
        }
        EXPECT_TRUE(everythingAtTheCommand) << "the command ran before the work it needs was done";
        ExpectEveryDialog();
        for (const QString& tab : RibbonTabs()) EXPECT_TRUE(ButtonsMade(tab)) << tab.toStdString();
        SetFileDialogHook(previous);
        SetMessageBoxHook(previousBox);
        StopApplication();
        AppSettings::SetRecentDatabases({});
    }
}

// Both orders: the program reads the classifier beside the building of its window, the
// complete start on the spot; either way a classifier missing or damaged is told the same.
TEST(Startup, MissingClassifierStopsTheProgramWithItsMessage) {
    for (const StartOrder order : {StartOrder::Complete, StartOrder::FirstFrameFirst}) {
        SCOPED_TRACE(int(order));
        MachineSettings settings;
        TestDir empty;
        AppSettings::SetMachineValue("KLADRPath", empty.dir.path());
        Answers answers;
        EXPECT_FALSE(StartApplication(*qApp, order));
        ASSERT_FALSE(answers.shown.empty());
        EXPECT_EQ(answers.shown.front(), "Отсутствует файл KLADR.mdb");
        StopApplication();
    }
}

TEST(Startup, DamagedClassifierStopsTheProgramNamingTheFile) {
    for (const StartOrder order : {StartOrder::Complete, StartOrder::FirstFrameFirst}) {
        SCOPED_TRACE(int(order));
        MachineSettings settings;
        TestDir folder;
        QFile genuine(QStringLiteral(VELM_FIXTURES_DIR "/jet/KLADR.mdb"));
        ASSERT_TRUE(genuine.open(QIODevice::ReadOnly));
        QFile damaged(folder.file("KLADR.mdb"));
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(genuine.readAll().chopped(1000));  // cut short
        damaged.close();
        AppSettings::SetMachineValue("KLADRPath", folder.dir.path());
        Answers answers;
        EXPECT_FALSE(StartApplication(*qApp, order));
        ASSERT_EQ(answers.shown.size(), 1u);
        EXPECT_TRUE(answers.shown.front().startsWith("Файл классификатора адресов")) << answers.shown.front().toStdString();
        EXPECT_TRUE(answers.shown.front().contains("повреждён")) << answers.shown.front().toStdString();
        EXPECT_FALSE(dmk->ADOKLADRConnection.isOpen());
        StopApplication();
    }
}

#include "core/ChangeHistory.h"
#include "core/schema/TemplateFile.h"

TEST(Startup, AFailingHistoryRecordIsReportedAndTheProgramStillCloses) {
    MachineSettings settings;
    Answers answers;
    ASSERT_TRUE(StartApplication(*qApp));
    TestDir dir;
    schema::WriteTemplate(dir.file("p.velm"));
    CurrentDBDir = dir.dir.path() + "/";
    CurrentDBName = "p.velm";
    ASSERT_TRUE(dm->OpenDatabase());
    EXPECT_EQ(WndMain->windowTitle(), " [p.velm]");
    dm->ADOConnection.exec("CREATE TRIGGER refuse BEFORE INSERT ON Logs BEGIN SELECT RAISE(ABORT, 'диск заполнен'); END");
    CurrentOperation = BASE_OPERATION();
    CurrentOperation.ObjectProgName = "aParcels";
    CurrentOperation.OperationProgName = "tbAdd";
    CurrentOperation.Begin(QDateTime::currentDateTime());
    LogAterPost();

    QCloseEvent close;
    QApplication::sendEvent(WndMain, &close);
    EXPECT_TRUE(close.isAccepted());
    ASSERT_EQ(answers.shown.size(), 1u);
    // A trigger of the project's own is told by its kind, not in its words.
    EXPECT_TRUE(answers.shown[0].contains("значение нарушает ограничение таблицы")) << answers.shown[0].toStdString();
    StopApplication();
}
