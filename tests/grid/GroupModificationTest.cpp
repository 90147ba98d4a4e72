// Group modification over a grid's dataset, with the batch commits counted on a real project
// database and the change history written there.
#include "GridTestSupport.h"
#include "ProjectFixture.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/ResultInvalidation.h"
#include "core/shell/GridFunctions.h"
#include "grid/UpdateDialog.h"
#include <QComboBox>
#include <QCoreApplication>
#include <QFontMetrics>
#include <QPushButton>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace velm::grid;

namespace {
struct GroupFixture : ::testing::Test {
    ProjectFixture project;
    std::unique_ptr<MemoryDataSet> ds;
    std::unique_ptr<TTavDBGrid> grid = makeGrid();
    TfrmUpdate dialog;
    int commits = 0;

    void SetUp() override {
        ASSERT_TRUE(project.open());
        project.db().exec(QStringLiteral("CREATE TABLE Scratch (ID INTEGER PRIMARY KEY, Pochva TEXT)"));
        for (int i = 1; i <= 250; ++i) project.db().exec(QStringLiteral("INSERT INTO Scratch (ID) VALUES (?1)"), {i});
        ds = makePlots(250);
        ds->conn = &project.db();
        // Each post writes through to the database, as a dataset's post does.
        ds->afterPost = [this](MemoryDataSet& d) {
            project.db().exec(QStringLiteral("UPDATE Scratch SET Pochva = ?1 WHERE ID = ?2"),
                              {d.fields()[4]->value(), d.fields()[0]->value()});
        };
        sqlite3_commit_hook(project.db().handle(), [](void* n) { ++*static_cast<int*>(n); return 0; }, &commits);
        bindAll(*grid, *ds);
        velm::InstallGridHistory();
        velm::CurrentOperation.ObjectProgName = QStringLiteral("aType4");
        dialog.SetGrid(grid.get());
    }
    void TearDown() override { sqlite3_commit_hook(project.db().handle(), nullptr, nullptr); }

    void choose(const QString& label, const QString& value) {
        dialog.cbFields->setCurrentIndex(dialog.cbFields->findText(label));
        dialog.cbFieldsSelect();
        dialog.cbValue->setEditText(value);
    }
    int changedInDatabase(const QString& value) {
        return project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM Scratch WHERE Pochva = ?1"), {value}).toInt();
    }
    QList<int> logCounts() {
        QList<int> out;
        velm::db::Statement st = project.db().prepare(
            QStringLiteral("SELECT l.\"Count\" FROM Logs l JOIN Operations o ON o.ID = l.OperationID WHERE o.ProgName = 'tbModify'"));
        while (st.step()) out << int(st.int64(0));
        return out;
    }
};
}  // namespace

TEST_F(GroupFixture, CommitsEveryHundredAndRecordsOnce) {
    choose(QStringLiteral("Почва"), QStringLiteral("Суглинок"));
    EXPECT_TRUE(dialog.bbOk->isEnabled());
    ds->setRecNo(17);
    dialog.bbOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(commits, 3 + 1);   // after 100 and 200, at the end, and the history record
    EXPECT_EQ(changedInDatabase(QStringLiteral("Суглинок")), 250);
    EXPECT_EQ(logCounts(), (QList<int>{250}));
    EXPECT_EQ(ds->recNo(), 17);
    EXPECT_EQ(project.shown, (std::vector<QString>{QStringLiteral("Изменено записей: 250")}));
}

TEST_F(GroupFixture, ValidatorRefusalSkipsTheRecord) {
    ds->beforePost = [](MemoryDataSet& d) {
        if (d.recNo() == 5) throw SilentAbort();
    };
    choose(QStringLiteral("Почва"), QStringLiteral("Глина"));
    dialog.bbOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(changedInDatabase(QStringLiteral("Глина")), 249);
    EXPECT_TRUE(ds->at(5, "Pochva").isNull());
    EXPECT_EQ(dialog.LastCount(), 249);            // only records actually posted
    EXPECT_EQ(logCounts(), (QList<int>{249}));
    ASSERT_FALSE(project.shown.empty());
    EXPECT_EQ(project.shown.back(), QStringLiteral("Изменено записей: 249"));
    EXPECT_EQ(ds->requeries, 1);
}

