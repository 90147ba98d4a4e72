// The modelling report: written from the modelling page for the chosen subgroup and read back
// with the project's workbook reader; the layout for any number of model factors, and a failed
// model's empty coefficient column.
#include "PageFixture.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "excel/import/WorkbookReader.h"
#include "model3/engine/ModelFit.h"
#include "model3/pages/GroupTree.h"
#include "model3/pages/formParcels3St.h"
#include "model3/report/ModellingReport.h"
#include "platform/AppMessageBox.h"
#include "platform/TypedNumber.h"
#include <QCheckBox>
#include <QDir>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::model3;

namespace {

// A figure of the report as the workbook holds it: a number cell, or the number written as the
// cell's text where a double would not give it back as written.
std::optional<double> cellFigure(const excel::SheetData& sheet, int row, int column) {
    if (const std::optional<double> n = sheet.number(row, column)) return n;
    return ReadFigure(sheet.text(row, column));
}

// Two model factors with made-up coefficients and figures; `failed` marks a failed model.
ModelState twoFactorState(std::optional<ModelKind> failed) {
    ModelState s;
    for (const char* name : {"Удалённость", "Тип застройки", "Не в модели"}) {
        FACTOR f;
        f.Name = QString::fromUtf8(name);
        f.FNo = QStringLiteral("F%1").arg(s.FactorArr.size() + 1);
        s.FactorArr.push_back(f);
    }
    s.ModelIdx = {0, 1};
    const double base[] = {1234.5678, 0.000012345, -3};
    for (ModelKind kind : kModelKinds) {
        for (double b : base) s.Koef(kind).push_back({b * int(kind), 0, 0});
        MODEL_DATA& m = s.Model(kind);
        m.FTrain = 12.3456 * int(kind);
        m.R2Train = 0.8765;
        m.R2Control = 0.5;
        m.ErrTrain = 12.4;
        m.ErrControl = 7.49;
        m.Failed = failed && *failed == kind ? 1 : 0;
    }
    return s;
}

}  // namespace

TEST(ModellingReportLayout, TwoFactorsPlaceTheTablesAndAFailedModelLeavesItsColumnEmpty) {
    QTemporaryDir dir;
    const QString path = dir.filePath("report.xlsx");
    QString error;
    const ModelState state = twoFactorState(ModelKind::Multiplicative);
    ASSERT_TRUE(WriteModellingReport(path, state, ModelKind::Linear, &error)) << error.toStdString();
    const excel::SheetData sheet = excel::ReadXlsxFile(path);
    struct Cell {
        int row, col;
        const char* text;
    };
    const Cell cells[] = {
        {1, 1, "Результаты моделирования"}, {3, 1, "Расчетные модели"},
        {9, 1, "Значения коэффициентов моделей"}, {10, 1, "№ п/п"}, {10, 2, "Ценообразующие факторы"},
        {10, 4, "Значения коэффициентов"}, {11, 2, "Обозначение"}, {11, 3, "Наименование"}, {11, 4, "Линейная"},
        {11, 5, "Мультипликативная"}, {11, 6, "Экспоненциальная"},
        {12, 3, "Свободный член"}, {13, 2, "F1"}, {13, 3, "Удалённость"}, {14, 2, "F2"}, {14, 3, "Тип застройки"},
        {17, 1, "Параметры моделей"},
        {18, 1, "№ п/п"}, {18, 2, "Модель"}, {18, 3, "Критерий Фишера"}, {18, 4, "Коэффициент детерминации"},
        {18, 6, "Средняя относительная погрешность, %"}, {19, 4, "обучающая"}, {19, 5, "контрольная"},
        {19, 6, "обучающая"}, {19, 7, "контрольная"},
        {20, 2, "Линейная"}, {21, 2, "Мультипликативная"}, {22, 2, "Экспоненциальная"},
    };
    for (const Cell& c : cells) EXPECT_EQ(sheet.text(c.row, c.col), QString::fromUtf8(c.text)) << c.row << ":" << c.col;
    // Numbers are number cells the client can compute with: the coefficients as computed, every
    // digit (not the six significant digits of the formulas), the figures at full precision (shown
    // with the statistics grid's decimals).
    struct Number {
        int row, col;
        double value;
    };
    const Number numbers[] = {
        {12, 1, 1}, {12, 4, 1234.5678}, {12, 6, 1234.5678 * 3}, {13, 1, 2}, {13, 4, 0.000012345},
        {13, 6, 0.000012345 * 3},
        {14, 1, 3}, {14, 4, -3}, {14, 6, -9},
        {20, 1, 1}, {20, 3, 12.3456}, {20, 4, 0.8765}, {20, 5, 0.5}, {20, 6, 12.4}, {20, 7, 7.49},
        {21, 3, 24.6912}, {22, 1, 3}, {22, 3, 37.0368},
    };
    for (const Number& n : numbers) {
        ASSERT_TRUE(cellFigure(sheet, n.row, n.col).has_value()) << n.row << ":" << n.col << " " << sheet.text(n.row, n.col).toStdString();
        EXPECT_DOUBLE_EQ(*cellFigure(sheet, n.row, n.col), n.value) << n.row << ":" << n.col;
    }
    EXPECT_TRUE(sheet.text(4, 1).startsWith(QStringLiteral("Линейная: УПКС = ")));
    EXPECT_TRUE(sheet.text(5, 1).startsWith(QStringLiteral("Мультипликативная: ")));
    EXPECT_TRUE(sheet.text(6, 1).startsWith(QStringLiteral("Экспоненциальная: УПКС = ")));
    // The failed multiplicative model: no coefficient at all; the factor outside the model: no row.
    for (int row = 12; row <= 16; ++row) EXPECT_TRUE(sheet.isEmpty(row, 5)) << row;
    EXPECT_TRUE(sheet.isEmpty(15, 2));
    EXPECT_EQ(sheet.rowCount(), 22);
    EXPECT_EQ(ReportStatisticsRow(2), 18);
}

