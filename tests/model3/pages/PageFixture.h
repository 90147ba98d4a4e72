#pragma once
// A main window over the modelling project (Model3Project) as the administrator, in which a
// test creates one page and shows it through its ribbon action.
#include "Model3Project.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include <QAction>
#include <gtest/gtest.h>
#include <memory>

class Model3PageTest : public ::testing::Test {
protected:
    // Opens the project and makes the window; the page is created between this and ShowPage.
    void OpenWindow() {
        ASSERT_TRUE(project.open());
        velm::IsAdmin = true;
        window = std::make_unique<velm::TWndMain>();
        velm::WndMain = window.get();
        window->DatabaseReady = true;
    }
    // Builds the grids and shows the page through its ribbon action.
    void ShowPage(const char* action, QWidget* page) {
        window->PrepareTables();
        window->show();
        QAction* a = window->Action(QLatin1String(action));
        ASSERT_NE(a, nullptr);
        a->setEnabled(true);
        a->trigger();
        ASSERT_TRUE(page->isVisible());
        window->ApplicationEventsIdle();
    }
    void TearDown() override {
        window.reset();
        velm::WndMain = nullptr;
        velm::IsAdmin = false;
        velm::CurrentDataSet = nullptr;
    }

    ProjectFixture project;
    Model3Project data{project};
    std::unique_ptr<velm::TWndMain> window;
};
