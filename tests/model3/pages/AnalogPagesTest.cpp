// The analog pages, the model charts and the reference plot over a project file: the analog
// list page adds, excludes and deletes; the subgroup's analog list and the deviation chart
// switch analogs in and out, and the model is refitted and stored either way; the label chart of
// a qualitative factor; the grouping page's count charts; the reference plot's document.
#include "DialogScript.h"
#include "DropDownMenu.h"
#include "PageFixture.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formTableView.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "grid/FilterDialog.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavHeader.h"
#include "grid/TavInplaceEdit.h"
#include "model3/engine/Correlations.h"
#include "model3/engine/ModelRecords.h"
#include "model3/pages/GroupTree.h"
#include "model3/pages/ModelTables.h"
#include "model3/pages/PlotCountChart.h"
#include <QValueAxis>
#include <cmath>
#include "model3/pages/formAnalogs.h"
#include "model3/pages/formAnalogs2.h"
#include "model3/pages/formFactorGraph.h"
#include "model3/pages/formGroups.h"
#include "model3/pages/formModelGraph.h"
#include "model3/pages/formParcels3St.h"
#include "platform/db/DataSet.h"
#include "excel/forms/GridSheetLayout.h"
#include "excel/forms/RegisterExcelExport.h"
#include "SheetReadBack.h"
#include <QDir>
#include <QTemporaryDir>
#include <algorithm>
#include <QCheckBox>
#include <QClipboard>
#include <QGuiApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QGroupBox>
#include <QLabel>
#include <QLegendMarker>
#include <QLineEdit>
#include <QListWidget>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScatterSeries>
#include <QTabWidget>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QChart>
#include <QChartView>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::model3;

namespace {

void doubleClickCell(grid::TTavDBGrid* g, int column, int row) {
    g->SetCol(column);
    g->SetRow(row);
    const QRect r = g->CellRect(column, row);
    QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, r.center());
}

void clickCell(QTableWidget* table, int row, int column) {
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualItemRect(table->item(row, column)).center());
}

class AnalogsPageTest : public Model3PageTest {
protected:
    void SetUp() override {
        OpenWindow();
        page = CreateAnalogsPage(window.get());
        ShowPage("aAnalogs", page);
    }
    int count(const QString& condition = "1") {
        return project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Analogs WHERE ") + condition).toInt();
    }
    TfrmAnalogs* page = nullptr;
};

}  // namespace

TEST_F(AnalogsPageTest, ListsTheAnalogsWithTheirFactorColumnsAddsAndSwitchesExclusion) {
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("3 ВР - Объекты-аналоги"));
    db::DataSet& ds = *dm->adsAnalogs;
    ASSERT_TRUE(ds.isActive());
    EXPECT_EQ(ds.recordCount(), 24);
    grid::TTavDBGrid* g = page->Grid();
    ASSERT_NE(g, nullptr);
    // The eleven columns of the table, then FF1, FI2 (hidden) and VID2 with the values to pick.
    ASSERT_EQ(g->GetColCount(), 14);
    EXPECT_EQ(g->Column(11)->Field.Field->fieldName(), QStringLiteral("FF%1").arg(data.distance));
    EXPECT_EQ(g->Column(13)->Field.Field->fieldName(), QStringLiteral("VID%1").arg(data.kind));
    ASSERT_NE(g->Column(13)->PickList, nullptr);
    EXPECT_EQ(g->Column(13)->PickList->count(), 2);
    EXPECT_EQ(g->ColWidth(12), 0) << "the code column is hidden";
    // The columns of the table stay bound to the fields the grid sees after the factor fields
    // were made anew.
    for (int c : {1, 2, 7}) EXPECT_EQ(g->Column(c)->Field.Field, g->GetDataSource()->findField(g->Column(c)->Field.FieldName)) << c;
    EXPECT_EQ(g->Column(2)->Field.GetCaption(), QStringLiteral("Наименование"));
    EXPECT_EQ(g->Header.CaptionRow, 0);
    ASSERT_NE(g->Column(1)->PickList, nullptr);
    EXPECT_EQ(g->Column(1)->PickList->texts(), QStringList({"Да", "Нет"}));
    ds.first();
    EXPECT_EQ(g->Column(2)->Field.GetDisplayText(), ds[QStringLiteral("Name")].asString());

    // A new analog takes the first free number after the listed count.
    project.db().exec("UPDATE Analogs SET Name = 'Аналог 0025' WHERE Name = 'Аналог 3'");
    page->Requery();
    QTest::mouseClick(page->tbAdd, Qt::LeftButton);
    EXPECT_TRUE(page->tbEdit->isChecked());
    EXPECT_EQ(ds[QStringLiteral("Name")].asString(), QStringLiteral("Аналог 0026"));
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);  // leaving edit mode posts the row
    EXPECT_EQ(count("Name = 'Аналог 0026' AND Exclude = 0"), 1);

    // A double click in "Исключение" switches it at once; elsewhere it does nothing.
    ds.first();
    const qint64 id = ds[QStringLiteral("ID")].asInteger();
    doubleClickCell(g, 1, 2);
    EXPECT_EQ(project.db().scalar("SELECT Exclude FROM Analogs WHERE ID = ?1", {id}).toInt(), 1);
    EXPECT_EQ(ds[QStringLiteral("Exclude")].displayText(), QStringLiteral("Да"));
    doubleClickCell(g, 1, 2);
    EXPECT_EQ(project.db().scalar("SELECT Exclude FROM Analogs WHERE ID = ?1", {id}).toInt(), 0);
    doubleClickCell(g, 2, 2);
    EXPECT_EQ(count("Exclude <> 0"), 0);
}