TEST_F(GroupFixture, OtherFailureStopsKeepsWorkAndSaysSo) {
    ds->beforePost = [](MemoryDataSet& d) {
        if (d.recNo() == 130) throw std::runtime_error("диск переполнен");
    };
    choose(QStringLiteral("Почва"), QStringLiteral("Песок"));
    dialog.setResult(QDialog::Rejected);
    dialog.bbOkClick();
    EXPECT_NE(dialog.result(), QDialog::Accepted);   // not closed as if it succeeded
    EXPECT_EQ(changedInDatabase(QStringLiteral("Песок")), 129);
    EXPECT_EQ(logCounts(), (QList<int>{129}));
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_TRUE(project.shown[0].contains(QStringLiteral("129"))) << project.shown[0].toStdString();
    EXPECT_TRUE(project.shown[0].contains(QStringLiteral("диск переполнен")));
}

TEST_F(GroupFixture, StopEndsAfterTheCurrentRecord) {
    ds->beforePost = [this](MemoryDataSet& d) {
        if (d.recNo() == 30) dialog.BitBtn2Click();
    };
    choose(QStringLiteral("Почва"), QStringLiteral("Торф"));
    dialog.bbOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(changedInDatabase(QStringLiteral("Торф")), 30);
    EXPECT_EQ(logCounts(), (QList<int>{30}));
}

TEST_F(GroupFixture, EmptyValueClearsFieldAndKey) {
    TTavDataColumn* column = grid->Column(5);
    column->PickList = std::make_unique<TPickList>();
    column->PickList->add(QStringLiteral("Чернозём"), 3);
    column->KeyFieldName = QStringLiteral("PochvaID");
    dialog.SetGrid(grid.get());
    dialog.cbFields->setCurrentIndex(dialog.cbFields->findText(QStringLiteral("Почва")));
    dialog.cbFieldsSelect();
    ASSERT_FALSE(dialog.cbLinkValue->isHidden());
    dialog.cbLinkValue->setCurrentIndex(0);
    dialog.bbOkClick();
    EXPECT_EQ(ds->at(100, "PochvaID").toInt(), 3);
    EXPECT_EQ(ds->at(100, "Pochva").toString(), QStringLiteral("Чернозём"));
    dialog.cbLinkValue->setCurrentIndex(-1);
    dialog.bbOkClick();
    EXPECT_TRUE(ds->at(100, "PochvaID").isNull());
    EXPECT_TRUE(ds->at(100, "Pochva").isNull());
}

TEST_F(GroupFixture, AreaIsNotOfferedOnTheAllParcelsGridAndANewGridEmptiesTheChoice) {
    EXPECT_GE(dialog.cbFields->findText(QStringLiteral("Площадь")), 0);
    choose(QStringLiteral("Площадь"), QStringLiteral("1"));
    grid->setObjectName(QStringLiteral("DBParcels"));
    auto other = makeGrid();
    other->setObjectName(QStringLiteral("DBParcels"));
    bindAll(*other, *ds);
    dialog.SetGrid(other.get());
    EXPECT_EQ(dialog.cbFields->findText(QStringLiteral("Площадь")), -1);
    EXPECT_EQ(dialog.cbFields->currentIndex(), -1);
    EXPECT_FALSE(dialog.bbOk->isEnabled());
}

// The value given to every record is checked as a typed one: a number of the column's kind with
// either decimal separator; a minus where the format has no sign, or letters, are refused with a
// message before any record changes.
TEST_F(GroupFixture, ValueIsCheckedAsATypedOneBeforeAnyRecordChanges) {
    struct Case { const char* label; const char* value; QVariant stored; int changed; };   // null: refused
    const Case cases[] = {
        {"Площадь", "612,5", 612.5, 250},
        {"Площадь", "612.5", 612.5, 0},  // every record holds it already
        {"Площадь", "-5", {}, 0},
        {"Площадь", "12abc", {}, 0},
        {"Код почвы", "7", 7, 250},
        {"Код почвы", "7,5", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.label) + " " + c.value);
        const char* field = QLatin1String(c.label) == QLatin1String("Площадь") ? "Area" : "PochvaID";
        const QVariant before = ds->at(1, field), beforeLast = ds->at(250, field);
        project.shown.clear();
        choose(QString::fromUtf8(c.label), QString::fromUtf8(c.value));
        dialog.bbOkClick();
        if (c.stored.isNull()) {
            EXPECT_EQ(ds->at(1, field), before);
            EXPECT_EQ(ds->at(250, field), beforeLast);
            ASSERT_EQ(project.shown.size(), 1u);
            EXPECT_TRUE(project.shown[0].contains(QString::fromUtf8(c.value))) << project.shown[0].toStdString();
        } else {
            EXPECT_DOUBLE_EQ(ds->at(1, field).toDouble(), c.stored.toDouble());
            EXPECT_DOUBLE_EQ(ds->at(250, field).toDouble(), c.stored.toDouble());
            EXPECT_EQ(project.shown, (std::vector<QString>{QStringLiteral("Изменено записей: %1").arg(c.changed)}));
        }
    }
}

