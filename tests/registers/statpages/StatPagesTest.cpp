// The three statistics pages and their chart windows inside the started program, driven as a
// user: the run buttons with the question answered both ways, the grid bound to the table, the
// caps and their rollback on a failure, the chart's series against the grid, a grouping chosen.
#include "DialogScript.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/shell/MainWindow.h"
#include "core/schema/TemplateFile.h"
#include "core/ProjectVars.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formProperty.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "platform/AppMessageBox.h"
#include "platform/DisplayFormat.h"
#include "platform/db/Connection.h"
#include "registers/statpages/StatPages.h"
#include "registers/statpages/formStatGraph.h"
#include "xml/forms/formExportXML.h"
#include <QAction>
#include <QChart>
#include <QChartView>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QGraphicsTextItem>
#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velm;

namespace {

void screenshot(QWidget* w, const QString& name) {
    const QString dir = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    if (dir.isEmpty()) return;
    QDir().mkpath(dir);
    QTest::qWait(100);
    w->grab().save(dir + QLatin1Char('/') + name + QStringLiteral(".png"));
}

// The row of a district code in a table.
template <class Row>
int rowOf(const registers::StatTable<Row>& t, const QString& code) {
    for (int i = 0; i < t.StatCount(); ++i)
        if (registers::StatText(t.Stats[size_t(i)].KladrCode) == code.left(11)) return i;
    return -1;
}

// The four columns outside the column groups: one header area over rows 0 and 1, anchored in
// the caption row, so that the caption shows once.
void expectOutsideColumnsSpanTwoRows(grid::TTavDBGrid* g) {
    const int cols = g->GetColCount();
    for (int c : {0, 1, cols - 2, cols - 1}) {
        SCOPED_TRACE(c);
        EXPECT_EQ(g->Header.HeaderCells.anchorOf(c, 0), g->GetHeaderCell(c, 1));
        EXPECT_EQ(g->Header.HeaderCells.span(c, 1), QPoint(0, 1));
        // The caption row's area shows the column's caption, and nothing else is written above it.
        EXPECT_TRUE(g->GetHeaderCell(c, 1)->Caption.isEmpty()) << g->GetHeaderCell(c, 1)->Caption.toStdString();
        EXPECT_FALSE(g->Column(c)->Field.GetCaption().isEmpty());
    }
}

// The text a grid shows in a data cell (row 0 is the first data row).
QString cell(grid::TTavDBGrid* g, int col, int row) {
    g->RecordIndex = row;
    return g->Column(col)->Field.GetDisplayText();
}

class StatPages : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.startAnswering(shown, answers));
        const QString path = projectDir.file("p.velm");
        schema::WriteTemplate(path);
        {
            db::Connection c(path);
            c.exec("UPDATE ProjectData2 SET VarValue = '6800000000000' WHERE VarName = 'KLADR';"
                   "UPDATE ProjectData2 SET VarValue = '0' WHERE VarName = 'TypeCost6';"
                   "UPDATE ProjectData2 SET VarValue = '0' WHERE VarName = 'EnterCost6';"
                   "INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, SegmentNo) VALUES (1, 'Жилье', '01:087', 1),"
                   " (2, 'Гаражи', '01:182', 2), (3, 'Прочее', '02:001', 15);"
                   "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, Cost, SegmentID) VALUES"
                   " (1, '68:01:1:1', '68:01:1:1', 2, 100, '6800100000000', 1000, 1),"
                   " (2, '68:01:1:2', '68:01:1:2', 2, 300, '6800100000000', 6000, 1),"
                   " (3, '68:01:1:3', '68:01:1:3', 2, 50, '6800100000000', 4000, 2),"
                   " (4, '68:02:1:1', '68:02:1:1', 4, 200, '6800200000000', 3000, 1),"
                   " (5, '68:02:1:2', '68:02:1:2', 2, 80, '6800200000000', 640, NULL),"
                   " (6, '68:02:1:3', '68:02:1:3', 7, 40, '6800200000000', 400, 3),"
                   " (7, '68:02:1:4', '68:02:1:4', 3, 70, '6800200000000', 700, 1);"
                   "INSERT INTO Type2 (ParcelID) VALUES (1), (2), (3), (5);"
                   "INSERT INTO Type4 (ParcelID) VALUES (4);"
                   "INSERT INTO Type7 (ParcelID) VALUES (6);"
                   "INSERT INTO Type3 (ParcelID) VALUES (7);"
                   "INSERT INTO Groups3 (ID, ParentID, Name) VALUES (1, 0, 'Группировка'), (2, 1, 'Группа 1'), (3, 1, 'Группа 2');");
        }
        ASSERT_TRUE(program.open(projectDir.dir.path(), "p.velm"));
        WndMain->resize(1500, 700);
    }
    void TearDown() override { program.stop(); }
    void trigger(const char* action) {
        WndMain->ApplicationEventsIdle();
        QAction* a = WndMain->Action(QString::fromLatin1(action));
        ASSERT_NE(a, nullptr);
        a->trigger();
        WndMain->ApplicationEventsIdle();
    }
    QVariant plot(qint64 id, const char* column) {
        return dm->ADOConnection.scalar(QString("SELECT %1 FROM Parcels WHERE ID = ?1").arg(column), {id});
    }
    // Opens the page's chart and runs `check` on it while it is shown, then closes it.
    void withChart(TStatPage* page, const std::function<void(TfrmStatGraph*)>& check) {
        bool ran = false;
        QTimer::singleShot(0, page->Graph, [&] {
            check(page->Graph);
            ran = true;
            page->Graph->reject();
        });
        QTest::mouseClick(page->tbGraph, Qt::LeftButton);
        EXPECT_TRUE(ran);
    }

    StartedProgram program;
    TestDir projectDir;
    std::vector<int> answers;
    std::vector<QString> shown;
};

}  // namespace

