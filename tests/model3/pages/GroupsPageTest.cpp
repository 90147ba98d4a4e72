// The groupings page over a project file: a new grouping, a break factor chosen in the ranges
// dialog, subgroups built from its ranges, and the break deleted again.
#include "DialogScript.h"
#include "PageFixture.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "model3/pages/GroupTree.h"
#include "model3/pages/formAddGroupFactor.h"
#include "model3/pages/formGroups.h"
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTableWidget>
#include <QTabWidget>
#include "platform/DisplayFormat.h"
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace velm;
using namespace velm::model3;

namespace {
class GroupsPageTest : public Model3PageTest {
protected:
    void SetUp() override {
        OpenWindow();
        page = CreateGroupsPage(window.get());
        ShowPage("aGroups", page);
    }
    // Chooses a factor in the ranges dialog, the way and the amount, and presses OK (when it
    // is enabled; `okEnabled` tells what the test expects of it).
    static DialogScript::Step chooseBreak(const QString& factor, int way, const QString& amount, bool okEnabled = true) {
        return [=](QWidget* w) {
            auto* d = qobject_cast<TfrmAddGroupFactor*>(w);
            ASSERT_NE(d, nullptr);
            const auto items = d->lbFactors->findItems(factor, Qt::MatchExactly);
            ASSERT_EQ(items.size(), 1);
            d->lbFactors->setCurrentItem(items.front());
            // Beside the bounds the dialog has its read-only "Значения", hidden once a factor is chosen.
            auto* values = d->findChild<QLineEdit*>(QStringLiteral("edValues"));
            auto* valuesLabel = d->findChild<QLabel*>(QStringLiteral("Label3"));
            ASSERT_NE(values, nullptr);
            ASSERT_NE(valuesLabel, nullptr);
            EXPECT_EQ(valuesLabel->text(), QStringLiteral("Значения"));
            EXPECT_TRUE(values->isReadOnly());
            EXPECT_TRUE(values->isHidden());
            EXPECT_TRUE(valuesLabel->isHidden());
            EXPECT_FALSE(d->edMin->isHidden());
            d->cbTypeBreak->setCurrentIndex(way);
            emit d->cbTypeBreak->activated(way);
            d->edData->setText(amount);
            EXPECT_EQ(d->bbOk->isEnabled(), okEnabled) << amount.toStdString();
            QTest::mouseClick(okEnabled ? d->bbOk : d->BitBtn2, Qt::LeftButton);
        };
    }

    // A new grouping cut by "Удалённость от центра" into three subgroups, the root selected.
    void buildThreeSubgroups() {
        DialogScript script;
        script.then([](QWidget* w) {
                  auto* input = qobject_cast<QInputDialog*>(w);
                  ASSERT_NE(input, nullptr);
                  input->setTextValue(QStringLiteral("Группировка"));
                  input->accept();
              })
            .then(chooseBreak(QStringLiteral("Удалённость от центра"), 1, QStringLiteral("3")));
        QTest::mouseClick(page->tbAddGroup, Qt::LeftButton);
        window->ApplicationEventsIdle();
        QTest::mouseClick(page->tbAddFactor, Qt::LeftButton);
        ASSERT_TRUE(script.finished());
        window->ApplicationEventsIdle();
        QTest::mouseClick(page->tbBuildGroups, Qt::LeftButton);
        ASSERT_EQ(page->tv->topLevelItem(0)->childCount(), 3);
        page->tv->setCurrentItem(page->tv->topLevelItem(0));
        window->ApplicationEventsIdle();
    }

    TfrmGroups* page = nullptr;
};
}  // namespace

