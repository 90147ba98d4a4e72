// The factors page over a project file: adding, changing and deleting factors with their
// columns, and a failing column statement rolled back and shown.
#include "PageFixture.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "model3/engine/FactorCatalogue.h"
#include "model3/engine/Groupings.h"
#include "model3/engine/ModelRecords.h"
#include "model3/pages/formAnalogs.h"
#include "model3/pages/formFactors.h"
#include "model3/pages/formType3.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include <QAction>
#include <QLabel>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::model3;

namespace {
class FactorsPageTest : public Model3PageTest {
protected:
    void SetUp() override {
        OpenWindow();
        page = CreateFactorsPage(window.get());
        // The editor answers with what the test puts in `next` (nullopt: Cancel).
        SetFactorEditor([this](const FactorInput& current, bool addMode, bool) {
            seen = current;
            seenAdd = addMode;
            return next;
        });
        ShowPage("aFactors", page);
    }
    void TearDown() override {
        SetFactorEditor({});
        Model3PageTest::TearDown();
    }
    QStringList columns(const char* table) { return project.db().columnNames(QString::fromLatin1(table)); }
    int factorCount() { return project.db().scalar("SELECT COUNT(*) FROM Factors").toInt(); }
    void selectFactor(const QString& name) {
        db::DataSet& ds = *dm->adtFactors;
        for (ds.first(); !ds.eof(); ds.next())
            if (ds.field("Name").asString() == name) return;
        FAIL() << name.toStdString();
    }

    TfrmFactors* page = nullptr;
    std::optional<FactorInput> next;
    FactorInput seen;
    bool seenAdd = false;
};
}  // namespace

TEST_F(FactorsPageTest, AddChangeAndDeleteAFactorWithItsColumns) {
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("3 ВР - Факторы стоимости"));
    EXPECT_EQ(dm->adtFactors->recordCount(), 2);
    ASSERT_TRUE(page->tbAddFactor->isVisible());
    ASSERT_TRUE(page->tbAddFactor->isEnabled());
    next = FactorInput{"Расстояние до остановки O'Neil", true, kUserDataSource, "м", 2, false};
    QTest::mouseClick(page->tbAddFactor, Qt::LeftButton);
    EXPECT_TRUE(seenAdd);
    EXPECT_EQ(seen.standart, 2);
    const qint64 id = project.db().scalar("SELECT ID FROM Factors WHERE Name = ?1", {next->name}).toLongLong();
    ASSERT_GT(id, 0) << "stored as typed";
    EXPECT_TRUE(columns("Type3").contains(QString("FF%1").arg(id)));
    EXPECT_EQ(dm->adtFactors->recordCount(), 3);
    EXPECT_EQ(dm->adtFactors->field("ID").asInteger(), id) << "the list stands on the new factor";

    // Numeric to qualitative: FF goes, FI and VID come.
    next->numeric = false;
    QTest::mouseClick(page->tbEditFactor, Qt::LeftButton);
    EXPECT_FALSE(seenAdd);
    EXPECT_EQ(seen.name, "Расстояние до остановки O'Neil");
    EXPECT_FALSE(columns("Analogs").contains(QString("FF%1").arg(id)));
    EXPECT_TRUE(columns("Analogs").contains(QString("VID%1").arg(id)));

    project.answers = {ID_YES};
    QTest::mouseClick(page->tbDelFactor, Qt::LeftButton);
    EXPECT_EQ(project.shown.back(), QStringLiteral("Вы действительно хотите удалить выделенную запись?"));
    EXPECT_EQ(factorCount(), 2);
    EXPECT_FALSE(columns("Type3").contains(QString("FI%1").arg(id)));
    EXPECT_EQ(dm->adtFactors->recordCount(), 2);
}

