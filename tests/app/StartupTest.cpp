#include "TempDir.h"
#include "VelmTestPaths.h"
#include "app/Startup.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/kladr/DataModeKLADR.h"
#include "core/shell/formCadastrToKLADR.h"
#include "core/shell/formLogin.h"
#include "core/shell/formLogs.h"
#include "agro/forms/formVegetableCost.h"
#include "xml/forms/formExportXML.h"
#include "xml/forms/formLoadXML.h"
#include "grid/FilterDialog.h"
#include "grid/FindDialog.h"
#include "grid/UpdateDialog.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include <QApplication>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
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

// The program's own order: the empty main window is painted first; the pages and dialogs of the
// subsystems come right after that frame, before anything the user can do with them.
TEST(Startup, ThePagesComeRightAfterTheFirstFrame) {
    MachineSettings settings;
    Answers answers;
    ASSERT_TRUE(StartApplication(*qApp, StartOrder::FirstFrameFirst));
    ASSERT_NE(WndMain, nullptr);
    EXPECT_NE(frmLogin, nullptr) << "the shell's own dialogs are there from the start";
    EXPECT_EQ(frmVegetableCost, nullptr);
    EXPECT_EQ(frmExportXML, nullptr);
    EXPECT_FALSE(WndMain->HasActionHandler(QStringLiteral("aDistrSCCostXML")));
    EXPECT_FALSE(dmk->adqRegions.active()) << "the region list waits too";
    WndMain->show();
    QElapsedTimer deadline;  // a bound on the wait, never a figure the test checks
    deadline.start();
    while (!frmVegetableCost && deadline.elapsed() < 20000) QApplication::processEvents(QEventLoop::AllEvents, 50);
    ExpectEveryDialog();
    EXPECT_GT(dmk->adqRegions.RecordCount(), 0);
    // Done once: asking again creates nothing anew.
    auto* const page = frmVegetableCost;
    WndMain->FinishStart();
    EXPECT_EQ(frmVegetableCost, page);
    EXPECT_TRUE(answers.shown.empty());
    StopApplication();
}

TEST(Startup, MissingClassifierStopsTheProgramWithItsMessage) {
    MachineSettings settings;
    TestDir empty;
    AppSettings::SetMachineValue("KLADRPath", empty.dir.path());
    Answers answers;
    EXPECT_FALSE(StartApplication(*qApp));
    ASSERT_FALSE(answers.shown.empty());
    EXPECT_EQ(answers.shown.front(), "Отсутствует файл KLADR.mdb");
    StopApplication();
}

TEST(Startup, DamagedClassifierStopsTheProgramNamingTheFile) {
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
    EXPECT_FALSE(StartApplication(*qApp));
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_TRUE(answers.shown.front().startsWith("Файл классификатора адресов")) << answers.shown.front().toStdString();
    EXPECT_TRUE(answers.shown.front().contains("повреждён")) << answers.shown.front().toStdString();
    StopApplication();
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
    dm->ADOConnection.exec("CREATE TRIGGER refuse BEFORE INSERT ON Logs BEGIN SELECT RAISE(ABORT, 'disk full'); END");
    CurrentOperation = BASE_OPERATION();
    CurrentOperation.ObjectProgName = "aParcels";
    CurrentOperation.OperationProgName = "tbAdd";
    CurrentOperation.Begin(QDateTime::currentDateTime());
    LogAterPost();

    QCloseEvent close;
    QApplication::sendEvent(WndMain, &close);
    EXPECT_TRUE(close.isAccepted());
    ASSERT_EQ(answers.shown.size(), 1u);
    EXPECT_TRUE(answers.shown[0].contains("disk full"));
    StopApplication();
}
