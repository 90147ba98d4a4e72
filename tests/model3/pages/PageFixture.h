#pragma once
// A main window over the modelling project (Model3Project) as the administrator, in which a
// test creates one page and shows it through its ribbon action.
#include "Model3Project.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "grid/GridTools.h"
#include <QComboBox>
#include <QPushButton>
#include <QTest>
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
        // The filter, find and group-modification dialogs, owned by the window as at start-up.
        velm::grid::CreateGridTools(window.get());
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
    // Answers the filter dialog `dialog` (shown modally) with one condition on the grid column
    // `column`: the operator captioned `op` ("больше"), the value, then OK.
    static void FilterBy(QWidget* dialog, int column, const QString& op, const QString& value) {
        auto* filter = qobject_cast<velm::grid::TfrmFilter*>(dialog);
        ASSERT_NE(filter, nullptr);
        velm::grid::TfrFilter* row = filter->Rows[0];
        const int item = row->cbFields->findData(column);
        ASSERT_GE(item, 0);
        row->cbFields->setCurrentIndex(item);
        row->cbFieldsSelect();
        ASSERT_GE(row->cbOp->findText(op), 0);
        row->cbOp->setCurrentIndex(row->cbOp->findText(op));
        row->cbOpSelect();
        row->cbData->setEditText(value);
        QTest::mouseClick(filter->BitBtn1, Qt::LeftButton);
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