// A block pasted into the row that "+" has just made goes into that row and stores it; a block the
// new row cannot take is refused with its reason, and the new row stays for the user to fill.
TEST_F(AnalogsPageTest, ABlockPastedIntoTheRowThePlusButtonMadeFillsItOrSaysWhy) {
    grid::TTavDBGrid* g = page->Grid();
    ASSERT_NE(g, nullptr);
    window->resize(1280, 800);
    QTest::qWait(0);
    window->ApplicationEventsIdle();
    struct Case {
        const char* what;
        const char* block;
        bool stored;
        const char* told;  // the start of the message, or nothing
    };
    const Case cases[] = {
        {"one line", "63:01:0101001:78\t1500\r\n", true, nullptr},
        {"two lines", "63:01:0101001:78\t1500\n63:01:0101001:79\t1600", false,
         "Вставка отменена, ничего не изменено: новая строка"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const int before = count();
        project.shown.clear();
        QTest::mouseClick(page->tbAdd, Qt::LeftButton);
        ASSERT_TRUE(page->tbEdit->isChecked());
        const int row = g->Row();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(3, row).center());
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.block));
        QTest::keyClick(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g), Qt::Key_V,
                        Qt::ControlModifier);
        db::DataSet& ds = *dm->adsAnalogs;
        if (c.told) {
            ASSERT_EQ(project.shown.size(), 1u);
            EXPECT_TRUE(project.shown[0].startsWith(QString::fromUtf8(c.told))) << project.shown[0].toStdString();
            EXPECT_EQ(ds.state(), db::DataSetState::Insert) << "the new row stays";
            EXPECT_EQ(count(), before);
            ds.cancel();
        } else {
            EXPECT_TRUE(project.shown.empty()) << (project.shown.empty() ? std::string() : project.shown[0].toStdString());
            EXPECT_EQ(count(), before + 1);
            EXPECT_EQ(count("CadastralNo = '63:01:0101001:78' AND Area = 1500"), 1) << "the new row holds the block";
        }
        QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    }
}

// An analog entered by hand: "+" gives a named row in edit mode; what is typed into its cells
// is kept when the cell is left, and leaving edit mode stores the analog.
TEST_F(AnalogsPageTest, AnAnalogAddedWithThePlusButtonIsTypedInAndStored) {
    grid::TTavDBGrid* g = page->Grid();
    ASSERT_NE(g, nullptr);
    window->resize(1280, 800);
    QTest::qWait(0);
    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbAdd->isEnabled());
    QTest::mouseClick(page->tbAdd, Qt::LeftButton);
    ASSERT_TRUE(page->tbEdit->isChecked());
    const int row = g->Row();
    struct Typed {
        int column;
        const char* text;
    };
    const Typed typed[] = {{3, "63:01:0101001:77"}, {4, "1500"}, {5, "Avito, 2026"}, {7, "812,5"}, {11, "7,5"}};
    for (const Typed& t : typed) {
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(t.column, row).center());
        ASSERT_TRUE(g->EditorMode()) << t.column;
        QTest::keyClicks(g->Editor, QString::fromUtf8(t.text));
        QTest::keyClick(g->Editor, Qt::Key_Return);
        EXPECT_EQ(g->Row(), row) << "still the new analog's row";
    }
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);  // leaving edit mode stores the analog
    EXPECT_FALSE(page->tbEdit->isChecked());
    db::Statement st = project.db().prepare(QStringLiteral("SELECT Name, CadastralNo, Area, Source, SCCost, FF%1, Exclude FROM Analogs "
                                                           "WHERE CadastralNo = '63:01:0101001:77'").arg(data.distance));
    ASSERT_TRUE(st.step()) << "the analog is stored";
    EXPECT_EQ(st.text(0), QStringLiteral("Аналог 0025"));
    EXPECT_DOUBLE_EQ(st.real(2), 1500);
    EXPECT_EQ(st.text(3), QStringLiteral("Avito, 2026"));
    EXPECT_DOUBLE_EQ(st.real(4), 812.5);
    EXPECT_DOUBLE_EQ(st.real(5), 7.5);
    EXPECT_EQ(st.int64(6), 0);
    EXPECT_EQ(count(), 25);
}

// A value chosen in a qualitative factor's column stores the value's code, which the fit reads, and
// its ID, as on the type-3 page. Codes are moved away from the IDs so that one cannot pass for the other.
TEST_F(AnalogsPageTest, ChoosingAQualitativeValueStoresItsCode) {
    const QString fi = QStringLiteral("FI%1").arg(data.kind), vid = QStringLiteral("VID%1").arg(data.kind);
    project.db().exec("UPDATE FQValues SET FCode = FCode + 10");
    project.db().exec(QStringLiteral("UPDATE Analogs SET %1 = %1 + 10").arg(fi));
    page->CreateGrid();
    QTest::qWait(0);  // a grid made anew is shown by its layout on the next turn of the event loop
    db::DataSet& ds = *dm->adsAnalogs;
    ASSERT_TRUE(ds.locate(QStringLiteral("Name"), QStringLiteral("Аналог 2")));
    const QVariant analogId = ds[QStringLiteral("ID")].value();
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    ASSERT_TRUE(page->tbEdit->isChecked());
    grid::TTavDBGrid* g = page->Grid();
    int column = -1;
    for (int c = 0; c < g->GetColCount(); ++c)
        if (g->Column(c)->Field.FieldName.compare(vid, Qt::CaseInsensitive) == 0) column = c;
    ASSERT_GT(column, 0);
    for (const QString& value : {QStringLiteral("Кирпичная"), QStringLiteral("Деревянная")}) {
        g->MoveColRow(column, g->Row(), true, true);
        g->ShowEditor();
        ASSERT_TRUE(g->EditorMode());
        g->Editor->DropDown();
        const int index = g->Column(column)->PickList->indexOf(value);
        ASSERT_GE(index, 0);
        g->Editor->PickList()->setCurrentRow(index);
        g->Editor->CloseUp(true);
        ds.post();
        db::Statement st = project.db().prepare(QStringLiteral(
            "SELECT a.%1 = v.FCode, a.%2 = v.ID FROM Analogs a, FQValues v WHERE a.ID = ?1 AND v.FValue = ?2").arg(fi, vid));
        st.bind(1, analogId);
        st.bind(2, value);
        ASSERT_TRUE(st.step());
        EXPECT_EQ(st.int64(0), 1) << value.toStdString() << ": the code";
        EXPECT_EQ(st.int64(1), 1) << value.toStdString() << ": the value's ID";
    }
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
}

