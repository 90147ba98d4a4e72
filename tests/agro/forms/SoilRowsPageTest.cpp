// The soil-rows page driven as a user: the two modes, the run for a land user and for a district,
// the refusal while a method table is empty, adding and deleting rows, and the user role.
#include "AgroPagesFixture.h"
#include "core/shell/PageColumns.h"
#include "core/ProjectVars.h"
#include "grid/TavDBGrid.h"
#include <QComboBox>
#include <QLabel>
#include <QApplication>
#include <QPlainTextEdit>
#include "platform/widgets/ProtocolView.h"

using namespace velm;

namespace {

// Drives the soil-rows page through its buttons and handlers. The page pointer is checked once in
// SetUp, so the tests can use it freely.
class SoilRowsPageTest : public AgroPagesFixture {
protected:
    void SetUp() override {
        AgroPagesFixture::SetUp();
        page = frmZorPochvy;
        ASSERT_NE(page, nullptr);
    }
    // Shows the page through the action, sets the district address, then chooses the land user. An
    // empty land user stands for every land user of the district.
    void open(const char* action, const QString& landUser) {
        showAction(action);
        ASSERT_TRUE(page->isVisible());
        page->OnAddressChange(QLatin1String(kDistrict));
        page->ChooseLandUser(landUser);
    }
    // The number of records in the data set behind the page's grid.
    int rows() const { return dm->adsZorPochvy->recordCount(); }
    bool columnShown(const QString& field) const {
        // Finds the column by its component name, the data set's name followed by the field. A
        // missing column records a failure and returns false, so the caller's expectation fails as
        // well.
        for (int c = 0; c < page->DBZorPochvy->GetColCount(); ++c)
            if (ColumnComponentName(page->DBZorPochvy->Column(c)) == QStringLiteral("adsZorPochvy") + field)
                return page->DBZorPochvy->Column(c)->Field.Visible;
        ADD_FAILURE() << "no column " << field.toStdString();
        return false;
    }

    TfrmZorPochvy* page = nullptr;
};

TEST_F(SoilRowsPageTest, ModesShowTheirButtonsAndColumns) {
    // The plain action lists the rows with the add button and the ZOR column. The UPKS action
    // below hides these and shows the run button and the SCCost column instead.
    open("aZorPochvy", {});
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("1 ВР - Почвенные разности по землепользованиям"));
    EXPECT_EQ(rows(), 2) << "no land user chosen: every land user of the district";
    EXPECT_TRUE(page->tbAdd->isVisible());
    EXPECT_FALSE(page->tbCalcSpecificCost->isVisible());
    EXPECT_TRUE(columnShown(QStringLiteral("ZOR")));
    EXPECT_FALSE(columnShown(QStringLiteral("SCCost")));

    open("aZorPochvyUPKS", QStringLiteral("СПК Заря"));
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("1 ВР - УПКСЗ по почвенным разностям"));
    // Zarya alone has one row in the seeded project.
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(page->tbAdd->isVisible());
    EXPECT_TRUE(page->tbCalcSpecificCost->isVisible());
    EXPECT_TRUE(columnShown(QStringLiteral("SCCost")));
    EXPECT_FALSE(columnShown(QStringLiteral("ZOR")));
}

TEST_F(SoilRowsPageTest, TheRunForALandUserAndForTheDistrictWriteTheirRows) {
    open("aZorPochvyUPKS", QStringLiteral("СПК Заря"));
    // The run is limited to the chosen land user, so Rassvet's row stays unvalued.
    ASSERT_TRUE(click(page->tbCalcSpecificCost));
    EXPECT_EQ(valued(zarya), 1);
    EXPECT_EQ(valued(rassvet), 0) << "only the chosen land user";
    EXPECT_NE(dm->adsZorPochvy->field(QStringLiteral("SCCost")).value().toDouble(), -7) << "the page shows the result";

    // With no land user chosen, the second button runs over the whole district, and Rassvet's row
    // gets its value.
    page->ChooseLandUser({});
    ASSERT_TRUE(click(page->tbCalcSpecificCost2));
    EXPECT_EQ(valued(rassvet), 1);
}