TEST_F(StatPages, SegmentRunsWriteCapsOnlyWhenConfirmedAndTheGridShowsTheTable) {
    trigger("aStatInfo");
    TfrmStatInfo* page = frmStatInfo;
    ASSERT_TRUE(page && page->isVisible());
    EXPECT_FALSE(page->tbGraph->isEnabled());
    EXPECT_EQ(page->DBSSInfo, nullptr);

    // No: nothing is computed, written or flagged.
    dm->RefreshPending.fill(false);
    answers = {ID_NO};
    QTest::mouseClick(page->tbSSInfo, Qt::LeftButton);
    EXPECT_EQ(page->DBSSInfo, nullptr);
    EXPECT_FALSE(dm->RefreshPending[0]);
    EXPECT_TRUE(plot(3, "AvSCCost").isNull());

    answers = {ID_YES};
    shown.clear();
    QTest::mouseClick(page->tbSSInfo, Qt::LeftButton);
    ASSERT_NE(page->DBSSInfo, nullptr);
    EXPECT_TRUE(dm->RefreshPending[0]);
    // District 1's capped plot gets the mean of its reference plots: 7000 / 400; the run says so.
    EXPECT_DOUBLE_EQ(plot(3, "AvSCCost").toDouble(), 17.5);
    ASSERT_EQ(shown.size(), 2u) << "the question, then what was written";
    EXPECT_TRUE(shown[1].startsWith(QStringLiteral("Средние значения по районам записаны участкам с кодами расчета")))
        << shown[1].toStdString();
    EXPECT_TRUE(shown[1].endsWith(QStringLiteral(": 1."))) << shown[1].toStdString();
    WndMain->ApplicationEventsIdle();
    EXPECT_TRUE(page->tbGraph->isEnabled());

    grid::TTavDBGrid* g = page->DBSSInfo;
    const auto& t = registers::SegmentStatistics();
    ASSERT_GT(t.StatCount(), 2);
    EXPECT_EQ(g->GetColCount(), 60);
    EXPECT_EQ(g->RowCount(), t.StatCount() + 3);
    EXPECT_EQ(g->GetHeaderCell(2, 0)->Caption, QStringLiteral("Сегмент 1"));
    expectOutsideColumnsSpanTwoRows(g);
    EXPECT_EQ(g->GetHeaderCell(59, 2)->Caption, QStringLiteral("60"));
    for (int row = 0; row < t.StatCount(); ++row) {
        const registers::DISTRICT_STAT& r = t.Stats[size_t(row)];
        EXPECT_EQ(cell(g, 1, row), registers::StatText(r.Name));
        for (int s = 1; s <= 14; ++s) {
            EXPECT_EQ(cell(g, 3 + 4 * (s - 1), row), FormatFloat(g->Column(3)->Field.GetDisplayFormat(), r.Mean[s - 1]));
        }
    }
    // Region row: segment 1 over both districts, and every plot in the totals (segment 15 and
    // no segment included).
    EXPECT_DOUBLE_EQ(t.Stats[0].Count[0], 4);
    EXPECT_DOUBLE_EQ(t.Stats[0].TotalCount, 7);
    EXPECT_DOUBLE_EQ(t.Stats[0].Min[0], 3000.0 / 200 < 1000.0 / 100 ? 15.0 : 10.0);
    page->DBSSInfo->SetCol(2);
    screenshot(WndMain, "stat-by-segment");

    // The chart's series hold the grid's figures; the counts leave out the region.
    withChart(page, [&](TfrmStatGraph* chart) {
        ASSERT_EQ(chart->cbVi->count(), 14);
        const QList<double> mins = chart->SeriesValues(0);
        ASSERT_EQ(mins.size(), t.StatCount());
        for (int row = 0; row < t.StatCount(); ++row) EXPECT_DOUBLE_EQ(mins[row], t.Stats[size_t(row)].Min[0]);
        chart->cbAv->click();
        EXPECT_EQ(chart->Chart->title(), QStringLiteral("Минимальное, среднее значение УПКС"));
        EXPECT_EQ(chart->SeriesValues(1).size(), t.StatCount());
        screenshot(chart, "stat-chart");
        chart->cbKol->click();
        EXPECT_FALSE(chart->cbMin->isChecked());
        EXPECT_FALSE(chart->cbAv->isChecked());
        EXPECT_TRUE(chart->SeriesValues(0).isEmpty());
        const QList<double> counts = chart->SeriesValues(3);
        ASSERT_EQ(counts.size(), t.StatCount() - 1);
        EXPECT_EQ(chart->Categories().first(), QStringLiteral("2"));
        for (int row = 1; row < t.StatCount(); ++row) EXPECT_DOUBLE_EQ(counts[row - 1], t.Stats[size_t(row)].Count[0]);
        EXPECT_EQ(chart->Chart->title(), QStringLiteral("Количество участков"));
        chart->cbKol->click();  // back to the minimum alone
        EXPECT_TRUE(chart->cbMin->isChecked());
    });
}