// A factor a grouping is split on, or that a stored model was built with, is not deleted: the
// page names the groups, and the factor, its columns and values, the ranges, the subgroups and
// the model stay as they were.
TEST_F(FactorsPageTest, AFactorAGroupingOrAModelUsesStaysAndThePageNamesTheGroups) {
    // The model of the first subgroup was built with the building kind.
    project.db().exec("UPDATE Parcels3St SET ModelFactors = ?1 WHERE GroupID = ?2",
                      {QString("FF%1;FI%2").arg(data.distance).arg(data.kind), data.subgroups.front()});
    auto digest = [this] {
        QStringList rows;
        for (const char* table : {"Factors", "FQValues", "GroupFactors", "Groups3", "Parcels3St", "Type3", "Analogs"})
            for (db::Statement st = project.db().prepare(QString("SELECT * FROM %1 ORDER BY rowid").arg(table)); st.step();) {
                QStringList cells;
                for (int i = 0; i < st.columnCount(); ++i) cells << (st.isNull(i) ? QString("∅") : st.value(i).toString());
                rows << QString::fromLatin1(table) + ": " + cells.join('|');
            }
        return rows;
    };
    struct Case {
        qint64 factor;
        const char* named;  // a group the refusal names
    };
    const Case cases[] = {{data.distance, "по нему разбиты группы \"Поселения\""},
                          {data.kind, "с ним построены модели групп \"Группа 1\""}};
    // The factor is neither deleted nor given another kind (which would drop the values the
    // subgroups and models are built on): refused before any question, by the page and by the
    // engine whoever asks it.
    struct Action {
        const char* what;
        QToolButton* TfrmFactors::*button;
        const char* refusal;  // how the refusal begins
    };
    const Action actions[] = {
        {"delete", &TfrmFactors::tbDelFactor, "Фактор, который Вы хотите удалить, используется в группировках"},
        {"another kind", &TfrmFactors::tbEditFactor, "Вид фактора, который используется в группировках, не изменяется"},
    };
    for (const Case& c : cases)
        for (const Action& a : actions) {
            const QString name = project.db().scalar("SELECT Name FROM Factors WHERE ID = ?1", {c.factor}).toString();
            SCOPED_TRACE(name.toStdString() + ", " + a.what);
            const bool numeric = project.db().scalar("SELECT Numeric FROM Factors WHERE ID = ?1", {c.factor}).toInt() != 0;
            const FactorInput otherKind{name, !numeric, kUserDataSource, "", 2, true};
            const QStringList before = digest();
            selectFactor(name);
            next = otherKind;
            project.answers = {ID_YES};
            const size_t boxes = project.shown.size();
            QTest::mouseClick(page->*a.button, Qt::LeftButton);
            ASSERT_EQ(project.shown.size(), boxes + 1) << "the refusal, and no question";
            EXPECT_EQ(project.kinds.back(), MB_ERROR);
            EXPECT_TRUE(project.shown.back().startsWith(QString::fromUtf8(a.refusal))) << project.shown.back().toStdString();
            EXPECT_TRUE(project.shown.back().contains(QString::fromUtf8(c.named))) << project.shown.back().toStdString();
            EXPECT_EQ(digest(), before);
            if (a.button == &TfrmFactors::tbDelFactor) EXPECT_THROW(DeleteFactor(project.db(), c.factor), ModelError);
            else EXPECT_THROW(EditFactor(project.db(), c.factor, otherKind), ModelError);
            EXPECT_EQ(digest(), before);
        }
}