TEST_F(AnalogsPageTest, TheColumnChooserHidesAndShowsColumns) {
    grid::TTavDBGrid* g = page->Grid();
    const int widthOfName = g->ColWidth(3);
    ASSERT_GT(widthOfName, 0);
    QStringList offered;
    DialogScript script;
    script.then([&](QWidget* w) {
        auto* d = qobject_cast<TfrmTableView*>(w);
        if (!d) {
            ADD_FAILURE() << "not the chooser: " << w->objectName().toStdString();
            static_cast<QDialog*>(w)->reject();
            return;
        }
        for (int i = 0; i < d->clbColumns->count(); ++i) offered << d->clbColumns->item(i)->text();
        const auto found = d->clbColumns->findItems(QStringLiteral("Кадастровый номер"), Qt::MatchExactly);
        EXPECT_EQ(found.size(), 1) << offered.join('|').toStdString();
        if (!found.isEmpty()) found.front()->setCheckState(Qt::Unchecked);
        d->accept();
    });
    QTest::mouseClick(page->tbGridView, Qt::LeftButton);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(g->ColWidth(3), -1);  // hidden: no width at all
    // Every column but the number and the hidden code column is offered, captions on one line.
    EXPECT_EQ(offered.size(), 12);
    EXPECT_TRUE(offered.contains(QStringLiteral("Площадь участка (м2)")));
    EXPECT_FALSE(offered.contains(QStringLiteral("FI%1").arg(data.kind)));
    script.then([](QWidget* w) {
        auto* d = qobject_cast<TfrmTableView*>(w);
        ASSERT_NE(d, nullptr);
        d->clbColumns->findItems(QStringLiteral("Кадастровый номер"), Qt::MatchExactly).front()->setCheckState(Qt::Checked);
        d->accept();
    });
    QTest::mouseClick(page->tbGridView, Qt::LeftButton);
    EXPECT_EQ(g->ColWidth(3), widthOfName);
}

TEST_F(AnalogsPageTest, BothAnalogListsExportTheirGridWithTheSheetLayout) {
    std::vector<ExcelExportRequest> requests;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        requests.push_back(r);
        return true;
    });
    window->ApplicationEventsIdle();
    QTest::mouseClick(page->tbImportExcel, Qt::LeftButton);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].grid, page->Grid());
    EXPECT_EQ(requests[0].title, QStringLiteral("3 ВР - Объекты-аналоги"));
    EXPECT_EQ(requests[0].sheet.freezeRow, 3);
    EXPECT_EQ(requests[0].sheet.freezeColumn, 2);
    EXPECT_EQ(requests[0].sheet.fitPagesWide, 1);
    EXPECT_EQ(requests[0].sheet.repeatRows, QStringLiteral("$2:$2"));

    // The subgroup's list names its half and its subgroup; an empty list exports nothing.
    TfrmParcels3St* modelling = CreateParcels3StPage(window.get());
    ShowPage("aParcelsSt3", modelling);
    ASSERT_TRUE(SelectGroupNode(modelling->tv, data.subgroups[0]));
    modelling->frmAnalogs2->cbSelect->setCurrentIndex(1);
    emit modelling->frmAnalogs2->cbSelect->activated(1);
    QTest::mouseClick(modelling->frmAnalogs2->tbImportExcel, Qt::LeftButton);
    ASSERT_EQ(requests.size(), 2u);
    EXPECT_EQ(requests[1].grid, modelling->frmAnalogs2->DBAnalogs2);
    EXPECT_EQ(requests[1].title, QStringLiteral("Объекты-аналоги (обучающая выборка) подгруппы «Группа 1»"));
    EXPECT_EQ(requests[1].sheet.freezeRow, 3);
    EXPECT_EQ(requests[1].sheet.repeatColumns, QStringLiteral("$A:$A"));
    ASSERT_TRUE(SelectGroupNode(modelling->tv, data.subgroups[1]));
    EXPECT_TRUE(modelling->frmAnalogs2->List().rows.empty());
    QTest::mouseClick(modelling->frmAnalogs2->tbImportExcel, Qt::LeftButton);
    EXPECT_EQ(requests.size(), 2u);
    SetExportGridToExcelHook(previous);
}

// On the analogs page the filter button always opens the filter dialog (a new condition
// replaces the one set); its drop-down offers "Фильтрация" and "Отключить фильтрацию", which lists
// every analog again. The button is down exactly while a filter is set.
TEST_F(AnalogsPageTest, TheFilterButtonFiltersAndItsDropDownSwitchesTheFilterOff) {
    constexpr int kSCCostColumn = 7;
    ASSERT_NE(count("SCCost >= 850"), count("SCCost >= 750"));
    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbFilter->isEnabled());
    struct Step {
        const char* how;  // the button's click, or the caption of the drop-down item
        const char* atLeast;
        const char* listed;  // the analogs listed afterwards
    } steps[] = {{"button", "850", "SCCost >= 850"},
                 {"button", "750", "SCCost >= 750"},
                 {"Отключить фильтрацию", nullptr, "1"},
                 {"Фильтрация", "850", "SCCost >= 850"},
                 {"Отключить фильтрацию", nullptr, "1"}};
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.how) + " " + (step.atLeast ? step.atLeast : ""));
        DialogScript script;
        if (step.atLeast)
            script.then([&](QWidget* dialog) { FilterBy(dialog, kSCCostColumn, QStringLiteral("больше или равно"), step.atLeast); });
        if (QLatin1String(step.how) == QLatin1String("button")) page->tbFilter->click();
        else
            EXPECT_EQ(ChooseFromDropDown(page->tbFilter, QString::fromUtf8(step.how)),
                      (QStringList{QStringLiteral("Фильтрация"), QStringLiteral("Отключить фильтрацию")}));
        EXPECT_TRUE(script.finished());
        EXPECT_EQ(dm->adsAnalogs->recordCount(), count(QString::fromUtf8(step.listed)));
        window->ApplicationEventsIdle();
        EXPECT_EQ(page->tbFilter->isChecked(), step.atLeast != nullptr);
    }
}