// The district means count the area of reference plots without a value: the question before
// the caps are rewritten says how many there are, and says nothing of them when there are none.
TEST_F(StatPages, TheCapQuestionCountsTheReferencePlotsWithoutAValue) {
    trigger("aStatInfo");
    struct Case {
        const char* what;
        const char* setValue;
        bool named;
    };
    const Case cases[] = {{"plot 7 (type 3, a reference use) has no specific value", nullptr, true},
                          {"every reference plot valued", "UPDATE Parcels SET SCCost = 10 WHERE ID = 7", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.setValue) dm->ADOConnection.exec(QString::fromUtf8(c.setValue));
        shown.clear();
        answers = {ID_NO};
        QTest::mouseClick(frmStatInfo->tbSSInfo, Qt::LeftButton);
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].contains(QStringLiteral("Участков эталонных кодов расчета без стоимости: 1.")), c.named)
            << shown[0].toStdString();
        EXPECT_TRUE(shown[0].endsWith(QStringLiteral("Продолжить выполнение команды?")));
    }
}

TEST_F(StatPages, FailedCapRewriteIsRolledBackAndReported) {
    dm->ADOConnection.exec("UPDATE Parcels SET AvSCCost = 5");
    dm->ADOConnection.exec("CREATE TRIGGER forced BEFORE UPDATE OF AvSCCost ON Parcels WHEN NEW.AvSCCost IS NOT NULL "
                           "BEGIN SELECT RAISE(ABORT, 'forced'); END");
    trigger("aStatInfo");
    dm->RefreshPending.fill(false);
    answers = {ID_YES};
    shown.clear();
    QTest::mouseClick(frmStatInfo->tbSSInfo, Qt::LeftButton);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().contains(QStringLiteral("отменены"))) << shown.back().toStdString();
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Parcels WHERE AvSCCost = 5").toInt(), 7);
    EXPECT_FALSE(dm->RefreshPending[0]);
}