// A change of a factor's kind drops the values its plots and analogs hold: the page says how many
// go and asks first; "Нет" keeps the factor, its columns and its values.
TEST_F(FactorsPageTest, ChangingAFactorsKindSaysHowManyValuesGoAndNoKeepsThem) {
    const QString ff = QString("FF%1").arg(data.distance);
    auto values = [&] {
        return project.db().scalar(QString("SELECT (SELECT COUNT(*) FROM Type3 WHERE %1 IS NOT NULL) + "
                                           "(SELECT COUNT(*) FROM Analogs WHERE %1 IS NOT NULL)").arg(ff)).toInt();
    };
    // No grouping is split on the factor here (a factor in use keeps its kind, see above).
    project.db().exec("DELETE FROM GroupFactors WHERE FactorID = ?1", {data.distance});
    const int held = values();
    ASSERT_GT(held, 0);
    struct Case {
        int answer;
        bool changed;
    };
    for (const Case c : {Case{ID_NO, false}, Case{ID_YES, true}}) {
        SCOPED_TRACE(c.changed ? "yes" : "no");
        selectFactor("Удалённость от центра");
        next = FactorInput{"Удалённость от центра", false, kUserDataSource, "", 2, true};
        project.answers = {c.answer};
        const size_t boxes = project.shown.size();
        QTest::mouseClick(page->tbEditFactor, Qt::LeftButton);
        ASSERT_GT(project.shown.size(), boxes);
        EXPECT_EQ(project.shown[boxes], QString("При изменении вида фактора \"Удалённость от центра\" будут удалены его "
                                                "значения у участков и объектов-аналогов: %1. Продолжить?").arg(held));
        EXPECT_EQ(project.kinds[boxes] & ~MB_DEFBUTTON2, MB_QUESTION);
        EXPECT_EQ(columns("Type3").contains(ff), !c.changed);
        EXPECT_EQ(project.db().scalar("SELECT Numeric FROM Factors WHERE ID = ?1", {data.distance}).toInt(), c.changed ? 0 : 1);
        if (!c.changed) EXPECT_EQ(values(), held);
    }
}

// A factor switched over to modelling joins the groupings over the range of its data; without
// a spread it joins none, and the page says which table lacks the data.
TEST_F(FactorsPageTest, AFactorForModellingWithoutDataJoinsNoGroupingAndSaysWhere) {
    struct Case {
        bool numeric;
        const char* message;
    };
    const Case cases[] = {
        {true, "По данному фактору отсутствуют данные в таблице \"3 ВР\"!!!"},
        {false, "По данному фактору отсутствуют данные в таблице \"Факторы\"!!!"},
    };
    for (const Case& c : cases) {
        const QString name = c.numeric ? QStringLiteral("Этажность") : QStringLiteral("Покрытие дороги");
        next = FactorInput{name, c.numeric, kUserDataSource, "", 2, false};
        QTest::mouseClick(page->tbAddFactor, Qt::LeftButton);
        const qint64 id = project.db().scalar("SELECT ID FROM Factors WHERE Name = ?1", {name}).toLongLong();
        ASSERT_GT(id, 0);
        const size_t shown = project.shown.size();
        next->modeling = true;
        QTest::mouseClick(page->tbEditFactor, Qt::LeftButton);
        ASSERT_EQ(project.shown.size(), shown + 1) << name.toStdString();
        EXPECT_EQ(project.shown.back(), QString::fromUtf8(c.message));
        EXPECT_EQ(project.db().scalar("SELECT Modeling FROM Factors WHERE ID = ?1", {id}).toInt(), 1) << "the change itself is stored";
        EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM GroupFactors WHERE FactorID = ?1", {id}).toInt(), 0);
    }
}

TEST_F(FactorsPageTest, AFailingColumnStatementIsShownAndLeavesNothingBehind) {
    // The next factor's value column already exists in Analogs: adding it must fail as a whole.
    const qint64 nextId = project.db().scalar("SELECT COALESCE(MAX(ID), 0) + 1 FROM Factors").toLongLong();
    project.db().exec(QString("ALTER TABLE Analogs ADD COLUMN FF%1 DOUBLE").arg(nextId));
    next = FactorInput{"Площадь застройки", true, kUserDataSource, "м2", 2, true};
    QTest::mouseClick(page->tbAddFactor, Qt::LeftButton);
    ASSERT_FALSE(project.shown.empty());
    EXPECT_EQ(project.kinds.back(), MB_ERROR);
    EXPECT_EQ(factorCount(), 2);
    EXPECT_FALSE(columns("Type3").contains(QString("FF%1").arg(nextId)));
    EXPECT_EQ(dm->adtFactors->recordCount(), 2);

    // Cancelling the editor changes nothing; the other user may not change factors.
    next.reset();
    QTest::mouseClick(page->tbAddFactor, Qt::LeftButton);
    EXPECT_EQ(factorCount(), 2);
    IsAdmin = false;
    selectFactor("Тип застройки");
    project.answers = {ID_YES};
    page->tbDelFactorClick();
    EXPECT_EQ(factorCount(), 2);
    EXPECT_TRUE(columns("Type3").contains(QString("FI%1").arg(data.kind)));
}