// Deleting the subgroups asks about the stored type-3 values, then whether to delete at all: the
// values go only with the subgroups, and "Нет" to either question keeps both.
TEST_F(GroupsPageTest, TheType3ValuesGoOnlyWithTheSubgroupsDeleted) {
    ASSERT_NO_FATAL_FAILURE(buildThreeSubgroups());
    const char* const valued = "SELECT COUNT(SCCost) FROM Parcels WHERE CalcNo = 3";
    struct Case {
        const char* name;
        std::vector<int> answers;
        bool deleted;
    };
    const Case cases[] = {{"Нет to the values", {ID_NO}, false},
                          {"Да to the values, Нет to the delete", {ID_YES, ID_NO}, false},
                          {"Да to both", {ID_YES, ID_YES}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        project.db().exec("UPDATE Parcels SET SCCost = 2.5, Cost = 25 WHERE CalcNo = 3");
        Type3CostsCalculated = true;
        const int before = project.db().scalar(valued).toInt();
        ASSERT_GT(before, 0);
        project.answers = c.answers;
        const size_t asked = project.shown.size();
        QTest::mouseClick(page->tbDelBreak, Qt::LeftButton);
        EXPECT_EQ(project.shown.size() - asked, c.answers.size());
        EXPECT_EQ(page->tv->topLevelItem(0)->childCount(), c.deleted ? 0 : 3);
        EXPECT_EQ(project.db().scalar(valued).toInt(), c.deleted ? 0 : before);
        EXPECT_EQ(Type3CostsCalculated, !c.deleted);
    }
}

TEST_F(GroupsPageTest, NewGroupingBreakRangesAndSubgroups) {
    EXPECT_EQ(window->HeaderPanel->text(), QStringLiteral("3 ВР - Группировка участков"));
    ASSERT_TRUE(page->tbAddGroup->isEnabled());
    DialogScript script;
    script.then([](QWidget* w) {
        auto* input = qobject_cast<QInputDialog*>(w);
        ASSERT_NE(input, nullptr);
        input->setTextValue(QStringLiteral("Жилая застройка 'центр'"));
        input->accept();
    });
    QTest::mouseClick(page->tbAddGroup, Qt::LeftButton);
    ASSERT_TRUE(script.finished());
    EXPECT_EQ(page->cbGroups->currentText(), QStringLiteral("Жилая застройка 'центр'"));
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Groups3 WHERE Name = 'Жилая застройка ''центр'''").toInt(), 1)
        << "stored as typed";
    ASSERT_EQ(page->tv->topLevelItemCount(), 1);
    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbAddFactor->isEnabled());

    // The ranges dialog refuses fewer than two intervals or text, then cuts 1.5 .. 12 into 3.
    script.then(chooseBreak(QStringLiteral("Удалённость от центра"), 1, QStringLiteral("1"), false))
        .then(chooseBreak(QStringLiteral("Удалённость от центра"), 1, QStringLiteral("три"), false))
        .then(chooseBreak(QStringLiteral("Удалённость от центра"), 1, QStringLiteral("3")));
    for (int i = 0; i < 3; ++i) QTest::mouseClick(page->tbAddFactor, Qt::LeftButton);
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(page->DBGNewFactors->count(), 1);
    ASSERT_EQ(page->DBGNewRanges->rowCount(), 3);
    EXPECT_EQ(page->DBGNewRanges->item(2, 2)->text(), QStringLiteral("3"));

    // A bound typed into the ranges table is written by "Записать изменения разбиения".
    page->DBGNewRanges->item(0, 1)->setText(QLocale().toString(5.5, 'f', 1));
    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbEnterRange->isEnabled());
    QTest::mouseClick(page->tbEnterRange, Qt::LeftButton);
    EXPECT_DOUBLE_EQ(project.db().scalar("SELECT MaxValue FROM GroupFactors WHERE Derive = 0 AND GroupNo = 1 AND GroupID = "
                                         "(SELECT MAX(ID) FROM Groups3)").toDouble(), 5.5);

    window->ApplicationEventsIdle();
    ASSERT_TRUE(page->tbBuildGroups->isEnabled());
    QTest::mouseClick(page->tbBuildGroups, Qt::LeftButton);
    QTreeWidgetItem* root = page->tv->topLevelItem(0);
    ASSERT_EQ(root->childCount(), 3);
    EXPECT_EQ(root->child(0)->text(0), QStringLiteral("Группа 1"));
    EXPECT_EQ(root->child(2)->text(0), QStringLiteral("Группа 3"));
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Parcels3St").toInt(), 3 + 1 + 3) << "a value row per group";

    // Deleting the break asks; Yes removes the subgroups with their rows.
    page->tv->setCurrentItem(page->tv->topLevelItem(0));
    window->ApplicationEventsIdle();
    project.answers = {ID_YES};
    QTest::mouseClick(page->tbDelBreak, Qt::LeftButton);
    EXPECT_EQ(page->tv->topLevelItem(0)->childCount(), 0);
    EXPECT_EQ(project.shown.back(), QStringLiteral("Вы действительно хотите удалить разбиение на группы?"));
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Parcels3St").toInt(), 3 + 1);
}