// Plots whose code is no node of the address tree (here two in the town of Novaya Lyada, which
// lies inside a district) count nowhere: the message names the code and how many plots it left out.
TEST_F(StatPages, TheMessageSaysHowManyPlotsWereLeftOut) {
    dm->ADOConnection.exec("INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, Cost, SegmentID) VALUES"
                           " (8, '68:20:1:1', '68:20:1:1', 2, 100, '6802000100000', 1000, 1),"
                           " (9, '68:20:1:2', '68:20:1:2', 2, 100, '6802000100000', 1000, 2);"
                           "INSERT INTO Type2 (ParcelID) VALUES (8), (9);");
    trigger("aStatInfo");
    shown.clear();
    QTest::mouseClick(frmStatInfo->tbSSInfoCheck, Qt::LeftButton);
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown.back(), QStringLiteral("Статистика некорректная. Обнаружен непонятный КЛАДР участка: 68020001000. "
                                           "Участков, не вошедших в статистику: 2."));
    EXPECT_DOUBLE_EQ(registers::SegmentStatistics().Stats[0].TotalCount, 7);  // the region counts the seven others
}

TEST_F(StatPages, OnlyTheAdministratorRewritesTheCaps) {
    trigger("aStatInfo");
    IsAdmin = false;
    shown.clear();
    frmStatInfo->tbSSInfoClick();  // the handler checks the role whatever the button says
    EXPECT_EQ(frmStatInfo->DBSSInfo, nullptr);
    EXPECT_EQ(shown.size(), 1u);
    QTest::mouseClick(frmStatInfo->tbSSInfoCheck, Qt::LeftButton);
    EXPECT_NE(frmStatInfo->DBSSInfo, nullptr);
    EXPECT_TRUE(plot(3, "AvSCCost").isNull());
    IsAdmin = true;
}

TEST_F(StatPages, CalcTypePageAndItsChartFollowChangedValues) {
    trigger("aStatInfo2");
    TfrmStatInfo2* page = frmStatInfo2;
    ASSERT_TRUE(page && page->isVisible());
    QTest::mouseClick(page->tbSSInfo, Qt::LeftButton);
    ASSERT_NE(page->DBSSInfo, nullptr);
    EXPECT_EQ(page->DBSSInfo->GetColCount(), 32);
    EXPECT_EQ(page->DBSSInfo->GetHeaderCell(2 + 4, 0)->Caption, QStringLiteral("Вид расчета 2"));
    expectOutsideColumnsSpanTwoRows(page->DBSSInfo);
    EXPECT_DOUBLE_EQ(page->Table.Stats[0].Count[1], 4);
    page->DBSSInfo->SetCol(2);
    screenshot(WndMain, "stat-by-type");

    // A plot's value changes while another page is shown: the page recomputes when shown again.
    trigger("aStatInfo");
    dm->ADOConnection.exec("UPDATE Parcels SET Cost = 100000 WHERE ID = 5");
    trigger("aStatInfo2");
    const int district = rowOf(page->Table, "6800200000000");
    ASSERT_GT(district, 0);
    EXPECT_DOUBLE_EQ(page->Table.Stats[size_t(district)].Max[1], 1250);
    withChart(page, [&](TfrmStatGraph* chart) {
        chart->cbVi->setCurrentIndex(1);
        chart->FillSeries();
        chart->cbMax->click();
        EXPECT_DOUBLE_EQ(chart->SeriesValues(2).value(district), 1250);
    });
}