TEST(ModellingReportLayout, AnUnwritableFileIsReported) {
    QString error;
    EXPECT_FALSE(WriteModellingReport("/nonexistent-folder/report.xlsx", twoFactorState(std::nullopt), std::nullopt, &error));
    EXPECT_FALSE(error.isEmpty());
}

namespace {
class ModellingReportPageTest : public Model3PageTest {
protected:
    void SetUp() override {
        OpenWindow();
        page = CreateParcels3StPage(window.get());
        ShowPage("aParcelsSt3", page);
    }
    void TearDown() override {
        SetFileDialogHook({});
        SetMessageBoxHook({});
        Model3PageTest::TearDown();
    }
    TfrmParcels3St* page = nullptr;
};
}  // namespace

TEST_F(ModellingReportPageTest, TheButtonWritesTheChosenSubgroupsModelsUnderTheProposedName) {
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[0]));
    QTest::mouseClick(page->cbStatModeling, Qt::LeftButton);
    QTest::mouseClick(page->rbLinModel, Qt::LeftButton);
    ASSERT_TRUE(page->rbLinModel->isChecked());
    QTemporaryDir dir;
    QString proposed;
    SetFileDialogHook([&](FileDialogKind kind, const QString& name) {
        EXPECT_EQ(kind, FileDialogKind::Save);
        proposed = name;
        return dir.filePath("Группа 1.xlsx");
    });
    QStringList messages;
    SetMessageBoxHook([&](const QString& text, int) { messages << text; return int(ID_OK); });
    ASSERT_NE(page->tbExportModeling, nullptr);
    QTest::mouseClick(page->tbExportModeling, Qt::LeftButton);
    // Proposed in the project's folder, and said written where, as every export is.
    EXPECT_EQ(messages, QStringList{WrittenFilesMessage({dir.filePath("Группа 1.xlsx")}, false)});
    EXPECT_TRUE(messages.value(0).contains(QStringLiteral("Группа 1.xlsx"))) << messages.join("; ").toStdString();
    EXPECT_EQ(proposed, QDir(CurrentDBDir).filePath(
                            QStringLiteral("3 ВР - Определение стоимости (Группа 1 - Параметры статистического моделирования)")));
    ASSERT_FALSE(CurrentDBDir.isEmpty());

    const excel::SheetData sheet = excel::ReadXlsxFile(dir.filePath("Группа 1.xlsx"));
    const ModelState& state = page->Session()->state();
    const int m = int(state.ModelIdx.size());
    ASSERT_GE(m, 1);
    EXPECT_EQ(sheet.text(4, 1), QStringLiteral("Линейная: ") + ModelFormula(state, ModelKind::Linear));
    for (int k = 0; k < m; ++k) {
        const FACTOR& f = state.FactorArr[size_t(state.ModelIdx[size_t(k)])];
        EXPECT_EQ(sheet.text(13 + k, 2), f.FNo);
        EXPECT_EQ(sheet.text(13 + k, 3), f.Name);
        EXPECT_EQ(cellFigure(sheet, 13 + k, 4), ShownCoefficient(state, ModelKind::Linear, k + 1)) << "every digit as computed";
    }
    EXPECT_EQ(cellFigure(sheet, 12, 4), ShownCoefficient(state, ModelKind::Linear, 0));
    const int s = ReportStatisticsRow(m);
    EXPECT_EQ(sheet.text(s - 1, 1), QStringLiteral("Параметры моделей"));
    ASSERT_TRUE(cellFigure(sheet, s + 2, 3) && cellFigure(sheet, s + 4, 7));
    EXPECT_DOUBLE_EQ(*cellFigure(sheet, s + 2, 3), state.Models[0].FTrain);
    EXPECT_DOUBLE_EQ(*cellFigure(sheet, s + 4, 7), state.Models[2].ErrControl);

    // Cancelling the save dialog writes nothing, and says nothing.
    messages.clear();
    SetFileDialogHook([](FileDialogKind, const QString&) { return QString(); });
    QTest::mouseClick(page->tbExportModeling, Qt::LeftButton);
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 1);
    EXPECT_TRUE(messages.isEmpty()) << messages.join("; ").toStdString();
}