TEST_F(SoilRowsPageTest, TheRegionRunValuesTheLandUsersOfEveryDistrictAtOnce) {
    // This land user is placed in a different district code, so the district runs never reach it;
    // only the region run does.
    const qint64 far = agrotest::InsertZor(p.db(), QStringLiteral("СПК Дальний"), QStringLiteral("7700000200000"));
    p.addRow(far, QStringLiteral("П-7"));
    p.markRows();
    open("aZorPochvyUPKS", QStringLiteral("СПК Заря"));
    // The idle pass updates which buttons are visible before the region button is checked.
    WndMain->ApplicationEventsIdle();
    EXPECT_TRUE(page->tbCalcSpecificCost3->isVisible());

    // With an empty region code the run stops with one message and values nothing, in any
    // district.
    p.setVar(QStringLiteral("KLADR"), QString());
    shown.clear();
    ASSERT_TRUE(click(page->tbCalcSpecificCost3));
    EXPECT_EQ(shown, QStringList{QStringLiteral("Ошибка при определении кладера региона!!!")});
    EXPECT_EQ(valued(zarya) + valued(rassvet) + valued(far), 0);

    // The region code covers both district codes used here.
    p.setVar(QStringLiteral("KLADR"), QStringLiteral("7700000000000"));
    const int logged = p.logCount();
    shown.clear();
    ASSERT_TRUE(click(page->tbCalcSpecificCost3));
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Оценено почвенных разностей: 3 из 3."))) << shown[0].toStdString();
    EXPECT_EQ(valued(zarya), 1);
    EXPECT_EQ(valued(rassvet), 1);
    EXPECT_EQ(valued(far), 1) << "a land user of another district";
    // The whole region run adds one log entry, not one per district.
    EXPECT_EQ(p.logCount(), logged + 1) << "one run, recorded once";
}

// Every run (a land user, the district, the region) ends saying how many soil rows it valued of
// how many and why the others were not, and shows its protocol where it can be read.
TEST_F(SoilRowsPageTest, EveryRunEndsWithWhatItValuedAndShowsItsProtocol) {
    p.addRow(zarya, QStringLiteral("П-9"), 3);  // a soil not for farming: no value by calculation type 1
    p.markRows();
    open("aZorPochvyUPKS", QStringLiteral("СПК Заря"));
    p.setVar(QStringLiteral("KLADR"), QStringLiteral("7700000000000"));
    struct Case {
        const char* what;
        QToolButton* button;
        const char* landUser;
        const char* valuedOf;
    };
    // Zarya has two rows, A and П-9, and П-9 is not valued, so the land-user run values 1 of 2.
    // The district adds Rassvet's row, giving 2 of 3. With a single district here, the region run
    // matches the district run.
    const Case cases[] = {{"land user", page->tbCalcSpecificCost, "СПК Заря", "Оценено почвенных разностей: 1 из 2."},
                          {"district", page->tbCalcSpecificCost2, "", "Оценено почвенных разностей: 2 из 3."},
                          {"region", page->tbCalcSpecificCost3, "СПК Заря", "Оценено почвенных разностей: 2 из 3."}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        page->ChooseLandUser(QString::fromUtf8(c.landUser));
        // Closes any protocol left open by an earlier case, so the search below can only find the
        // one this run shows.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmErrorProtocol")) w->close();
        // Lets the close requests take effect before the run starts.
        QCoreApplication::processEvents();
        shown.clear();
        ASSERT_TRUE(click(c.button));
        ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('\n')).toStdString();
        EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Расчет УПКСЗ завершен."))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.valuedOf))) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QStringLiteral("не оцениваются по 1 ВР (почва или признак пригодности): 1")))
            << shown[0].toStdString();
        const QWidget* protocol = nullptr;
        // Keeps the last visible protocol window among the top-level widgets.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("frmErrorProtocol") && w->isVisible()) protocol = w;
        ASSERT_NE(protocol, nullptr) << "the protocol is shown";
        EXPECT_TRUE(protocol->findChild<ProtocolView*>()->toPlainText().contains(QStringLiteral("П-9")));
    }
}