TEST_F(FactorsPageTest, TheTypicalViewListsTypicalFactorsAndRenamesTheirColumn) {
    FactorInput typical{"Типовой: наличие газа", true, kUserDataSource, "", 0, false};
    velm::db::Connection& c = project.db();
    AddFactor(c, typical);
    dm->adtFactors->requery();
    EXPECT_EQ(dm->adtFactors->recordCount(), 2) << "factors in use only";
    QTest::mouseClick(page->tbAddSt, Qt::LeftButton);
    EXPECT_EQ(dm->adtFactors->recordCount(), 1) << "typical factors, in use or not";
    EXPECT_EQ(dm->adtFactors->field("Standart").displayLabel(), QStringLiteral("Задейст-||вовать"));
    ASSERT_NE(page->tbLoadExcel, nullptr);
    EXPECT_FALSE(page->tbLoadExcel->isHidden());
    QTest::mouseClick(page->tbAddSt, Qt::LeftButton);
    EXPECT_EQ(dm->adtFactors->recordCount(), 2);
    EXPECT_EQ(dm->adtFactors->field("Standart").displayLabel(), QStringLiteral("Типовой"));
    EXPECT_TRUE(page->tbLoadExcel->isHidden());
}

// A load re-reads the list in the view the user is in: the typical factors stay alone in the
// typical view, the factors in use in the other one.
TEST_F(FactorsPageTest, TheViewKeepsItsFactorsAfterALoad) {
    AddFactor(project.db(), FactorInput{"Типовой: наличие газа", true, kUserDataSource, "", 0, false});
    dm->adtFactors->requery();
    const OpenImportDialogHook previous = SetOpenImportDialogHook([](const ExcelImportRequest&) { return true; });
    for (const bool typical : {true, false}) {
        SCOPED_TRACE(typical ? "typical factors" : "factors in use");
        if (page->tbAddSt->isChecked() != typical) QTest::mouseClick(page->tbAddSt, Qt::LeftButton);
        ASSERT_EQ(dm->adtFactors->recordCount(), typical ? 1 : 2);
        page->tbLoadExcelClick();
        EXPECT_EQ(dm->adtFactors->recordCount(), typical ? 1 : 2);
        for (dm->adtFactors->first(); !dm->adtFactors->eof(); dm->adtFactors->next())
            EXPECT_EQ(dm->adtFactors->field("Standart").asInteger() < 2, typical);
    }
    SetOpenImportDialogHook(previous);
}

