// The register windows over a project made from the template, driven as a user would: the
// progress of a worker run, the building-data load from the fixture file and the type-1 chart.
#include "ProjectFixture.h"
#include "VelmTestPaths.h"
#include "core/ChangeHistory.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formProgress.h"
#include "registers/pages/JobProgress.h"
#include "registers/pages/formLoadOKS.h"
#include "registers/pages/formType1Graph.h"
#include <QApplication>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QValueAxis>
#include <gtest/gtest.h>

using namespace velm;

namespace {

// Joins the fixtures folder macro with the relative path at compile time; the file dialog hook
// hands this path back in place of a real dialog.
const QString kFixture = QStringLiteral(VELM_FIXTURES_DIR "/jet/buildings.oks");

// Saves a picture of the widget when VELM_SCREENSHOT_DIR names a folder.
void screenshot(QWidget* w, const QString& name) {
    // An unset variable gives an empty string, so screenshots stay off unless a folder is named.
    const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    w->resize(w->size());
    QTest::qWait(100);  // let charts and grids lay themselves out
    // grab() renders the widget into a pixmap, which is saved as a PNG named after the case.
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// Presses the cancel button of the progress dialog once it is up.
void cancelProgressSoon() {
    // The timer is armed before the run starts, because RunWithProgress does not return until the
    // job ends; the click only lands if the event loop turns while the dialog is up.
    QTimer::singleShot(200, [] {
        // Searches the top-level widgets because the runs below pass a null parent, so the dialog
        // belongs to no window.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* p = qobject_cast<TfrmProgress*>(w); p && p->isVisible()) QTest::mouseClick(p->bt, Qt::LeftButton);
    });
}

// Counts a hidden TfrmProgress as gone, so a dialog that is hidden but not deleted still passes.
bool progressDialogVisible() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<TfrmProgress*>(w) && w->isVisible()) return true;
    return false;
}

class RegisterWindows : public ::testing::Test {
protected:
    void SetUp() override {
        // Plots 1–3 lie in district 3400100000000 at costs 9, 9 and 12.25; plot 4 lies elsewhere.
        // Only plots 1 and 2 belong to zor 1. Plot 1 lists 34:01:0000123:0006 among its inner
        // numbers, and plot 2 starts with the name 'старое'.
        project.sql(
            "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SCCost) VALUES "
            "(1, '34:01:0000123:0001', '34:01:0000123:0001', 1, 100, '3400100000000', 9),"
            "(2, '34:01:0000123:0002', '34:01:0000123:0002', 1, 300, '3400100000000', 9),"
            "(3, '34:01:0000123:0003', '34:01:0000123:0003', 1, 50, '3400100000000', 12.25),"
            "(4, '34:02:0000456:0001', '34:02:0000456:0001', 1, 70, '3400200000000', 3);"
            "INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'СПК Заря', '3400100000000');"
            "INSERT INTO Type1 (ParcelID, ZorID) VALUES (1, 1), (2, 1), (3, NULL), (4, NULL);"
            "UPDATE Parcels SET InnerCadastralNos = '34:1:123:5;34:01:0000123:0006' WHERE ID = 1;"
            "UPDATE Parcels SET InnerCadastralNos = '34:09:0000001:0001', InnerNames = 'старое' WHERE ID = 2;");
        // The rows are written before the project is opened, so the opened project sees them; a
        // failed open stops SetUp.
        ASSERT_TRUE(project.open());
    }
    QVariant plot(int id, const char* column) {
        // The column name is put into the SQL text, while the id is bound as parameter ?1.
        return project.db().scalar(QString("SELECT %1 FROM Parcels WHERE ID = ?1").arg(column), {id});
    }
    ProjectFixture project;
};

}  // namespace

TEST_F(RegisterWindows, ProgressRunEndsWithItsDialogGoneWhateverHappens) {
    struct Case {
        const char* what;
        bool pressCancel;
        bool fail;
    } cases[] = {{"finished", false, false}, {"cancelled", true, false}, {"failed", false, true}};
    for (const Case& c : cases) {
        if (c.pressCancel) cancelProgressSoon();
        int units = 0;
        // The job gets its own connection and a control it must poll; it reports progress as step
        // i of 100.
        const JobOutcome outcome = RunWithProgress(nullptr, "Проба", [&](db::Connection&, const registers::RunControl& control) {
            for (int i = 0; i < 100; ++i) {
                if (control.cancelled()) return;
                control.report(i, 100);
                // The job throws after reporting step 3, when units is 3, so the error reaches the
                // outcome.
                if (c.fail && i == 3) throw std::runtime_error("сбой на третьем");
                // Under cancel, 100 steps of 20 ms take about 2 s, far longer than the 200 ms
                // timer, so the cancel arrives mid-run and units stays below 100.
                QThread::msleep(c.pressCancel ? 20 : 1);
                ++units;
            }
        });
        EXPECT_EQ(outcome.cancelled, c.pressCancel) << c.what;
        EXPECT_EQ(outcome.error.isEmpty(), !c.fail) << c.what;
        if (c.pressCancel) {
            EXPECT_LT(units, 100) << c.what;
        }
        if (!c.pressCancel && !c.fail) {
            EXPECT_EQ(units, 100) << c.what;
        }
        // Checked for each of the three outcomes, including the thrown error.
        EXPECT_FALSE(progressDialogVisible()) << c.what;
    }
}