// The rent column is the specific value times the capitalisation coefficient of the settings:
// a new coefficient shows in the page on screen at once, and in the page a run reloads.
TEST_F(SoilRowsPageTest, TheRentColumnFollowsTheCapitalisationCoefficientOfTheSettings) {
    open("aZorPochvyUPKS", QStringLiteral("СПК Заря"));
    // A run first, so the row has a non-zero specific value to divide by.
    ASSERT_TRUE(click(page->tbCalcSpecificCost));
    db::DataSet* ds = dm->adsZorPochvy;
    const auto rentFactor = [ds] {
        const double value = ds->field(QStringLiteral("SCCost")).value().toDouble();
        // Rent over specific value gives the coefficient applied. A zero value yields 0 instead of
        // dividing by zero, which makes the check fail visibly.
        return value == 0 ? 0.0 : ds->field(QStringLiteral("Cost")).value().toDouble() / value;
    };
    ASSERT_GT(ds->field(QStringLiteral("SCCost")).value().toDouble(), 0);
    const double before = GetProjectVar(QStringLiteral("KK")).toDouble();
    EXPECT_NEAR(rentFactor(), before, 1e-9);
    struct Case {
        const char* what;
        double kk;
        bool run;
    };
    // The first case only stores the setting and emits the settings signal. The second stores it
    // and runs, which reloads the page. With 0.05 stored, they expect 0.1 and then 0.15.
    for (const Case& c : {Case{"the settings stored", before * 2, false}, Case{"a run after the change", before * 3, true}}) {
        SCOPED_TRACE(c.what);
        p.setVar(QStringLiteral("KK"), QString::number(c.kk));
        if (c.run) ASSERT_TRUE(click(page->tbCalcSpecificCost));
        else emit window->SettingsChanged();
        EXPECT_NEAR(rentFactor(), c.kk, 1e-9);
    }
}

TEST_F(SoilRowsPageTest, AnEmptyMethodTableRefusesTheRunByNameAndWritesNothing) {
    // Empties each method table in turn: its rows are copied into a table named saved, deleted,
    // and put back at the end of the iteration. Only one table is empty at a time.
    for (const char* table : {"KoefK1", "T5_7", "Uravnenia", "MSostav"}) {
        SCOPED_TRACE(table);
        // The old saved table is dropped first, so each iteration copies only the current table.
        p.db().exec(QStringLiteral("DROP TABLE IF EXISTS saved; CREATE TABLE saved AS SELECT * FROM %1; DELETE FROM %1")
                        .arg(QLatin1String(table)));
        open("aZorPochvyUPKS", QStringLiteral("СПК Заря"));
        shown.clear();
        ASSERT_TRUE(click(page->tbCalcSpecificCost));
        ASSERT_FALSE(shown.isEmpty());
        // The refusal has to name the table that is empty.
        EXPECT_TRUE(shown.last().contains(QStringLiteral("Не заполнена таблица коэффициентов методики %1").arg(table)))
            << shown.last().toStdString();
        EXPECT_EQ(valued(zarya) + valued(rassvet), 0);
        p.db().exec(QStringLiteral("INSERT INTO %1 SELECT * FROM saved").arg(QLatin1String(table)));
    }
}

// Adding is refused until a land user is chosen. Deleting asks first, and the queued answers
// decide the outcome.
TEST_F(SoilRowsPageTest, AddingNeedsALandUserAndDeletingAsksFirst) {
    open("aZorPochvy", {});
    EXPECT_FALSE(page->tbAdd->isEnabled()) << "no land user chosen";
    shown.clear();
    // The handler is called directly, past the disabled button, to show that it refuses on its
    // own.
    page->tbAddClick();
    EXPECT_EQ(shown, QStringList{QStringLiteral("Выберите землепользование!!!")});
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZorPochvy"), 2);

    page->ChooseLandUser(QStringLiteral("СПК Заря"));
    ASSERT_TRUE(click(page->tbAdd));
    // Zarya had one row, so the new row is inserted as soon as the button is clicked.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1").arg(zarya)), 2);
    EXPECT_TRUE(page->InEditMode());
    db::DataSet& ds = *dm->adsZorPochvy;
    ds.edit();
    ds.field(QStringLiteral("Area")).setValue(12.5);
    ds.field(QStringLiteral("ZatratyID")).setValue(rowA.zatratyId);  // a row is valued with its cost set
    ds.post();
    EXPECT_EQ(p.db().scalar(QStringLiteral("SELECT Area FROM ZorPochvy WHERE ZorID = ?1 AND RegPochvaID = ?2 AND "
                                           "AgroZoneNo = 2"), {zarya, rowA.regPochvaId}).toDouble(), 12.5)
        << "the new row is the first free pair, edited in place";

    // Edit mode ends before deleting, so the delete acts on the stored row.
    page->EndEditMode();
    // The first answer, No, keeps the row. The second, Yes, removes it.
    answers = {ID_NO};
    ASSERT_TRUE(click(page->tbDelete));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1").arg(zarya)), 2);
    answers = {ID_YES};
    ASSERT_TRUE(click(page->tbDelete));
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1").arg(zarya)), 1);
}

