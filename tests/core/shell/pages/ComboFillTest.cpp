#include "ProjectFixture.h"
#include "core/shell/pages/ComboFill.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetErrors.h"
#include "platform/db/DataSetHelpers.h"
#include <QComboBox>
#include <gtest/gtest.h>

using namespace velm;

TEST(ComboHelpers, FillFromTableKeepsTheRecordAndTheSelectedText) {
    ProjectFixture f;
    f.sql("INSERT INTO Factors (ID, Name) VALUES (3, 'Площадь'), (4, 'Удалённость'), (5, 'Вид')");
    ASSERT_TRUE(f.open());
    db::DataSet& factors = *dm->adtFactors;
    factors.setRecNo(2);
    QComboBox combo;
    combo.addItem("Удалённость");
    FillComboFromTable(&combo, &factors, "Name", "ID");
    ASSERT_EQ(combo.count(), 3);
    EXPECT_EQ(combo.itemText(0), "Вид");  // table order: Name, ID
    EXPECT_EQ(combo.itemData(0).toLongLong(), 5);
    EXPECT_EQ(combo.currentText(), "Удалённость");
    EXPECT_EQ(factors.recNo(), 2);

    // The remembered item is gone: nothing is selected; no ID field gives 0.
    f.db().exec("DELETE FROM Factors WHERE ID = 4");
    db::ReopenKeepRecNo(&factors);
    FillComboFromTable(&combo, &factors, "Name");
    EXPECT_EQ(combo.count(), 2);
    EXPECT_EQ(combo.currentIndex(), -1);
    EXPECT_EQ(combo.itemData(1).toLongLong(), 0);

    factors.close();
    FillComboFromTable(&combo, &factors, "Name");
    EXPECT_EQ(combo.count(), 0);
}

// A table another page is editing, with a record its check refuses to post, is read without
// leaving that record: the combo is filled once, no post is tried and the edit stays as it was.
TEST(ComboHelpers, FillFromATableBeingEditedLeavesTheEditAlone) {
    ProjectFixture f;
    f.sql("INSERT INTO Factors (ID, Name) VALUES (3, 'Площадь'), (4, 'Удалённость'), (5, 'Вид')");
    ASSERT_TRUE(f.open());
    db::DataSet& factors = *dm->adtFactors;
    int posts = 0;
    factors.beforePost.connect([&](db::DataSet&) {
        // Refused a few times, then let through, so that a fill that posts ends (and fails here).
        if (++posts < 3) db::abortSilently();
    });
    factors.setRecNo(2);
    factors.edit();
    factors.field("Name").setText("Правка");
    QComboBox combo;
    FillComboFromTable(&combo, &factors, "Name", "ID");
    QStringList names;
    for (int i = 0; i < combo.count(); ++i) names << combo.itemText(i);
    EXPECT_EQ(names, (QStringList{"Вид", "Правка", "Удалённость"}));
    EXPECT_EQ(posts, 0);
    EXPECT_TRUE(factors.isEditing());
    EXPECT_EQ(factors.recNo(), 2);
    factors.cancel();
}

TEST(ComboHelpers, LandUsersOfAnAddress) {
    ProjectFixture f;
    f.sql("INSERT INTO Zors (ID, Name, KLADR) VALUES (1, 'Заря', '6100000100000'), (2, 'Восход', '6100000100100'), "
          "(3, 'Рассвет', '6100000200000'), (4, 'Чужой', '3400000100000')");
    QComboBox combo;
    FillLandUseCombo(&combo, "6100000100000");  // no database: nothing happens
    EXPECT_EQ(combo.count(), 0);
    ASSERT_TRUE(f.open());
    struct Case { const char* code; QStringList names; } cases[] = {
        {"6100000000000", {"Восход", "Заря", "Рассвет"}},  // the region
        {"6100000100000", {"Восход", "Заря"}},             // a district with its localities
        {"6100000100100", {"Восход"}},                     // a locality
    };
    for (const Case& c : cases) {
        FillLandUseCombo(&combo, c.code);
        QStringList names;
        for (int i = 0; i < combo.count(); ++i) names << combo.itemText(i);
        EXPECT_EQ(names, c.names) << c.code;
    }
    EXPECT_EQ(combo.itemData(0).toLongLong(), 2);
}
