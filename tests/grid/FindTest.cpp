// The find tool walking a grid's dataset to each match.
#include "GridTestSupport.h"
#include "grid/FindDialog.h"
#include "platform/AppMessageBox.h"
#include <QCheckBox>
#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace velm::grid;

// The cases require that an empty search matches any content when comparing any part or from the
// start, but matches a whole field only when the content is empty too; without case sensitivity,
// Cyrillic letters including Ё fold, so "ЗЁМ" is found in "Чернозём".
TEST(FindMatch, ComparisonModes) {
    struct Case { QString s, c; FindCompare mode; bool cs; bool match; };
    const Case cases[] = {
        {"", "", FindCompare::AnyPart, false, true},
        {"", "x", FindCompare::AnyPart, false, true},
        {"", "x", FindCompare::WholeField, false, false},
        {"", "x", FindCompare::FromStart, false, true},
        {"зём", "Чернозём", FindCompare::AnyPart, true, true},
        {"ЗЁМ", "Чернозём", FindCompare::AnyPart, true, false},
        {"ЗЁМ", "Чернозём", FindCompare::AnyPart, false, true},
        {"черн", "Чернозём", FindCompare::FromStart, false, true},
        {"чернозём", "Чернозём", FindCompare::WholeField, false, true},
        {"Черно", "Чернозём", FindCompare::WholeField, false, false},
    };
    // Streaming both strings into the failure names the case that failed, since the loop otherwise
    // reports only a mismatch of two booleans.
    for (const Case& c : cases)
        EXPECT_EQ(FindMatches(c.s, c.c, c.mode, c.cs), c.match) << c.s.toStdString() << " in " << c.c.toStdString();
}

namespace {
// Each test gets 40 plots, a grid bound to them, a find dialog attached to that grid, and message
// boxes recorded into shown instead of being shown.
struct FindFixture : ::testing::Test {
    std::unique_ptr<MemoryDataSet> ds = makePlots(40);
    std::unique_ptr<TTavDBGrid> grid = makeGrid();
    TfrmFind dialog;
    std::vector<QString> shown;
    velm::MessageBoxHook previous;
    void SetUp() override {
        // Every seventh plot lies on chernozem, written in varying case.
        for (int rec = 7; rec <= 40; rec += 7) {
            ds->setRecNo(rec);
            // Field 4 is Pochva; the loop touches records 7, 14, 21, 28 and 35, and the odd ones
            // (7, 21, 35) get upper case, so case-sensitive tests can split the five matches.
            ds->fields()[4]->setText(rec % 2 ? QStringLiteral("ЧЕРНОЗЁМ") : QStringLiteral("чернозём"));
            ds->post();
        }
        // The edits leave the dataset on record 35; searches are meant to start from record 1.
        ds->first();
        bindAll(*grid, *ds);
        // Every box answers ID_OK; the previous hook is kept so TearDown can put it back, or later
        // tests would call into this destroyed fixture.
        previous = velm::SetMessageBoxHook([this](const QString& text, int) {
            shown.push_back(text);
            return int(velm::ID_OK);
        });
        // The grid must be set before TabControlChange, which builds the list of offered columns
        // from the grid.
        dialog.Grid = grid.get();
        dialog.TabControlChange();
    }
    void TearDown() override { velm::SetMessageBoxHook(previous); }
    // The column is chosen first and the dialog refreshed for it before the text is set, because a
    // pick-list column edits its value in cbLinkFind rather than cbFind.
    void searchIn(const QString& label, const QString& text) {
        dialog.cbWhere->setCurrentIndex(dialog.cbWhere->findText(label));
        dialog.TabControlChange();
        dialog.cbFind->setEditText(text);
        dialog.cbFindChange();
    }
};
}  // namespace

// By default case is ignored, so all five records are found in order; column 5 is Pochva, one
// right of its field index because column 0 is the numbering column.
TEST_F(FindFixture, AllWalksToEachMatchThenReportsTheEnd) {
    searchIn(QStringLiteral("Почва"), QStringLiteral("Чернозём"));
    EXPECT_TRUE(dialog.btFind->isEnabled());
    QList<int> found;
    while (dialog.btFindClick()) found << ds->recNo();
    EXPECT_EQ(found, (QList<int>{7, 14, 21, 28, 35}));
    EXPECT_EQ(grid->Col(), 5);
    // Reaching the end is reported once, after the fifth match, not per record.
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0], QStringLiteral("Поиск закончен! Соответствие не обнаружено."));
    // "Все" does not start over: the next press reports the end again.
    EXPECT_FALSE(dialog.btFindClick());
    // The grid follows the found record after its controls are resumed.
    EXPECT_EQ(grid->Link.ReadRecNo(), ds->recNo());
}

// With case sensitivity, lower-case "чернозём" matches only the even records 14 and 28; searching
// up from 20 must land on 14.
TEST_F(FindFixture, CaseSensitiveAndDownFromTheCurrentRecord) {
    searchIn(QStringLiteral("Почва"), QStringLiteral("чернозём"));
    dialog.cbCaseSens->setChecked(true);
    dialog.cbWatch->setCurrentIndex(int(FindDirection::Down));
    // Changing the options is signalled like a change of text, so the next search starts afresh
    // from the current record.
    dialog.cbFindChange();
    ds->setRecNo(14);   // a match itself: "Вниз" after a change tests the current record first
    EXPECT_TRUE(dialog.btFindClick());
    EXPECT_EQ(ds->recNo(), 14);
    EXPECT_TRUE(dialog.btFindClick());
    EXPECT_EQ(ds->recNo(), 28);   // odd records are upper case
    dialog.cbWatch->setCurrentIndex(int(FindDirection::Up));
    dialog.cbFindChange();
    ds->setRecNo(20);
    EXPECT_TRUE(dialog.btFindClick());
    EXPECT_EQ(ds->recNo(), 14);
}

// Column 2 is the cadastral number; a width of -1 hides it, and rebuilding the list must drop
// exactly that one entry.
TEST_F(FindFixture, HiddenAndNumberColumnsAreNotOffered) {
    const int before = dialog.cbWhere->count();
    grid->SetColWidth(2, -1);
    dialog.TabControlChange();
    EXPECT_EQ(dialog.cbWhere->count(), before - 1);
    EXPECT_EQ(dialog.cbWhere->findText(QStringLiteral("Кадастровый номер")), -1);
}

// A pick list on the Pochva column swaps the free-text box for the list box; text not in the list
// disables searching, and entry 0 "ЧЕРНОЗЁМ" matches only the upper-case records.
TEST_F(FindFixture, PickListColumnsSearchTheChosenEntry) {
    TTavDataColumn* column = grid->Column(5);
    column->PickList = std::make_unique<TPickList>();
    column->PickList->add(QStringLiteral("ЧЕРНОЗЁМ"), 1);
    column->PickList->add(QStringLiteral("Суглинок"), 2);
    searchIn(QStringLiteral("Почва"), QString());
    EXPECT_FALSE(dialog.cbFind->isVisibleTo(&dialog));
    EXPECT_TRUE(dialog.cbLinkFind->isVisibleTo(&dialog));
    dialog.cbLinkFind->setEditText(QStringLiteral("нет в списке"));
    dialog.cbFindChange();
    EXPECT_FALSE(dialog.btFind->isEnabled());
    dialog.cbLinkFind->setCurrentIndex(0);
    dialog.cbFindChange();
    QList<int> found;
    while (dialog.btFindClick()) found << ds->recNo();
    EXPECT_EQ(found, (QList<int>{7, 21, 35}));   // exact case with a pick list
}