// The decimals of specific values changed in the settings while a statistics page is on screen:
// its figures take them at once, its counts stay whole.
TEST_F(StatPages, FiguresFollowTheDecimalsSetWhileThePageIsShown) {
    trigger("aStatInfo2");
    TfrmStatInfo2* page = frmStatInfo2;
    ASSERT_TRUE(page && page->isVisible());
    QTest::mouseClick(page->tbSSInfo, Qt::LeftButton);
    grid::TTavDBGrid* g = page->DBSSInfo;
    ASSERT_NE(g, nullptr);
    const int mean = 2 + 4 + 1, count = 2 + 4 + 3;  // calculation type 2
    // The decimals a figure is shown with.
    const auto decimals = [](const QString& text) {
        const qsizetype point = text.indexOf(QRegularExpression(QStringLiteral("[.,]")));
        return point < 0 ? 0 : int(text.size() - point - 1);
    };
    const QString before = cell(g, mean, 0);
    ASSERT_EQ(decimals(before), 4) << before.toStdString() << ": four decimals in a new project";
    const QString plots = cell(g, count, 0);
    // A value for the type-6 rule of this project, which the dialog requires before OK, and a
    // capitalisation coefficient it accepts.
    dm->ADOConnection.exec("UPDATE ProjectData2 SET VarValue = '500' WHERE VarName = 'EnterCost6';"
                           "UPDATE ProjectData2 SET VarValue = '0.05' WHERE VarName = 'KK'");
    bool accepted = false;
    DialogScript script;
    script.then([&](QWidget* w) {
        auto* d = static_cast<TfrmProperty*>(w);
        d->udLenUPKS->setValue(2);
        QTest::mouseClick(d->bbOk, Qt::LeftButton);
        accepted = !d->isVisible();
        if (!accepted) d->reject();
    });
    WndMain->Action(QStringLiteral("aProperties"))->trigger();
    ASSERT_TRUE(script.finished());
    ASSERT_TRUE(accepted) << (shown.empty() ? std::string() : shown.back().toStdString());
    ASSERT_TRUE(page->isVisible());
    const QString after = cell(g, mean, 0);
    EXPECT_EQ(decimals(after), 2) << after.toStdString();
    const auto number = [](QString text) { return text.replace(QLatin1Char(','), QLatin1Char('.')).toDouble(); };
    EXPECT_NEAR(number(after), number(before), 0.005) << "the same figure";
    EXPECT_EQ(cell(g, count, 0), plots);
}

TEST_F(StatPages, SubgroupPageBuildsOneColumnGroupPerSubgroup) {
    trigger("aStatInfo3");
    TfrmStatInfo3* page = frmStatInfo3;
    ASSERT_TRUE(page && page->isVisible());
    ASSERT_EQ(page->cbGroups->count(), 1);
    page->cbGroups->setCurrentIndex(0);
    page->cbGroupsSelect();
    ASSERT_NE(page->DBSSInfo, nullptr);
    ASSERT_EQ(page->Subgroups.size(), 2);
    EXPECT_EQ(page->DBSSInfo->GetColCount(), 4 * 2 + 4);
    EXPECT_EQ(page->DBSSInfo->GetHeaderCell(2, 0)->Caption, QStringLiteral("Группа 1"));
    expectOutsideColumnsSpanTwoRows(page->DBSSInfo);
    // Without break factors each subgroup takes every type-3 plot.
    EXPECT_DOUBLE_EQ(page->Table.Stats[0].Count[0], 1);
    EXPECT_DOUBLE_EQ(page->Table.Stats[0].TotalCount, 2);
    screenshot(WndMain, "stat-by-subgroup");
    withChart(page, [&](TfrmStatGraph* chart) {
        ASSERT_EQ(chart->cbVi->count(), 2);
        EXPECT_EQ(chart->cbVi->itemText(1), QStringLiteral("Группа 2"));
    });
}