TEST_F(GroupsPageTest, AQualitativeFactorIsCutOneRangePerCodeAndDeletingAGroupingTakesItsRows) {
    page->tv->setCurrentItem(page->tv->topLevelItem(0)->child(0));
    window->ApplicationEventsIdle();
    DialogScript script;
    script.then(chooseBreak(QStringLiteral("Тип застройки"), 1, QStringLiteral("2")));
    QTest::mouseClick(page->tbAddFactor, Qt::LeftButton);
    ASSERT_TRUE(script.finished());
    ASSERT_EQ(page->DBGNewRanges->rowCount(), 2);
    EXPECT_EQ(page->DBGNewRanges->item(0, 0)->text(), QLocale().toString(0.9999, 'f', 4));

    window->ApplicationEventsIdle();
    project.answers = {ID_YES};
    QTest::mouseClick(page->tbDelGroup, Qt::LeftButton);
    EXPECT_EQ(page->cbGroups->count(), 0);
    for (const char* table : {"Groups3", "GroupFactors", "Parcels3St"})
        EXPECT_EQ(project.db().scalar(QStringLiteral("SELECT COUNT(*) FROM %1").arg(table)).toInt(), 0) << table;
}

// A grouping has a factor row, and so offers a factor to break by, only for the factors whose
// values over the type-3 plots differ, qualitative ones too. "Добавить фактор" says why any other
// factor in use is missing: the analogs' values do not count.
TEST_F(GroupsPageTest, AddFactorOffersTheFactorsTheirPlotsSpreadAndSaysWhyOthersAreMissing) {
    struct Case {
        const char* plots;          // the type-3 plots' values
        const char* offered;        // the factor the dialog lists
        const char* missingReason;  // the line of the factor it does not list
    };
    const Case cases[] = {
        {"UPDATE Type3 SET FF1 = NULL", "Тип застройки", "«Удалённость от центра»: у участков типа 3 не заполнены значения фактора."},
        {"UPDATE Type3 SET FF1 = 4", "Тип застройки", "«Удалённость от центра»: у всех участков типа 3 одно значение фактора (4)."},
        {"UPDATE Type3 SET FI2 = 1", "Удалённость от центра", "«Тип застройки»: у всех участков типа 3 одно значение фактора (код 1)."},
    };
    int grouping = 0;
    for (const Case& c : cases) {
        project.db().exec("UPDATE Type3 SET FF1 = 1.5 * ParcelID, FI2 = 1 + ParcelID % 2");
        project.db().exec(c.plots);
        DialogScript script;
        script.then([&](QWidget* w) {
            auto* input = qobject_cast<QInputDialog*>(w);
            ASSERT_NE(input, nullptr);
            input->setTextValue(QStringLiteral("Группировка %1").arg(++grouping));
            input->accept();
        });
        QTest::mouseClick(page->tbAddGroup, Qt::LeftButton);
        ASSERT_TRUE(script.finished());
        window->ApplicationEventsIdle();
        ASSERT_TRUE(page->tbAddFactor->isEnabled()) << c.plots;
        QStringList listed;
        QString reason;
        script.then([&](QWidget* w) {
            auto* d = qobject_cast<TfrmAddGroupFactor*>(w);
            ASSERT_NE(d, nullptr);
            for (int i = 0; i < d->lbFactors->count(); ++i) listed << d->lbFactors->item(i)->text();
            reason = d->lbNotOffered->isVisible() ? d->lbNotOffered->text() : QString();
            QTest::mouseClick(d->BitBtn2, Qt::LeftButton);
        });
        QTest::mouseClick(page->tbAddFactor, Qt::LeftButton);
        ASSERT_TRUE(script.finished());
        EXPECT_EQ(listed, QStringList{QString::fromUtf8(c.offered)}) << c.plots;
        EXPECT_EQ(reason, QStringLiteral("Не предлагаются:\n") + QString::fromUtf8(c.missingReason)) << c.plots;
    }
}