// The filter lists the columns as the grid captions them: a qualitative factor once, by its
// name (its value column), never by the raw name of the code column hidden behind it.
TEST_F(AnalogsPageTest, TheFilterListsTheFactorsByTheirCaptions) {
    QStringList listed;
    DialogScript script;
    script.then([&](QWidget* dialog) {
        auto* filter = qobject_cast<grid::TfrmFilter*>(dialog);
        ASSERT_NE(filter, nullptr);
        for (int i = 0; i < filter->Rows[0]->cbFields->count(); ++i) listed << filter->Rows[0]->cbFields->itemText(i);
        filter->reject();
    });
    page->tbFilter->click();
    EXPECT_TRUE(script.finished());
    EXPECT_EQ(listed.filter(QRegularExpression(QStringLiteral("^(FF|FI|VID)\\d+$"))), QStringList()) << listed.join(", ").toStdString();
    EXPECT_EQ(listed.filter(QStringLiteral("Тип застройки")).size(), 1) << listed.join(", ").toStdString();
}

TEST_F(AnalogsPageTest, DeletingAllShownAnalogsUnderAFilterDeletesOnlyThoseAndRecordsTheirNumber) {
    page->ApplyListFilter(QStringLiteral("SCCost >= 850"), {});
    const int shown = dm->adsAnalogs->recordCount();
    ASSERT_GT(shown, 0);
    ASSERT_LT(shown, 24);
    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbDeleteAll->isEnabled());
    project.answers = {ID_NO};
    QTest::mouseClick(page->tbDeleteAll, Qt::LeftButton);
    EXPECT_EQ(project.shown.back(), QStringLiteral("Вы действительно хотите удалить все отображаемые аналоги?"));
    EXPECT_EQ(count(), 24) << "No deletes nothing";
    project.answers = {ID_YES};
    QTest::mouseClick(page->tbDeleteAll, Qt::LeftButton);
    EXPECT_EQ(count(), 24 - shown);
    EXPECT_EQ(count("SCCost >= 850"), 0);
    EXPECT_EQ(project.db()
                  .scalar("SELECT Logs.Count FROM Logs JOIN Operations ON Logs.OperationID = Operations.ID "
                          "WHERE Operations.ProgName = 'tbDeleteAll'")
                  .toInt(),
              shown);

    // Without the administrator nothing is deleted, whatever the button's state.
    IsAdmin = false;
    page->ApplyListFilter(QString(), {});
    project.answers = {ID_YES};
    QTest::mouseClick(page->tbDeleteAll, Qt::LeftButton);
    EXPECT_EQ(count(), 24 - shown);
}

namespace {

// The modelling page on the first subgroup with both factors in the linear model, stored.
class SubgroupAnalogsTest : public Model3PageTest {
protected:
    void SetUp() override {
        OpenWindow();
        page = CreateParcels3StPage(window.get());
        ShowPage("aParcelsSt3", page);
        ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[0]));
        for (int r = 0; r < page->DBFKorel->rowCount(); ++r)
            if (page->DBFKorel->item(r, kUseColumn)->checkState() != Qt::Checked) clickCell(page->DBFKorel, r, kUseColumn);
        QTest::mouseClick(page->cbStatModeling, Qt::LeftButton);
        QTest::mouseClick(page->rbLinModel, Qt::LeftButton);
        ASSERT_EQ(stored("AspCode").toInt(), 1);
        ASSERT_EQ(page->Session()->state().ModelIdx.size(), 2u);
    }
    QVariant stored(const char* column) {
        return project.db().scalar(QStringLiteral("SELECT %1 FROM Parcels3St WHERE GroupID = ?1").arg(column), {data.subgroups[0]});
    }
    // The stored coefficients are those of the session's current linear fit.
    void expectStoredModelIsTheCurrentFit() {
        std::vector<double> a;
        for (const KOEF_MODEL_DATA& k : page->Session()->state().KoefLin) a.push_back(k.Koef);
        EXPECT_EQ(stored("FactorsData").toByteArray(), EncodeFactorsData(a));
    }
    // Names of the subgroup's analogs in the order of the modelling sample.
    QStringList sampleNames() {
        QStringList names;
        db::Statement st = project.db().prepare("SELECT Name FROM Analogs ORDER BY SCCost, ID");
        while (st.step()) names << st.text(0);
        return names;
    }
    // The linear model's value of a sample row, from the factor values as the table holds them.
    double linearValue(const QString& analogName) {
        const ModelState& s = page->Session()->state();
        db::Statement st = project.db().prepare(QStringLiteral("SELECT FF%1, FI%2 FROM Analogs WHERE Name = ?1").arg(data.distance).arg(data.kind));
        st.bind(1, analogName);
        EXPECT_TRUE(st.step());
        double v = s.KoefLin[0].Koef;
        for (size_t k = 0; k < s.ModelIdx.size(); ++k) {
            const FACTOR& f = s.FactorArr[size_t(s.ModelIdx[k])];
            const double x = f.Numeric ? st.real(0) : QualitativeFactorValue(f.Labels, int(st.int64(1)));
            v += s.KoefLin[k + 1].Koef * x;
        }
        return v;
    }
    TfrmParcels3St* page = nullptr;
};

}  // namespace