// The column of a field in the page's grid (-1 without one).
int columnOf(grid::TTavDBGrid* g, const char* field) {
    // Matches by the same component-name rule as columnShown. The callers check for -1 or use the
    // column directly.
    for (int c = 0; c < g->GetColCount(); ++c)
        if (ColumnComponentName(g->Column(c)) == QStringLiteral("adsZorPochvy") + QLatin1String(field)) return c;
    return -1;
}

TEST_F(SoilRowsPageTest, ANewRowGetsItsSoilSubZoneAndCostSetPickedByName) {
    // Cost sets are renamed after their ids, so the pick list offers predictable names: id 5
    // becomes "Затраты 5".
    p.db().exec(QStringLiteral("UPDATE Zatraty SET Name = 'Затраты ' || ID"));
    const QString costSet = QStringLiteral("Затраты %1").arg(rowB.zatratyId);
    open("aZorPochvy", QStringLiteral("СПК Заря"));
    grid::TTavDBGrid* g = page->DBZorPochvy;
    struct Column {
        const char* field;
        bool readOnly, pickList;
    };
    // For each column: whether it is read-only and whether it has a pick list of names.
    const Column columns[] = {{"Code", false, true},         {"Description", false, true}, {"KLADR", true, false},
                              {"KLADRAddress", true, false}, {"PercentGl", true, false},   {"Area", false, false},
                              {"ZorsName", false, true},     {"AgroZoneNo", false, true},  {"ZatratyName", false, true},
                              {"ZOR", false, false},         {"SCCost", true, false},      {"VY20", true, false}};
    for (const Column& c : columns) {
        SCOPED_TRACE(c.field);
        const int col = columnOf(g, c.field);
        ASSERT_GE(col, 0);
        EXPECT_EQ(g->Column(col)->Field.ReadOnly, c.readOnly);
        EXPECT_EQ(g->Column(col)->PickList != nullptr, c.pickList);
    }

    ASSERT_TRUE(click(page->tbAdd));
    ASSERT_TRUE(page->InEditMode());
    // After adding, the grid cursor starts on the soil code column.
    EXPECT_EQ(g->Col(), columnOf(g, "Code")) << "the user starts with the soil variety";
    // Picking П-2 chooses row B's soil, which the count at the end checks by its id.
    pickFrom(g, columnOf(g, "Code"), QStringLiteral("П-2"));
    pickFrom(g, columnOf(g, "AgroZoneNo"), QStringLiteral("2"));
    typeInto(g, columnOf(g, "Area"), QStringLiteral("7.5"));
    shown.clear();
    page->tbEdit->click();  // leaving edit mode stores the row, but it has no cost set yet
    ASSERT_EQ(shown, QStringList{QStringLiteral("Укажите затраты на возделывание!!!")});
    EXPECT_TRUE(page->tbEdit->isChecked());
    // The refusal leaves edit mode on and moves the cursor to the cost set column.
    EXPECT_EQ(g->Col(), columnOf(g, "ZatratyName")) << "the grid waits at the cost set";

    pickFrom(g, columnOf(g, "ZatratyName"), costSet);
    page->tbEdit->click();
    QCoreApplication::sendPostedEvents();  // the page re-reads the row the data module wrote
    EXPECT_FALSE(page->tbEdit->isChecked());
    EXPECT_FALSE(dm->adsZorPochvy->isEditing());
    WndMain->ApplicationEventsIdle();
    // The row stored has the ids behind the picked names: row B's soil and cost set, with agro
    // zone 2 and area 7.5.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1 AND RegPochvaID = %2 AND AgroZoneNo = 2 "
                                   "AND Area = 7.5 AND ZatratyID = %3")
                        .arg(zarya)
                        .arg(rowB.regPochvaId)
                        .arg(rowB.zatratyId)),
              1)
        << "the names picked wrote their codes";
    // Zarya's original row plus the new one.
    EXPECT_EQ(count(QStringLiteral("SELECT COUNT(*) FROM ZorPochvy WHERE ZorID = %1").arg(zarya)), 2);
}

