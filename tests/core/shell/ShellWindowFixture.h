/*
 * Provides a gtest fixture that builds a fresh main window and data module for each test, with
 * user and system settings redirected into a temporary folder. Message boxes and file choosers are
 * answered from queues the test fills, and message texts and kinds are recorded in shown and kinds
 * in the order they appear. Step factories play the login, first-password and new-database dialogs
 * for DialogScript, and createProject and openAsAdmin chain them behind the aNew and aOpen
 * commands. SetUp installs the hooks and globals before the window is made; TearDown destroys the
 * window and module first and then restores the previous hooks.
 */
#pragma once
// A main window with a data module, settings in a temporary folder, message boxes and file
// choosers answered by the test, and the steps a user takes in the shell's dialogs.
#include "DialogScript.h"
#include "VelmTestPaths.h"
#include "QtPrinters.h"
#include "ShellProject.h"
#include "TempDir.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/kladr/DataModeKLADR.h"
#include "core/ProjectVars.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/PasswordHash.h"
#include "core/shell/Ribbon.h"
#include "core/shell/ShellActions.h"
#include "core/shell/EnablingRules.h"
#include "core/Functions.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetErrors.h"
#include "platform/db/Field.h"
#include "core/shell/formLogin.h"
#include "core/shell/formLogs.h"
#include "core/shell/formNewDB.h"
#include "core/shell/formPass.h"
#include "grid/TavDBGrid.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include <QAction>
#include <QComboBox>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QSettings>
#include <QStatusTipEvent>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>
#include <set>

using namespace velm;

namespace shelltest {
// A region of the demo classifier built beside the program.
const QString kRegion = QStringLiteral("Тамбовская обл");
// The KLADR code that AddPlots writes for each plot.
const QString kRegionCode = QStringLiteral("6800000000000");
const QString kAdminPassword = QStringLiteral("Секрет-1");

// QTest clicks at the widget's centre.
inline void click(QWidget* w) { QTest::mouseClick(w, Qt::LeftButton); }
template <class T>
T* child(QWidget* w, const char* name) {
    // A missing child fails the test without stopping it and comes back null.
    T* c = w->findChild<T*>(QLatin1String(name));
    EXPECT_NE(c, nullptr) << name;
    return c;
}
}  // namespace shelltest
using namespace shelltest;