TEST_F(RegisterWindows, BuildingDataLoadsFromTheFixture) {
    CurrentOperation.ObjectProgName = "aParcels";  // the page action that opened the dialog
    // Keeps the previous hook so it can be put back after the clicks.
    auto previous = SetFileDialogHook([](FileDialogKind, const QString&) { return kFixture; });
    TfrmLoadOKS dialog;
    dialog.show();
    // Load is disabled until a path has been chosen through btGetPath.
    EXPECT_FALSE(dialog.btFormLoad->isEnabled());
    QTest::mouseClick(dialog.btGetPath, Qt::LeftButton);
    EXPECT_EQ(dialog.edPath->text(), kFixture);
    ASSERT_TRUE(dialog.btFormLoad->isEnabled());
    QTest::mouseClick(dialog.btFormLoad, Qt::LeftButton);
    // Restored before the protocol checks, so a failing ASSERT from here on leaves no hook
    // installed.
    SetFileDialogHook(previous);

    ASSERT_EQ(dialog.lbProtocol->count(), 3);
    EXPECT_EQ(dialog.lbProtocol->item(0)->text(), "Загрузка данных из файла: buildings.oks");
    // The fixture matches plot 1 through its inner number 0006; the line lists the fields it
    // filled.
    EXPECT_EQ(dialog.lbProtocol->item(1)->text(), "34:01:0000123:0006: + названия + назначения + площадь");
    EXPECT_EQ(dialog.lbProtocol->item(2)->text(), "Изменен 1 участок");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.bbClose->isEnabled());
    EXPECT_EQ(plot(1, "InnerNames").toString(), "Жилой дом; Гараж");
    EXPECT_EQ(plot(1, "InnerDests").toString(), "Жилое; Нежилое");
    EXPECT_DOUBLE_EQ(plot(1, "InnerArea").toDouble(), 144.5);
    // The summary says one plot changed, so plot 2 keeps its earlier name.
    EXPECT_EQ(plot(2, "InnerNames").toString(), "старое");
    // The load writes a single log row.
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Logs").toInt(), 1);
    screenshot(&dialog, "building-data-load");
}

TEST_F(RegisterWindows, BuildingFileThatIsNoDatabaseShowsTheErrorAndCloses) {
    const QString bad = project.dir.file("bad.oks");
    QFile f(bad);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("this is no database file, only some text that fills the header");
    f.close();
    auto previous = SetFileDialogHook([&](FileDialogKind, const QString&) { return bad; });
    TfrmLoadOKS dialog;
    dialog.show();
    QTest::mouseClick(dialog.btGetPath, Qt::LeftButton);
    QTest::mouseClick(dialog.btFormLoad, Qt::LeftButton);
    SetFileDialogHook(previous);
    ASSERT_EQ(project.kinds.size(), 1u);
    // Exactly one message box is expected, of kind 16.
    EXPECT_EQ(project.kinds[0], 16);
    // Only the header line is written before the dialog closes, and plot 1 stays untouched.
    EXPECT_EQ(dialog.lbProtocol->count(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_TRUE(plot(1, "InnerNames").isNull());
    EXPECT_TRUE(dialog.bbClose->isEnabled());
}

TEST_F(RegisterWindows, Type1ChartBarsFollowTheSelection) {
    TfrmType1Graph chart;
    Type1ChartSelection selection{"Первый район", "", -1, "3400100000000"};
    // The chart asks for the selection through this callback when it draws, so reassigning
    // `selection` below changes the next DrawChart.
    chart.SetSelectionSource([&] { return selection; });
    chart.show();
    ASSERT_NE(chart.Series2, nullptr);
    QBarSet* bars = chart.Series2->barSets().value(0);
    ASSERT_NE(bars, nullptr);
    // Bars group district 3400100000000 by cost, with plot 4 left out: cost 9 gives 100+300 = 400
    // (plots 1 and 2), and cost 12.25 gives 50 (plot 3).
    ASSERT_EQ(bars->count(), 2);            // 9 and 12.25
    EXPECT_DOUBLE_EQ(bars->at(0), 400);     // plots 1 and 2
    EXPECT_DOUBLE_EQ(bars->at(1), 50);
    EXPECT_EQ(chart.BarLabel(1), QLocale().toString(12.2, 'g', 15));  // 12.25: a half to the even neighbour
    EXPECT_EQ(chart.Chart->title(), "Первый район");
    screenshot(&chart, "type1-chart");

    chart.cbTypeGraph->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, so the signal is emitted by hand to redraw; index 1
    // counts plots, and cost 9 has 2.
    emit chart.cbTypeGraph->activated(1);
    bars = chart.Series2->barSets().value(0);
    EXPECT_DOUBLE_EQ(bars->at(0), 2);
    auto* axis = qobject_cast<QValueAxis*>(chart.Chart->axes(Qt::Vertical).value(0));
    ASSERT_NE(axis, nullptr);
    EXPECT_EQ(axis->titleText(), "Количество участков");

    // The click toggles the checkbox, and the bar labels turn off.
    chart.cbMarks->click();
    EXPECT_FALSE(chart.Series2->isLabelsVisible());

    // Zor 1 holds only plots 1 and 2, both at cost 9, which leaves one bar; the title appends the
    // zor name.
    selection = {"Первый район", "СПК Заря", 1, "3400100000000"};
    chart.DrawChart();
    EXPECT_EQ(chart.Chart->title(), "Первый район, СПК Заря");
    EXPECT_EQ(chart.Series2->barSets().value(0)->count(), 1);

    // An empty selection matches no district, so the chart draws no bars.
    selection = {};
    chart.DrawChart();
    EXPECT_EQ(chart.Series2->barSets().value(0)->count(), 0);
}