// The tab "Диапазоны факторов" lists the selected group's factors in id order with their ranges;
// a range that restricts the group is red, as is its break factor on the first tab.
TEST_F(GroupsPageTest, TheFactorRangesTabListsTheGroupsFactorsAndTheirRanges) {
    ASSERT_EQ(page->PageControl->count(), 2);
    EXPECT_EQ(page->PageControl->tabText(0), QStringLiteral("Разбиение на группы"));
    EXPECT_EQ(page->PageControl->tabText(1), QStringLiteral("Диапазоны факторов"));
    EXPECT_EQ(page->PageControl->currentIndex(), 0);
    QTreeWidgetItem* second = page->tv->topLevelItem(0)->child(1);
    page->tv->setCurrentItem(second);
    QTableWidget* t = page->DBGRanges;
    ASSERT_EQ(t->rowCount(), 2);
    EXPECT_EQ(t->horizontalHeaderItem(0)->text(), QStringLiteral("Код"));
    EXPECT_EQ(t->horizontalHeaderItem(3)->text(), QStringLiteral("Макс. значение"));
    // The page's column preset leaves out the coefficients of a fit: code, name and bounds only.
    EXPECT_EQ(t->columnCount(), 4);
    EXPECT_EQ(t->item(0, 0)->text(), QStringLiteral("F%1").arg(data.distance));
    EXPECT_EQ(t->item(0, 1)->text(), QStringLiteral("Удалённость от центра"));
    EXPECT_EQ(t->item(0, 2)->text(), FormatFloat(QStringLiteral("0.##"), 12.0001));
    EXPECT_EQ(t->item(0, 0)->foreground().color(), QColor(Qt::red)) << "the range restricts the subgroup";
    EXPECT_EQ(t->item(1, 0)->text(), QStringLiteral("F%1").arg(data.kind));
    EXPECT_NE(t->item(1, 0)->foreground().color(), QColor(Qt::red));
    page->tv->setCurrentItem(page->tv->topLevelItem(0));
    EXPECT_EQ(t->rowCount(), 2) << "the grouping's own rows";
    EXPECT_NE(t->item(0, 0)->foreground().color(), QColor(Qt::red));
}

TEST_F(GroupsPageTest, RenamingASubgroupInTheTreeStoresItAsTyped) {
    QTreeWidgetItem* sub = page->tv->topLevelItem(0)->child(0);
    sub->setText(0, QStringLiteral("  Центр 'старый город'  "));
    EXPECT_EQ(project.db().scalar("SELECT Name FROM Groups3 WHERE ID = ?1", {data.subgroups[0]}).toString(),
              QStringLiteral("Центр 'старый город'"));
    EXPECT_EQ(sub->text(0), QStringLiteral("Центр 'старый город'"));
    sub->setText(0, QStringLiteral("   "));
    EXPECT_EQ(project.kinds.back(), MB_ERROR) << "an empty name is refused";
    EXPECT_EQ(sub->text(0), QStringLiteral("Центр 'старый город'"));
}

// The other user may look at the groupings: building the tree of a grouping with subgroups is
// no rename and shows no refusal; a rename typed by that user is refused once.
TEST_F(GroupsPageTest, TheOtherUserSeesTheTreeWithoutRefusals) {
    IsAdmin = false;
    project.answers.clear();
    const size_t before = project.shown.size();
    page->hide();
    window->Action(QStringLiteral("aGroups"))->trigger();
    ASSERT_TRUE(page->isVisible());
    page->cbGroups->setCurrentIndex(0);
    emit page->cbGroups->activated(0);
    ASSERT_EQ(page->tv->topLevelItem(0)->childCount(), int(data.subgroups.size()));
    EXPECT_EQ(project.shown.size(), before) << project.shown.back().toStdString();

    page->tv->topLevelItem(0)->child(0)->setText(0, QStringLiteral("Чужое имя"));
    ASSERT_EQ(project.shown.size(), before + 1);
    EXPECT_EQ(project.shown.back(), QStringLiteral("Изменять группировки может только администратор."));
    EXPECT_NE(project.db().scalar("SELECT Name FROM Groups3 WHERE ID = ?1", {data.subgroups[0]}).toString(), QStringLiteral("Чужое имя"));
}