TEST_F(SubgroupAnalogsTest, TheListShowsTheHalvesSortsByValueTextsAndADoubleClickRefitsAndStores) {
    TfrmAnalogs2* list = page->frmAnalogs2;
    grid::TTavDBGrid* g = list->DBAnalogs2;
    const QStringList names = sampleNames();
    ASSERT_EQ(list->List().rows.size(), 24u);
    EXPECT_EQ(g->Cell(kAnalogName, TfrmAnalogs2::GridRow(0)), names[0]);
    EXPECT_EQ(g->Cell(kAnalogName, TfrmAnalogs2::GridRow(23)), names[23]);
    EXPECT_EQ(g->Cell(kFirstFactorColumn + 1, TfrmAnalogs2::GridRow(0)).isEmpty(), false);

    // The training half: places 1, 3, 5 ... of the sample.
    list->cbSelect->setCurrentIndex(1);
    emit list->cbSelect->activated(1);
    ASSERT_EQ(list->List().rows.size(), 12u);
    EXPECT_EQ(g->Cell(kAnalogName, TfrmAnalogs2::GridRow(1)), names[2]);
    list->cbSelect->setCurrentIndex(2);
    emit list->cbSelect->activated(2);
    EXPECT_EQ(g->Cell(kAnalogName, TfrmAnalogs2::GridRow(0)), names[1]);
    list->cbSelect->setCurrentIndex(0);
    emit list->cbSelect->activated(0);

    // A header click on the qualitative factor sorts by its texts: "Деревянная" before
    // "Кирпичная"; a second descending, a third back to the sample order.
    const int kindColumn = kFirstFactorColumn + 1;
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(kindColumn, 0).center());
    EXPECT_EQ(g->Cell(kindColumn, TfrmAnalogs2::GridRow(0)), QStringLiteral("Деревянная"));
    EXPECT_EQ(g->Cell(kindColumn, TfrmAnalogs2::GridRow(23)), QStringLiteral("Кирпичная"));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(kindColumn, 0).center());
    EXPECT_EQ(g->Cell(kindColumn, TfrmAnalogs2::GridRow(0)), QStringLiteral("Кирпичная"));
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(kindColumn, 0).center());
    EXPECT_EQ(g->Cell(kAnalogName, TfrmAnalogs2::GridRow(0)), names[0]);

    // A double click on "Нет" shows "Да", stores the exclusion and the refitted model.
    page->ShowAnalogList();
    const QByteArray before = stored("FactorsData").toByteArray();
    EXPECT_EQ(g->Cell(kAnalogExclude, TfrmAnalogs2::GridRow(0)), QStringLiteral("Нет"));
    doubleClickCell(g, kAnalogExclude, TfrmAnalogs2::GridRow(0));
    EXPECT_EQ(g->Cell(kAnalogExclude, TfrmAnalogs2::GridRow(0)), QStringLiteral("Да"));
    EXPECT_EQ(project.db().scalar("SELECT Exclude FROM Analogs WHERE Name = ?1", {names[0]}).toInt(), 1);
    EXPECT_TRUE(page->Session()->state().excluded(0));
    EXPECT_NE(stored("FactorsData").toByteArray(), before);
    expectStoredModelIsTheCurrentFit();
    // And back.
    doubleClickCell(g, kAnalogExclude, TfrmAnalogs2::GridRow(0));
    EXPECT_EQ(project.db().scalar("SELECT Exclude FROM Analogs WHERE Name = ?1", {names[0]}).toInt(), 0);
    EXPECT_EQ(stored("FactorsData").toByteArray(), before);

    // A switch keeps the chosen order.
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(kAnalogName, 0).center());
    ASSERT_EQ(g->Cell(kAnalogName, TfrmAnalogs2::GridRow(0)), QStringLiteral("Аналог 1"));
    doubleClickCell(g, kAnalogExclude, TfrmAnalogs2::GridRow(0));
    EXPECT_EQ(g->Cell(kAnalogName, TfrmAnalogs2::GridRow(0)), QStringLiteral("Аналог 1"));
    EXPECT_EQ(g->Cell(kAnalogExclude, TfrmAnalogs2::GridRow(0)), QStringLiteral("Да"));
}

// The subgroup's analog list shows and writes its figures as numbers: the grid an empty cell for
// an analog without a category, its workbook every figure as a number cell of the value the list
// holds, and nothing for no category.
TEST_F(SubgroupAnalogsTest, TheListsWorkbookHoldsItsFiguresAsNumbersAndNothingForNoCategory) {
    project.db().exec("UPDATE Analogs SET Area = 672.25 + ID, Cost = 1134085.75 + ID, "
                      "Category = CASE WHEN ID % 2 = 0 THEN 2 END");
    TfrmAnalogs2* list = page->frmAnalogs2;
    emit list->cbSelect->activated(0);
    grid::TTavDBGrid* g = list->DBAnalogs2;
    const std::vector<AnalogListRow>& rows = list->List().rows;
    ASSERT_EQ(rows.size(), 24u);
    for (int r = 0; r < int(rows.size()); ++r)
        EXPECT_EQ(g->ShownText(kAnalogCategory, TfrmAnalogs2::GridRow(r)),
                  rows[size_t(r)].category == 0 ? QString() : QStringLiteral("2")) << r;

    QTemporaryDir out;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        ExcelExportRequest into = r;
        into.folder = out.path();
        return excel::ExportPageGrid(into);
    });
    QTest::mouseClick(list->tbImportExcel, Qt::LeftButton);
    SetExportGridToExcelHook(previous);
    const QStringList files = QDir(out.path()).entryList({"*.xlsx"}, QDir::Files);
    ASSERT_EQ(files.size(), 1) << (project.shown.empty() ? std::string() : project.shown.back().toStdString());
    const ReadSheet sheet = ReadXlsxSheet(QDir(out.path()).filePath(files.front()));
    const std::vector<int> columns = excel::ExportedGridColumns(*g);
    const auto sheetColumn = [&](int gridColumn) { return int(std::find(columns.begin(), columns.end(), gridColumn) - columns.begin()); };
    int categories = 0, none = 0;
    for (const AnalogListRow& a : rows) {
        SCOPED_TRACE(a.name.toStdString());
        int row = -1;
        for (const auto& [at, cell] : sheet.cells)
            if (at.second == sheetColumn(kAnalogName) && cell.text == a.name) row = at.first;
        ASSERT_GE(row, 0);
        for (const auto& [column, figure] : {std::pair{kAnalogArea, a.area}, std::pair{kAnalogSCCost, a.scCost},
                                             std::pair{kAnalogCost, a.cost}}) {
            const ReadCell* cell = sheet.at(row, sheetColumn(column));
            ASSERT_NE(cell, nullptr) << column;
            EXPECT_TRUE(cell->number) << column << ": " << cell->text.toStdString();
            EXPECT_EQ(cell->text.toDouble(), figure) << column;
            EXPECT_FALSE(sheet.numberFormatOfStyle.value(cell->style).isEmpty()) << column;
        }
        const ReadCell* category = sheet.at(row, sheetColumn(kAnalogCategory));
        if (a.category == 0) {
            ++none;
            EXPECT_TRUE(category == nullptr || category->text.isEmpty()) << category->text.toStdString();
        } else {
            ++categories;
            ASSERT_NE(category, nullptr);
            EXPECT_TRUE(category->number);
            EXPECT_EQ(category->text, QStringLiteral("2"));
        }
    }
    EXPECT_GT(categories, 0);
    EXPECT_GT(none, 0);
}