// A land user's own columns are typed only while one land user is chosen; the soil's figures
// and the results of the run never.
TEST_F(SoilRowsPageTest, ALandUsersColumnsAreTypedOnlyWithTheLandUserChosen) {
    open("aZorPochvy", {});
    grid::TTavDBGrid* g = page->DBZorPochvy;
    const char* ownColumns[] = {"Area", "ZorsName", "AgroZoneNo", "ZatratyName", "ZOR"};
    const char* computed[] = {"PercentGl", "CalcPrigodn", "Cost", "SCCost", "VP1", "VP14", "VY1", "VY20"};
    // Runs false, true, false to check both directions, and that clearing the choice makes the
    // columns read-only again.
    for (const bool chosen : {false, true, false}) {
        page->ChooseLandUser(chosen ? QStringLiteral("СПК Заря") : QString());
        // The land user's own columns are editable exactly while a land user is chosen.
        for (const char* f : ownColumns) EXPECT_EQ(g->Column(columnOf(g, f))->Field.ReadOnly, !chosen) << f << chosen;
        for (const char* f : computed) EXPECT_TRUE(g->Column(columnOf(g, f))->Field.ReadOnly) << f << chosen;
    }

    // Typed as the user would with no land user chosen: the area stays as stored.
    const QString areaSql = QStringLiteral("SELECT Area FROM ZorPochvy WHERE ZorID = %1").arg(zarya);
    const double area = p.db().scalar(areaSql).toDouble();
    // Moves to Zarya's row while no land user is chosen.
    ASSERT_TRUE(dm->adsZorPochvy->locate(QStringLiteral("ZorID"), zarya));
    ASSERT_TRUE(click(page->tbEdit));
    g->setFocus();
    g->MoveColRow(columnOf(g, "Area"), g->Row(), true, true);
    g->ShowEditor();
    // Each key event carries only its text. It goes to the editor if one opened, otherwise to the
    // grid, so the typing is delivered either way.
    for (const QChar ch : QStringLiteral("77")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(ch));
        QCoreApplication::sendEvent(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : g, &press);
    }
    page->tbEdit->click();
    QCoreApplication::sendPostedEvents();
    // The stored area is unchanged after leaving edit mode.
    EXPECT_EQ(p.db().scalar(areaSql).toDouble(), area);
}

TEST_F(SoilRowsPageTest, SoilRowGroupsAreCaptionedOverTheirColumns) {
    open("aZorPochvy", {});
    grid::TTavDBGrid* g = page->DBZorPochvy;
    struct Group {
        const char* first;
        const char* last;
        const char* caption;
    };
    const Group groups[] = {{"Code", "CalcPrigodn", "Почвенные разности"},
                            {"VP1", "VP14", "Структура севооборота (%)"},
                            {"VY1", "VY20", "Севообороты в порядке следования культур"}};
    for (const Group& gr : groups) {
        SCOPED_TRACE(gr.caption);
        // Each caption sits in header row 0 of its group's first column and spans to the last
        // column. For example, Code through CalcPrigodn spans last − first columns.
        const int first = columnOf(g, gr.first), last = columnOf(g, gr.last);
        ASSERT_NE(g->GetHeaderCell(first, 0), nullptr);
        EXPECT_EQ(g->GetHeaderCell(first, 0)->Caption, QString::fromUtf8(gr.caption));
        EXPECT_EQ(g->Header.GetCellSpan(first, 0), QPoint(last - first, 0));
    }
    // Column 0 spans one extra row, covering both header rows.
    EXPECT_EQ(g->Header.GetCellSpan(0, 1), QPoint(0, 1)) << "the number column over both rows";
}

TEST_F(SoilRowsPageTest, TheUserRoleReadsButNeitherRunsNorChanges) {
    // The user role, set before the page opens.
    IsAdmin = false;
    open("aZorPochvyUPKS", QStringLiteral("СПК Заря"));
    EXPECT_EQ(rows(), 1);
    EXPECT_FALSE(page->tbCalcSpecificCost->isEnabled());
    EXPECT_FALSE(page->tbCalcSpecificCost2->isEnabled());
    shown.clear();
    // All four handlers are called directly. Each one refuses with the same message, so exactly
    // four messages appear.
    page->tbCalcSpecificCostClick();
    page->tbCalcSpecificCost2Click();
    page->tbCalcSpecificCost3Click();
    page->tbAddClick();
    EXPECT_EQ(shown.size(), 4);
    for (const QString& s : shown) EXPECT_EQ(s, QStringLiteral("Действие доступно только администратору!!!"));
    EXPECT_EQ(valued(zarya) + valued(rassvet), 0);
    EXPECT_EQ(count("SELECT COUNT(*) FROM ZorPochvy"), 2);
}

}  // namespace
