// The program started as start-up starts it, over a project file, for tests that drive its
// main window: settings in a folder of their own, message boxes answered by the test's hook,
// the project opened and the window shown as after the administrator's login.
#pragma once
#include "TempDir.h"
#include "app/Startup.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "platform/AppMessageBox.h"
#include <QApplication>
#include <vector>

class StartedProgram {
public:
    bool start(velm::MessageBoxHook hook) {
        qputenv("VELM_SYSTEM_CONFIG_DIR", settingsDir.dir.path().toUtf8());
        previousHook = velm::SetMessageBoxHook(std::move(hook));
        return velm::StartApplication(*qApp);
    }
    bool open(const QString& folder, const QString& fileName) {
        velm::CurrentDBDir = folder + "/";
        velm::CurrentDBName = fileName;
        if (!velm::dm->OpenDatabase()) return false;
        velm::IsAdmin = true;
        velm::WndMain->DatabaseReady = true;
        velm::WndMain->PrepareTables();
        velm::WndMain->show();
        return true;
    }
    // Starts with the message boxes answered from `answers` in turn (OK once none is left),
    // every text shown kept in `shown`.
    bool startAnswering(std::vector<QString>& shown, std::vector<int>& answers) {
        return start([&shown, &answers](const QString& text, int) {
            shown.push_back(text);
            if (answers.empty()) return int(velm::ID_OK);
            const int a = answers.front();
            answers.erase(answers.begin());
            return a;
        });
    }
    void stop() {
        velm::StopApplication();
        velm::IsAdmin = false;
        velm::CurrentDataSet = nullptr;
        velm::SetMessageBoxHook(previousHook);
        qunsetenv("VELM_SYSTEM_CONFIG_DIR");
    }

    TestDir settingsDir;
    velm::MessageBoxHook previousHook;
};