// As "user" the modelling page only reads: the factor boxes, the choice of definition and the
// analogs' exclusion are refused in their handlers (and disabled where they are controls), and
// selecting a subgroup whose stored model is out of date does not store the refit.
TEST_F(SubgroupAnalogsTest, AsUserNothingOnThePageChangesTheProject) {
    auto digest = [&] {
        QString text;
        for (const char* sql : {"SELECT group_concat(ID || ':' || Modeling, ',') FROM (SELECT * FROM GroupFactors ORDER BY ID)",
                                "SELECT group_concat(ID || ':' || COALESCE(Exclude, 0), ',') FROM (SELECT * FROM Analogs ORDER BY ID)",
                                "SELECT group_concat(GroupID || ':' || COALESCE(AspCode, '-') || ':' || COALESCE(ModelFactors, '-') || ':' || "
                                "COALESCE(hex(FactorsData), '-'), ',') FROM (SELECT * FROM Parcels3St ORDER BY GroupID)"})
            text += project.db().scalar(sql).toString() + QLatin1Char('|');
        return text;
    };
    // The stored model no longer fits the analogs: an administrator's selection would store the refit.
    project.db().exec("UPDATE Analogs SET Exclude = 1 WHERE ID = (SELECT MIN(ID) FROM Analogs)");
    IsAdmin = false;
    const QString before = digest();
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[1]));
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[0]));
    EXPECT_EQ(digest(), before) << "selecting a subgroup";

    EXPECT_FALSE(page->DBFKorel->item(0, kUseColumn)->flags() & Qt::ItemIsEnabled);
    clickCell(page->DBFKorel, 0, kUseColumn);
    page->ToggleFactor(0);
    EXPECT_EQ(project.shown.back(), kModellingReadOnly);
    EXPECT_EQ(digest(), before) << "a factor's box";

    EXPECT_FALSE(page->cbEtalon->isEnabled());
    EXPECT_FALSE(page->cbStatModeling->isEnabled());
    page->cbEtalon->setEnabled(true);  // whatever the box's state, its handler refuses
    page->cbEtalon->click();
    EXPECT_EQ(project.shown.back(), kModellingReadOnly);
    EXPECT_FALSE(page->cbEtalon->isChecked());
    EXPECT_EQ(digest(), before) << "the reference plot's box";

    TfrmAnalogs2* list = page->frmAnalogs2;
    page->ShowAnalogList();
    int row = 0;
    while (list->DBAnalogs2->Cell(kAnalogExclude, TfrmAnalogs2::GridRow(row)) != QStringLiteral("Нет")) ++row;
    const size_t shown = project.shown.size();
    doubleClickCell(list->DBAnalogs2, kAnalogExclude, TfrmAnalogs2::GridRow(row));
    EXPECT_EQ(project.shown.size(), shown + 1);
    EXPECT_EQ(project.shown.back(), kModellingReadOnly);
    EXPECT_EQ(list->DBAnalogs2->Cell(kAnalogExclude, TfrmAnalogs2::GridRow(row)), QStringLiteral("Нет"));
    EXPECT_EQ(digest(), before) << "an analog's exclusion";

    // A click on a point of the deviation chart is refused the same way.
    DialogScript script;
    script.then([&](QWidget* w) {
        auto* d = qobject_cast<TfrmModelGraph*>(w);
        ASSERT_NE(d, nullptr);
        QTest::mouseClick(d->ChartView->viewport(), Qt::LeftButton, {}, d->PointPosition(1));
        d->accept();
    });
    QTest::mouseClick(page->tbModelGraph, Qt::LeftButton);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(project.shown.back(), kModellingReadOnly);
    EXPECT_EQ(digest(), before) << "a point of the deviation chart";

    // The same session as the administrator again stores the refit on selection.
    IsAdmin = true;
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[1]));
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[0]));
    EXPECT_NE(digest(), before);
    expectStoredModelIsTheCurrentFit();
}

TEST_F(SubgroupAnalogsTest, AnAnalogSwitchedOnTheAnalogsPageIsRefittedWhenTheModellingPageIsShownAgain) {
    const QByteArray before = stored("FactorsData").toByteArray();
    const QString first = sampleNames()[0];
    TfrmAnalogs* analogs = CreateAnalogsPage(window.get());
    ShowPage("aAnalogs", analogs);
    ASSERT_TRUE(dm->adsAnalogs->locate(QStringLiteral("Name"), first));
    doubleClickCell(analogs->Grid(), 1, analogs->Grid()->Row());
    ASSERT_EQ(project.db().scalar("SELECT Exclude FROM Analogs WHERE Name = ?1", {first}).toInt(), 1);
    ShowPage("aParcelsSt3", page);
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[0]));
    EXPECT_TRUE(page->Session()->state().excluded(0));
    EXPECT_NE(stored("FactorsData").toByteArray(), before);
    expectStoredModelIsTheCurrentFit();

    // Taken back in the subgroup's list, the analogs page shows it included when shown again.
    grid::TTavDBGrid* list = page->frmAnalogs2->DBAnalogs2;
    page->ShowAnalogList();
    doubleClickCell(list, kAnalogExclude, TfrmAnalogs2::GridRow(0));
    ASSERT_EQ(project.db().scalar("SELECT Exclude FROM Analogs WHERE Name = ?1", {first}).toInt(), 0);
    ShowPage("aAnalogs", analogs);
    ASSERT_TRUE(dm->adsAnalogs->locate(QStringLiteral("Name"), first));
    EXPECT_FALSE((*dm->adsAnalogs)[QStringLiteral("Exclude")].asBoolean());
}