// The plots and analogs pages keep fields for the factor columns of their tables once shown: a
// factor deleted or changed in kind afterwards must leave both pages open over the new columns,
// the change recorded and the list showing it.
TEST_F(FactorsPageTest, AFactorChangedAfterThePlotPagesWereShownReopensThemOverTheNewColumns) {
    TfrmType3* type3 = CreateType3Page(window.get());
    TfrmAnalogs* analogs = CreateAnalogsPage(window.get());
    ShowPage("aFactorsData", type3);
    ShowPage("aAnalogs", analogs);
    ShowPage("aFactors", page);
    ASSERT_TRUE(dm->adsType3->isActive());
    ASSERT_TRUE(dm->adsAnalogs->isActive());
    const size_t boxesBefore = project.shown.size();
    const QString distance = QString::number(data.distance), kind = QString::number(data.kind);
    ASSERT_NE(dm->adsType3->findField("FF" + distance), nullptr);

    struct Step {
        const char* what;
        qint64 factor;
        bool remove;            // delete (Yes to the question), else change to qualitative
        const char* operation;  // history record written
        QStringList gone, come;  // fields of both datasets
        int listed;             // factors in the list afterwards
    };
    const Step steps[] = {
        {"numeric to qualitative", data.distance, false, "tbEdit", {"FF" + distance}, {"FI" + distance, "VID" + distance}, 2},
        {"delete a qualitative factor", data.kind, true, "tbDelete", {"FI" + kind, "VID" + kind}, {}, 1},
        {"delete the changed factor", data.distance, true, "tbDelete", {"FI" + distance, "VID" + distance}, {}, 0},
    };
    // The grouping split on the distance goes first: a factor in use keeps its kind and stays.
    DeleteGroupTree(project.db(), data.grouping, false);
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        const size_t boxes = project.shown.size();
        const int logged = project.db()
                               .scalar("SELECT COUNT(*) FROM Logs JOIN Operations ON Logs.OperationID = Operations.ID "
                                       "WHERE Operations.ProgName = ?1", {QString::fromLatin1(s.operation)})
                               .toInt();
        selectFactor(project.db().scalar("SELECT Name FROM Factors WHERE ID = ?1", {s.factor}).toString());
        if (s.remove) {
            project.answers = {ID_YES};
            QTest::mouseClick(page->tbDelFactor, Qt::LeftButton);
            ASSERT_EQ(project.shown.size(), boxes + 1) << "the question only";
        } else {
            // The values of the plots and analogs go with the old kind: asked, and said yes to.
            next = FactorInput{"Расстояние до центра", false, kUserDataSource, "", 2, false};
            project.answers = {ID_YES};
            QTest::mouseClick(page->tbEditFactor, Qt::LeftButton);
            ASSERT_EQ(project.shown.size(), boxes + 1) << "the question only";
            EXPECT_TRUE(project.shown.back().startsWith(QStringLiteral("При изменении вида фактора"))) << project.shown.back().toStdString();
        }
        EXPECT_EQ(project.db()
                      .scalar("SELECT COUNT(*) FROM Logs JOIN Operations ON Logs.OperationID = Operations.ID "
                              "WHERE Operations.ProgName = ?1", {QString::fromLatin1(s.operation)})
                      .toInt(),
                  logged + 1);
        EXPECT_EQ(dm->adtFactors->recordCount(), s.listed);
        for (db::DataSet* ds : {dm->adsType3, dm->adsAnalogs}) {
            EXPECT_TRUE(ds->isActive());
            for (const QString& f : s.gone) EXPECT_EQ(ds->findField(f), nullptr) << f.toStdString();
            for (const QString& f : s.come) EXPECT_NE(ds->findField(f), nullptr) << f.toStdString();
        }
    }
    // The plots page shows again over the remaining columns.
    ShowPage("aFactorsData", type3);
    EXPECT_TRUE(dm->adsType3->isActive());
    for (size_t i = boxesBefore; i < project.shown.size(); ++i)
        EXPECT_FALSE(project.shown[i].contains(QStringLiteral("не найдено"))) << project.shown[i].toStdString();
}

// The export of the factors goes out with its sheet set up as the other lists' exports are:
// the header row frozen, landscape, two pages wide, the header and the code and name columns on
// every printed page.
TEST_F(FactorsPageTest, TheExportSetsUpItsSheet) {
    std::vector<ExcelExportRequest> requests;
    const ExportGridToExcelHook previous = SetExportGridToExcelHook([&](const ExcelExportRequest& r) {
        requests.push_back(r);
        return true;
    });
    window->ApplicationEventsIdle();
    ASSERT_NE(page->tbExportExcel, nullptr);
    page->tbExportExcelClick();
    SetExportGridToExcelHook(previous);
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].grid, page->Grid());
    EXPECT_EQ(requests[0].title, QStringLiteral("3 ВР - Факторы стоимости"));
    const ExcelSheetLayout& sheet = requests[0].sheet;
    EXPECT_EQ(sheet.freezeRow, 2);
    EXPECT_EQ(sheet.freezeColumn, 1);
    EXPECT_TRUE(sheet.landscape);
    EXPECT_EQ(sheet.fitPagesWide, 2);
    EXPECT_EQ(sheet.fitPagesTall, 10000);
    EXPECT_EQ(sheet.repeatRows, QStringLiteral("$2:$2"));
    EXPECT_EQ(sheet.repeatColumns, QStringLiteral("$A:$B"));
}