// A grouping deleted after its figures were shown: shown again, the page has no grouping chosen
// and neither the grid nor the chart keeps the figures of its subgroups.
TEST_F(StatPages, SubgroupPageForgetsTheFiguresOfAGroupingThatIsGone) {
    trigger("aStatInfo3");
    TfrmStatInfo3* page = frmStatInfo3;
    ASSERT_EQ(page->cbGroups->count(), 1);
    page->cbGroups->setCurrentIndex(0);
    page->cbGroupsSelect();
    ASSERT_NE(page->DBSSInfo, nullptr);
    ASSERT_EQ(page->DBSSInfo->GetColCount(), 4 * 2 + 4);
    dm->ADOConnection.exec("DELETE FROM Groups3");
    trigger("aStatInfo");
    trigger("aStatInfo3");
    ASSERT_TRUE(page->isVisible());
    EXPECT_EQ(page->cbGroups->count(), 0);
    EXPECT_TRUE(page->Subgroups.isEmpty());
    EXPECT_EQ(page->DBSSInfo->GetColCount(), 4) << "no subgroup's columns";
    EXPECT_EQ(page->View().rows, 0) << "no rows of figures";
    withChart(page, [](TfrmStatGraph* chart) {
        EXPECT_EQ(chart->cbVi->count(), 0);
        EXPECT_TRUE(chart->Categories().isEmpty());
    });
}

TEST_F(StatPages, ExcelButtonExportsTheGridUnderTheHeaderAndRegionTitle) {
    ExcelExportRequest asked;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        asked = r;
        return true;
    });
    trigger("aStatInfo2");
    QTest::mouseClick(frmStatInfo2->tbSSInfo, Qt::LeftButton);
    WndMain->ApplicationEventsIdle();
    ASSERT_TRUE(frmStatInfo2->tbExport->isEnabled());
    QTest::mouseClick(frmStatInfo2->tbExport, Qt::LeftButton);
    SetExportGridToExcelHook(previous);
    EXPECT_EQ(asked.grid, frmStatInfo2->DBSSInfo);
    EXPECT_EQ(asked.title, QStringLiteral("Показатели в разрезе видов расчетов (Тамбовская обл)"));
}

namespace {

// Presses "Выгрузить данные в XML" of the page and, in the export dialog it opens, fills the
// header and exports into `folder`; returns the bytes of the file written (empty: none).
QByteArray exportCostDictionaryFrom(TStatPage* page, const QString& folder) {
    const QString sender = QStringLiteral("Отдел");
    const QString file = folder + QStringLiteral("/CCD_") + sender + QLatin1Char('_') +
                         QDate::currentDate().toString(QStringLiteral("ddMMyyyy")) + QStringLiteral("_0001.xml");
    QFile::remove(file);
    // The export asks for a folder and writes the official name into it.
    const FileDialogHook previous =
        SetFileDialogHook([&](FileDialogKind kind, const QString&) { return kind == FileDialogKind::Folder ? folder : file; });
    QTimer::singleShot(0, frmExportXML, [&] {
        frmExportXML->dtpDocumentDate->setDate(QDate(2026, 1, 1));
        frmExportXML->edSenderName->setText(sender);
        frmExportXML->edRecipientKod->setText(QStringLiteral("680000000002"));
        QTest::mouseClick(frmExportXML->bbExport, Qt::LeftButton);
        frmExportXML->reject();
    });
    EXPECT_TRUE(page->tbSaveXML->isVisible() && page->tbSaveXML->isEnabled());
    QTest::mouseClick(page->tbSaveXML, Qt::LeftButton);
    SetFileDialogHook(previous);
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

}  // namespace

TEST_F(StatPages, CostDictionaryIsWrittenFromTheSegmentStatisticsOfAnyPageAndRefusedOnceStale) {
    SetProjectVar(QStringLiteral("LenSCCost"), QStringLiteral("2"));
    registers::SegmentStatistics() = {};  // as after the program's start (earlier tests ran in this process)
    TestDir out;
    // Before any run there is nothing to export.
    trigger("aStatInfo2");
    shown.clear();
    answers = {ID_YES};  // the type-3 plot has no specific value: go on
    EXPECT_TRUE(exportCostDictionaryFrom(frmStatInfo2, out.dir.path()).isEmpty());
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().startsWith(QStringLiteral("Показатели по районам не рассчитаны"))) << shown.back().toStdString();