TEST_F(SubgroupAnalogsTest, TheDeviationChartShowsTheAnalogsDeviationsAndAClickSwitchesAnAnalog) {
    const QStringList names = sampleNames();
    const QByteArray before = stored("FactorsData").toByteArray();
    bool checked = false;
    DialogScript script;
    script.then([&](QWidget* w) {
        auto* d = qobject_cast<TfrmModelGraph*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("График отклонения моделей"));
        // Training half: the 1st, 3rd, ... analog of the sample; market value and model value.
        ASSERT_EQ(d->Series1->count(), 12);
        ASSERT_EQ(d->Series2->count(), 12);
        for (int i = 0; i < 12; ++i) {
            const QString name = names[2 * i];
            EXPECT_EQ(d->NameOfPoint(i), name);
            EXPECT_DOUBLE_EQ(d->Series1->at(i).y(),
                             project.db().scalar("SELECT SCCost FROM Analogs WHERE Name = ?1", {name}).toDouble());
            EXPECT_NEAR(d->Series2->at(i).y(), linearValue(name), 1e-9 * std::abs(linearValue(name)));
        }
        // The control half shows the other analogs.
        d->cbAnalogs->setCurrentIndex(1);
        emit d->cbAnalogs->activated(1);
        ASSERT_EQ(d->Series1->count(), 12);
        EXPECT_EQ(d->NameOfPoint(0), names[1]);

        // A click on the second training point excludes that analog; its point turns red and the
        // model is refitted without it and stored.
        d->cbAnalogs->setCurrentIndex(0);
        emit d->cbAnalogs->activated(0);
        const QPoint at = d->PointPosition(1);
        EXPECT_EQ(d->PointAt(at), 1);
        EXPECT_EQ(d->PointAt(at + QPoint(3, 0)), 1) << "a click near a point takes it";
        QTest::mouseClick(d->ChartView->viewport(), Qt::LeftButton, {}, at);
        EXPECT_EQ(project.db().scalar("SELECT Exclude FROM Analogs WHERE Name = ?1", {names[2]}).toInt(), 1);
        EXPECT_EQ(d->Series2->pointConfiguration(1).value(QXYSeries::PointConfiguration::Color).value<QColor>(), QColor(Qt::red));
        EXPECT_NE(stored("FactorsData").toByteArray(), before);
        expectStoredModelIsTheCurrentFit();
        for (int i = 0; i < 12; ++i) EXPECT_NEAR(d->Series2->at(i).y(), linearValue(names[2 * i]), 1e-9 * std::abs(linearValue(names[2 * i])));
        // A failed or unfitted model puts every point at 0.
        d->cbModel->setCurrentIndex(1);
        emit d->cbModel->activated(1);
        if (page->Session()->state().Model(ModelKind::Multiplicative).isFailed())
            for (int i = 0; i < d->Series2->count(); ++i) EXPECT_EQ(d->Series2->at(i).y(), 0.0);
        checked = true;
        d->accept();
    });
    ASSERT_TRUE(page->tbModelGraph->isEnabled());
    QTest::mouseClick(page->tbModelGraph, Qt::LeftButton);
    ASSERT_TRUE(script.finished());
    EXPECT_TRUE(checked);
    // The page shows the refitted model; the analog list shows the exclusion.
    const TfrmAnalogs2* list = page->frmAnalogs2;
    for (size_t r = 0; r < list->List().rows.size(); ++r)
        if (list->List().rows[r].name == names[2]) EXPECT_TRUE(list->List().rows[r].excluded);
}

TEST_F(SubgroupAnalogsTest, TheLabelChartOfAQualitativeFactorShowsEachValueAtItsLabel) {
    int kindRow = -1;
    for (int r = 0; r < page->DBFKorel->rowCount(); ++r)
        if (page->DBFKorel->item(r, kCodeColumn)->text() == QStringLiteral("F%1").arg(data.kind)) kindRow = r;
    ASSERT_GE(kindRow, 0);
    const FACTOR& f = page->Session()->state().FactorArr[size_t(kindRow)];
    ASSERT_NE(f.Status, 0);
    ASSERT_EQ(f.Labels.size(), 2u);
    DialogScript script;
    script.then([&](QWidget* w) {
        auto* d = qobject_cast<TfrmFactorGraph*>(w);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->windowTitle(), QStringLiteral("Приписывание меток качественному фактору"));
        EXPECT_EQ(d->Chart->title(), QStringLiteral("Метки для качественного фактора F%1 (Тип застройки)").arg(data.kind));
        ASSERT_EQ(d->Columns().size(), 2u);
        for (size_t i = 0; i < 2; ++i) {
            EXPECT_EQ(d->Columns()[i].label, f.Labels[i].Label);
            EXPECT_EQ(d->Columns()[i].mean, f.Labels[i].Mean);
        }
        // One legend entry per value, with its points.
        int entries = 0, points = 0;
        for (QLegendMarker* m : d->Chart->legend()->markers())
            if (m->isVisible()) ++entries;
        for (QAbstractSeries* s : d->Chart->series())
            if (auto* scatter = qobject_cast<QScatterSeries*>(s); scatter && scatter->markerSize() > 1) points += scatter->count();
        EXPECT_EQ(entries, 2);
        EXPECT_EQ(points, int(f.Codes[0].Costs.size() + f.Codes[1].Costs.size()));
        d->accept();
    });
    clickCell(page->DBFKorel, kindRow, kInfoColumn);
    EXPECT_TRUE(script.finished());
}