// The dialog opens wide enough for its title beside the window's buttons, and for a column
// caption of thirty-odd characters in its field list.
TEST_F(GroupFixture, OpensWideEnoughForItsTitleAndAColumnCaption) {
    dialog.show();
    QCoreApplication::processEvents();
    const QFontMetrics metrics(dialog.font());
    constexpr int kWindowButtons = 150;  // the icon and the three buttons of a title bar
    EXPECT_GE(dialog.width(), metrics.horizontalAdvance(dialog.windowTitle()) + kWindowButtons) << dialog.width();
    const QString caption = QStringLiteral("Коррекция УПКС с учетом средних");
    EXPECT_GE(dialog.cbFields->width(), metrics.horizontalAdvance(caption)) << dialog.cbFields->width();
    dialog.hide();
}

// The count at the end and the change history are the records whose stored values changed: a
// record that already holds the value is neither stored again nor counted.
TEST_F(GroupFixture, CountsAndRecordsOnlyTheRecordsItChanged) {
    for (int i = 1; i <= 100; ++i) {
        ds->setRecNo(i * 2);
        ds->edit();
        ds->findField(QStringLiteral("Pochva"))->setValue(QStringLiteral("Суглинок"));
        ds->post();
    }
    int posts = 0;
    ds->beforePost = [&posts](MemoryDataSet&) { ++posts; };
    choose(QStringLiteral("Почва"), QStringLiteral("Суглинок"));
    dialog.bbOkClick();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(posts, 150);
    EXPECT_EQ(changedInDatabase(QStringLiteral("Суглинок")), 250);
    EXPECT_EQ(dialog.LastCount(), 150);
    EXPECT_EQ(logCounts(), (QList<int>{150}));
    EXPECT_EQ(project.shown, (std::vector<QString>{QStringLiteral("Изменено записей: 150")}));
}

// A record's check that asks before values computed from the record go (the type-3 question)
// asks once for the whole modification: "Нет" leaves every record as it was, with no count and no
// history; "Да" changes every record and erases the values once.
TEST_F(GroupFixture, OneQuestionForTheWholeModificationNoChangesNothing) {
    const QString question = QStringLiteral("При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?");
    ds->beforePost = [](MemoryDataSet&) {
        if (!velm::ConfirmDropType3Costs()) throw SilentAbort();
    };
    // "Нет" first: it leaves the records as they were for "Да".
    for (const int answer : {int(velm::ID_NO), int(velm::ID_YES)}) {
        SCOPED_TRACE(answer == velm::ID_NO ? "no" : "yes");
        velm::Type3CostsCalculated = true;
        project.shown.clear();
        project.answers = {answer};
        choose(QStringLiteral("Почва"), QStringLiteral("Торф"));
        dialog.setResult(QDialog::Rejected);
        dialog.bbOkClick();
        ASSERT_FALSE(project.shown.empty());
        EXPECT_EQ(project.shown.front(), question);
        EXPECT_EQ(std::count(project.shown.begin(), project.shown.end(), question), 1);
        if (answer == velm::ID_NO) {
            EXPECT_EQ(project.shown.size(), 1u) << "no end message after \"Нет\"";
            EXPECT_EQ(changedInDatabase(QStringLiteral("Торф")), 0);
            EXPECT_TRUE(ds->at(1, "Pochva").isNull());
            EXPECT_TRUE(ds->at(250, "Pochva").isNull());
            EXPECT_TRUE(logCounts().isEmpty());
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_TRUE(velm::Type3CostsCalculated);
        } else {
            EXPECT_EQ(project.shown.back(), QStringLiteral("Изменено записей: 250"));
            EXPECT_EQ(changedInDatabase(QStringLiteral("Торф")), 250);
            EXPECT_EQ(logCounts(), (QList<int>{250}));
            EXPECT_FALSE(velm::Type3CostsCalculated);
        }
    }
}