    trigger("aStatInfo");
    QTest::mouseClick(frmStatInfo->tbSSInfoCheck, Qt::LeftButton);
    answers = {ID_YES};
    shown.clear();
    const QByteArray fromSegments = exportCostDictionaryFrom(frmStatInfo, out.dir.path());
    // Only the question about the type-3 plot without a value was asked, then the export said
    // what it wrote.
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_TRUE(shown.back().startsWith(QStringLiteral("Выгрузка завершена. Записано файлов: 1."))) << shown.back().toStdString();
    ASSERT_FALSE(fromSegments.isEmpty());
    // District 68001: segment 1 holds plots 1 and 2, (1000 + 6000) / (100 + 300) on average and
    // 1000 / 100 at least; segment 2 the capped plot 3 (4000 / 50); the others nothing.
    const auto group = [](int segment, const QString& min, const QString& average) {
        return QStringLiteral("<Group Code_Group=\"23200100") + QString::number(segment) +
               QStringLiteral("000\" Value_Min=\"%1\" Value_Average=\"%2\"/>").arg(min, average);
    };
    QString district1 = QStringLiteral("<District Code_KLADR=\"68001000000\">") + group(1, "10.00", "17.50") +
                        group(2, "80.00", "80.00");
    for (int s = 3; s <= 6; ++s) district1 += group(s, "0", "0");
    district1 += QStringLiteral("</District>");
    EXPECT_TRUE(QString::fromUtf8(fromSegments).contains(district1)) << fromSegments.toStdString();
    // Every district and the region carry the figures of the table.
    const auto& t = registers::SegmentStatistics();
    for (int row = 0; row < t.StatCount(); ++row) {
        const registers::DISTRICT_STAT& r = t.Stats[size_t(row)];
        const QString figures = group(1, r.Min[0] > 0 ? QString::number(r.Min[0], 'f', 2) : "0",
                                      r.Mean[0] > 0 ? QString::number(r.Mean[0], 'f', 2) : "0");
        if (row == 0 || r.Mean[0] > 0)
            EXPECT_TRUE(QString::fromUtf8(fromSegments).contains(figures)) << row;
    }
    EXPECT_TRUE(fromSegments.contains("<RegionRF Code_KLADR=\"68000000000\">"));

    // The calculation-type page exports the same figures.
    trigger("aStatInfo2");
    answers = {ID_YES};
    EXPECT_EQ(exportCostDictionaryFrom(frmStatInfo2, out.dir.path()), fromSegments);

    // A changed plot value makes the figures stale: refused with the reason, no file.
    dm->ADOConnection.exec("UPDATE Parcels SET Cost = 2000 WHERE ID = 1");
    answers = {ID_YES};
    shown.clear();
    EXPECT_TRUE(exportCostDictionaryFrom(frmStatInfo2, out.dir.path()).isEmpty());
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().startsWith(QStringLiteral("Стоимость участков изменилась"))) << shown.back().toStdString();
}