class ShellWindowTest : public ::testing::Test {
protected:
    void SetUp() override {
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.file(QStringLiteral("config")));
        qputenv("VELM_SYSTEM_CONFIG_DIR", dir.file(QStringLiteral("system")).toLocal8Bit());
        // Each box is recorded, then answered from the front of the answers queue. With the queue
        // empty, questions get ID_YES and all other boxes ID_OK. The hook replaced here is kept
        // for TearDown.
        previousBox = SetMessageBoxHook([this](const QString& text, int kind) {
            shown << text;
            kinds << kind;
            // The default-button flag is masked off, so a question whose second button is the
            // default still counts as a question.
            const int question = kind & ~MB_DEFBUTTON2;
            if (answers.empty()) return int(question == MB_QUESTION || question == MB_ERROR_YESNO ? ID_YES : ID_OK);
            const int a = answers.front();
            answers.pop_front();
            return a;
        });
        // Each file chooser takes the next queued path, or an empty string once the queue is
        // empty.
        previousFiles = SetFileDialogHook([this](FileDialogKind, const QString&) {
            if (files.empty()) return QString();
            const QString f = files.front();
            files.pop_front();
            return f;
        });
        // The template and the classifier the build places beside the program.
        classifier = std::make_unique<Tdmk>(QStringLiteral(VELM_BIN_DIR "/"), QStringLiteral(VELM_BIN_DIR));
        dmk = classifier.get();
        // Globals left by an earlier test are reset: no current database, no administrator and no
        // user name.
        CurrentDBDir.clear();
        CurrentDBName.clear();
        IsAdmin = false;
        DatabaseUserName.clear();
        module = std::make_unique<Tdm>();
        dm = module.get();
        window = std::make_unique<TWndMain>();
        WndMain = window.get();
        CreateHistoryViewer(window.get());
        window->show();
        // A short wait lets the shown window process its pending events.
        QTest::qWait(10);
    }

    void TearDown() override {
        // The window goes first, then the module, while dm and dmk still point at live objects;
        // the classifier goes last.
        window.reset();
        module.reset();
        dm = nullptr;
        SetMessageBoxHook(previousBox);
        SetFileDialogHook(previousFiles);
        dmk = nullptr;
        classifier.reset();
    }

    // The folder ends with a separator, so createProject appends the file name directly.
    QString folder() const { return dir.dir.path() + QLatin1Char('/'); }
    QAction* action(const char* name) const { return window->Action(QLatin1String(name)); }
    // A ribbon button is clicked; a command of the application menu is chosen from the menu.
    void press(const char* name) {
        QAction* a = action(name);
        ASSERT_NE(a, nullptr) << name;
        if (QToolButton* b = window->Ribbon->ButtonFor(a))
            click(b);
        else
            a->trigger();
    }
    // Runs the script's steps, then checks every step was used.
    void expectScriptDone(const DialogScript& s) { EXPECT_TRUE(s.finished()) << s.seen.join(',').toStdString(); }

    static DialogScript::Step loginStep(const QString& name, const QString& password) {
        return [name, password](QWidget* w) {
            ASSERT_EQ(w->objectName(), QStringLiteral("frmLogin"));
            child<QLineEdit>(w, "edUser")->setText(name);
            child<QLineEdit>(w, "edPassword")->setText(password);
            click(child<QPushButton>(w, "bbOk"));
        };
    }
    static DialogScript::Step newPasswordStep(const QString& password) {
        return [password](QWidget* w) {
            ASSERT_EQ(w->objectName(), QStringLiteral("frmPass"));
            // A new database's first password needs no current one, so that edit must be hidden.
            EXPECT_FALSE(child<QLineEdit>(w, "edCurPass")->isVisible());
            child<QLineEdit>(w, "edNewPass")->setText(password);
            child<QLineEdit>(w, "edNewPass2")->setText(password);
            click(child<QPushButton>(w, "bbOk"));
        };
    }
    DialogScript::Step newDbStep(const QString& name) {
        return [this, name](QWidget* w) {
            ASSERT_EQ(w->objectName(), QStringLiteral("frmNewDB"));
            auto* cb = child<QComboBox>(w, "cbRegion");
            const int i = cb->findText(kRegion);
            cb->setCurrentIndex(i);
            // activated is emitted by hand because setCurrentIndex does not emit it; the check
            // below expects the region's name to be proposed after it.
            emit cb->activated(i);
            EXPECT_EQ(child<QLineEdit>(w, "edName")->text(), kRegion) << "the region's name is proposed";
            child<QLineEdit>(w, "edPath")->setText(dir.dir.path());  // typed without the trailing separator
            child<QLineEdit>(w, "edName")->setText(name);
            click(child<QPushButton>(w, "bbOk"));
        };
    }

    // Creates a project through "Новая база данных..." and logs in as its administrator.
    QString createProject(const QString& name) {
        DialogScript s;
        s.then(QStringLiteral("frmNewDB"), newDbStep(name))
            .then(QStringLiteral("frmPass"), newPasswordStep(kAdminPassword))
            .then(QStringLiteral("frmLogin"), loginStep(QStringLiteral("admin"), kAdminPassword));
        press("aNew");
        expectScriptDone(s);
        // The returned path assumes the project file is the folder plus the name plus .velm.
        return folder() + name + QStringLiteral(".velm");
    }

    // Opens a project through "Открыть..." and logs in as its administrator.
    void openAsAdmin(const QString& path) {
        // The open chooser gets this path from the files queue.
        files = {path};
        DialogScript login;
        login.then(loginStep(QStringLiteral("admin"), kAdminPassword));
        press("aOpen");
        expectScriptDone(login);
        ASSERT_TRUE(window->DatabaseReady);
    }

    // The project variable PP typed into and not yet stored, as a page leaves its row in edit, and
    // the window told of the dataset.
    std::unique_ptr<db::DataSet> typedIntoVariable(const QString& typed) {
        // The dataset stays in edit with VarValue set and not posted. The caller owns it and must
        // keep it alive while the window's source lambda holds its raw pointer.
        auto vars = std::make_unique<db::DataSet>(&dm->ADOConnection, QStringLiteral("adtProjectData"));
        vars->setTableName(QStringLiteral("ProjectData2"));
        vars->open();
        window->SetDataSetsSource([held = vars.get()] { return std::vector<db::DataSet*>{held}; });
        EXPECT_TRUE(vars->locate(QStringLiteral("VarName"), QStringLiteral("PP")));
        EXPECT_TRUE(vars->edit());
        vars->findField(QStringLiteral("VarValue"))->setValue(typed);
        return vars;
    }

    // Names of the shell's actions that are enabled now, sorted for comparison.
    std::set<QString> enabledActions() const {
        std::set<QString> on;
        for (const ActionDef& def : ShellActionDefs())
            if (window->Action(QLatin1String(def.name))->isEnabled()) on.insert(QLatin1String(def.name));
        return on;
    }

    TestDir dir;
    std::unique_ptr<Tdmk> classifier;
    std::unique_ptr<Tdm> module;
    std::unique_ptr<TWndMain> window;
    // Answers for message boxes, used front first.
    std::deque<int> answers;
    std::deque<QString> files;
    // Every message text, in order of appearance.
    QStringList shown;
    QList<int> kinds;   // the kind of each message shown
    MessageBoxHook previousBox;
    FileDialogHook previousFiles;
};