TEST_F(SubgroupAnalogsTest, TheReferencePlotListsItsFactorValuesAndKeepsItsDocument) {
    page->PageControl->setCurrentIndex(0);
    page->cbEtalon->click();
    ASSERT_EQ(stored("AspCode").toInt(), 0);
    EXPECT_TRUE(page->GroupBox1->isEnabled());
    // Before a plot is chosen the list holds the subgroup's means.
    ASSERT_EQ(page->vle->rowCount(), 2);
    QListWidgetItem* plot = page->lbParcels->item(2);
    page->lbParcels->setCurrentItem(plot);
    emit page->lbParcels->itemDoubleClicked(plot);
    const double distance =
        project.db().scalar(QStringLiteral("SELECT FF%1 FROM Type3 JOIN Parcels ON Type3.ParcelID = Parcels.ID WHERE CadastralNo = ?1").arg(data.distance),
                            {plot->text()}).toDouble();
    bool found = false;
    for (int r = 0; r < page->vle->rowCount(); ++r)
        if (page->vle->item(r, 0)->text() == QStringLiteral("Удалённость от центра")) {
            found = true;
            EXPECT_EQ(page->vle->item(r, 1)->text(), QString::number(distance));
        }
    EXPECT_TRUE(found);

    // The document fields are stored as typed.
    page->DBDocNo->setFocus();
    QTest::keyClicks(page->DBDocNo, "12-R/2026 'A'");
    QTest::keyClick(page->DBDocNo, Qt::Key_Return);
    EXPECT_EQ(stored("DocNo").toString(), QStringLiteral("12-R/2026 'A'"));
    page->DateTimePicker2->setDate(QDate(2026, 3, 14));
    emit page->DateTimePicker2->editingFinished();
    EXPECT_EQ(stored("DocDate").toDateTime().date(), QDate(2026, 3, 14));
    page->SetDocumentFile(QStringLiteral("/srv/отчёты/отчёт 12.pdf"));
    EXPECT_EQ(stored("File").toString(), QStringLiteral("/srv/отчёты"));
    EXPECT_EQ(stored("FileName").toString(), QStringLiteral("отчёт 12.pdf"));
    // "..." offers the shell's chooser (it never opens a file of the list) at the stored document.
    std::vector<std::pair<FileDialogKind, QString>> offered;
    const FileDialogHook previous = SetFileDialogHook([&](FileDialogKind kind, const QString& proposed) {
        offered.emplace_back(kind, proposed);
        return QStringLiteral("/srv/отчёты/2026/отчёт 13.pdf");
    });
    QTest::mouseClick(page->btGetFile, Qt::LeftButton);
    SetFileDialogHook(previous);
    ASSERT_EQ(offered.size(), 1u);
    EXPECT_EQ(offered[0].first, FileDialogKind::Open);
    EXPECT_EQ(offered[0].second, QStringLiteral("/srv/отчёты/отчёт 12.pdf"));
    EXPECT_EQ(stored("File").toString(), QStringLiteral("/srv/отчёты/2026"));
    EXPECT_EQ(stored("FileName").toString(), QStringLiteral("отчёт 13.pdf"));

    // Choosing modelling again disables the reference plot's controls; the document stays.
    page->cbEtalon->click();
    EXPECT_FALSE(page->GroupBox1->isEnabled());
    EXPECT_FALSE(page->gbMarketCost->isEnabled());
    EXPECT_EQ(stored("DocNo").toString(), QStringLiteral("12-R/2026 'A'"));
}

namespace {
class GroupChartsTest : public Model3PageTest {
protected:
    void SetUp() override {
        OpenWindow();
        page = CreateGroupsPage(window.get());
        ShowPage("aGroups", page);
    }
    TfrmGroups* page = nullptr;
};
}  // namespace

TEST_F(GroupChartsTest, TheChartsCountThePlotsPerRangeAndPerSubgroup) {
    // The distance cuts the plots (1.5 .. 12 km) into 1 .. 12 and 12 .. 20 km.
    ASSERT_TRUE(SelectGroupNode(page->tv, data.grouping));
    EXPECT_EQ(page->FactorsChart->Labels(), QStringList({"1", "2"}));
    EXPECT_EQ(page->FactorsChart->Counts(), QList<int>({8, 0}));
    EXPECT_EQ(page->GroupsChart->Labels(), QStringList({"1", "2"}));
    EXPECT_EQ(page->GroupsChart->Counts(), QList<int>({8, 0}));
    // Moving two plots past 12 km moves them to the second range and subgroup.
    project.db().exec(QStringLiteral("UPDATE Type3 SET FF%1 = 15 WHERE FF%1 < 2 OR FF%1 > 11").arg(data.distance));
    page->cbGroupsSelect();
    ASSERT_TRUE(SelectGroupNode(page->tv, data.grouping));
    EXPECT_EQ(page->FactorsChart->Counts(), QList<int>({6, 2}));
    EXPECT_EQ(page->GroupsChart->Counts(), QList<int>({6, 2}));
    // A subgroup without break factors of its own shows no ranges.
    ASSERT_TRUE(SelectGroupNode(page->tv, data.subgroups[0]));
    EXPECT_TRUE(page->FactorsChart->Labels().isEmpty());
}

// The count axis of the plot-count charts is marked in whole plots only, empty or not.
TEST(PlotCountChartAxis, TicksAreWholeCounts) {
    const QList<QList<int>> cases = {{}, {0, 0}, {1}, {8, 0}, {3, 7}, {250, 7}};
    for (const QList<int>& counts : cases) {
        PlotCountChart chart("chart", QStringLiteral("Кол-во"), QStringLiteral("Диапазон"));
        QStringList labels;
        for (int i = 0; i < counts.size(); ++i) labels << QString::number(i + 1);
        chart.SetBars(labels, counts);
        auto* axis = qobject_cast<QValueAxis*>(chart.chart()->axes(Qt::Vertical).front());
        ASSERT_NE(axis, nullptr);
        ASSERT_GE(axis->tickCount(), 2);
        const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
        for (int i = 0; i < axis->tickCount(); ++i) {
            const double tick = axis->min() + i * step;
            EXPECT_DOUBLE_EQ(tick, std::round(tick)) << "tick " << i << " of " << counts.size() << " bars";
        }
        int top = 0;
        for (int c : counts) top = std::max(top, c);
        EXPECT_GT(axis->max(), top) << "room above the highest bar";
    }
}