namespace {

// The texts drawn in the chart's scene (axis titles, bar marks), visible ones only.
QStringList drawnTexts(TfrmStatGraph* chart) {
    // The chart lays its items out when the events posted by the fill are handled.
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
    QStringList out;
    for (QGraphicsItem* item : chart->ChartView->scene()->items()) {
        if (!item->isVisible()) continue;
        if (auto* t = dynamic_cast<QGraphicsTextItem*>(item)) out << t->toPlainText();
        else if (auto* s = dynamic_cast<QGraphicsSimpleTextItem*>(item)) out << s->text();
    }
    return out;
}

}  // namespace

// The chart shown again after a new run whose figures lie in another range, and switched to
// another calculation type in the open window: its marks are the texts the table shows, and it
// draws one set of axes, never the first fill's under the new one.
TEST_F(StatPages, ChartMarksAreTheTableTextsAndARefillDrawsOneSetOfAxes) {
    trigger("aStatInfo2");
    TfrmStatInfo2* page = frmStatInfo2;
    ASSERT_TRUE(page && page->isVisible());
    const auto expectTheTable = [&](TfrmStatGraph* chart, int type, const char* when) {
        SCOPED_TRACE(when);
        grid::TTavDBGrid* g = page->DBSSInfo;
        ASSERT_NE(g, nullptr);
        const int rows = page->Table.StatCount();
        for (int i = 0; i < 4; ++i) {
            // Counts and values are never drawn together: the counts are checked on their own.
            if (i == 3) chart->cbKol->click();
            const QStringList marks = chart->MarkTexts(i);
            const int first = i == 3 ? 1 : 0;  // the counts leave out the region
            ASSERT_EQ(marks.size(), rows - first) << i;
            for (int row = first; row < rows; ++row)
                EXPECT_EQ(marks[row - first].toStdString(), cell(g, 2 + 4 * (type - 1) + i, row).toStdString())
                    << "series " << i << ", row " << row;
            const QStringList drawn = drawnTexts(chart);
            for (const QString& mark : marks)
                if (!mark.isEmpty()) EXPECT_TRUE(drawn.contains(mark)) << mark.toStdString() << " is not drawn";
            EXPECT_EQ(chart->Chart->axes(Qt::Vertical).size(), 1);
            EXPECT_EQ(chart->Chart->axes(Qt::Horizontal).size(), 1);
            EXPECT_EQ(chart->Chart->series().size(), 1);
            EXPECT_EQ(drawn.count(QStringLiteral("Район/Город (№ п/п)")), 1) << drawn.join(" | ").toStdString();
            EXPECT_EQ(drawn.count(QStringLiteral("руб./м2")), i == 3 ? 0 : 1) << drawn.join(" | ").toStdString();
        }
        chart->cbKol->click();  // back to the minimum alone
        chart->cbAv->click();
        chart->cbMax->click();
    };

    QTest::mouseClick(page->tbSSInfo, Qt::LeftButton);
    withChart(page, [&](TfrmStatGraph* chart) {
        chart->cbVi->setCurrentIndex(1);
        chart->FillSeries();
        chart->cbAv->click();
        chart->cbMax->click();
        expectTheTable(chart, 2, "first fill: tens of roubles");
    });

    // A new run over figures of another range: twelve digits where there were two.
    dm->ADOConnection.exec("UPDATE Parcels SET Cost = 1234567 WHERE ID = 1;"
                           "UPDATE Parcels SET Cost = 279122485361998.47 WHERE ID = 2;"
                           "UPDATE Parcels SET Cost = 12000089.36 WHERE ID = 5;"
                           "UPDATE Parcels SET Cost = 2000000.11 WHERE ID = 4");
    QTest::mouseClick(page->tbSSInfo, Qt::LeftButton);
    withChart(page, [&](TfrmStatGraph* chart) {
        EXPECT_EQ(chart->cbVi->currentIndex(), 1);
        expectTheTable(chart, 2, "shown again after the new run");
        chart->cbVi->setCurrentIndex(3);  // another calculation type in the open window
        chart->FillSeries();
        expectTheTable(chart, 4, "another calculation type");
        screenshot(chart, "stat-chart-refilled");
    });
}
