// A new row on every page of the page table, made as a user makes it: "+" or Insert, then
// nothing, one value typed or an item picked from the cell's list, then Down. It is stored into
// that row or refused with a reason the user can read, and no row that was there before changes,
// in any table. A block pasted into the row "+" made goes into that row, or is refused with its
// reason while the new row stays.
#include "PageDriving.h"
#include "SeededProject.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/DataMode.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/MainWindow.h"
#include "core/shell/pages/PageBase.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include "platform/ReportedHandler.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QDialog>
#include <QListWidget>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <algorithm>
#include <iterator>
#include <map>
#include <set>

using namespace velm;
using namespace pagedriving;

namespace {

// The log of operations gains a row for each action: it is not the new row.
bool bookkeeping(const QString& table) { return table == QLatin1String("Logs"); }

// Texts of the database or the data layer that tell a user nothing of why a row was refused.
bool technical(const QString& message) {
    for (const char* marker : {"не связано со столбцом", "нарушает ограничение", "constraint", "набор данных", "SQLITE",
                               "UNIQUE", "FOREIGN KEY", "не задана таблица"})
        if (message.contains(QString::fromUtf8(marker), Qt::CaseInsensitive)) return true;
    return false;
}

class NewRowTest : public SeededPages {
protected:
    void SetUp() override {
        startSeeded([](const QString& path) {
            // No values computed from the reference data: a new row of it asks nothing then, and
            // what it leaves of the rows before is for this test to see.
            db::Connection c(path);
            c.exec("UPDATE ZorPochvy SET SCCost = NULL; UPDATE Parcels SET SCCost = NULL, Cost = NULL WHERE CalcNo IN (1, 3)");
        });
    }
    void show(const PageAction& action) { showAction(action.name); }
    // Edit mode, as the administrator enters it.
    static void enterEditMode(TPageBase* page) {
        if (page->tbEdit && page->tbEdit->isVisibleTo(page) && !page->tbEdit->isChecked()) {
            page->tbEdit->setEnabled(true);
            QTest::mouseClick(page->tbEdit, Qt::LeftButton);
        }
    }
    static void leaveEditMode(TPageBase* page) {
        if (page->tbEdit && page->tbEdit->isChecked()) QTest::mouseClick(page->tbEdit, Qt::LeftButton);
        if (db::DataSet* ds = page->PageDataSet(); ds && ds->isEditing()) ds->cancel();
    }

};

// What a user does, as the program's own application runs it: what escapes an event handler is
// shown to the user (and so seen by the test as a message), not thrown into the test.
template <typename F>
void asUser(F&& action) {
    RunReported(std::forward<F>(action));
}

// The columns a user can type a value into: shown, writable, without a list or a button.
bool typable(grid::TTavDBGrid* g, int c) {
    const grid::TTavDataColumn* column = g->Column(c);
    const grid::GridField* f = column ? column->Field.Field : nullptr;
    return f && g->ColWidth(c) > 0 && !column->Field.ReadOnly && !f->readOnly() && f->canModify() && !column->PickList &&
           column->ButtonStyle == 0 && f->fieldKind() == grid::fkData && f->dataType() != grid::FieldType::DateTime &&
           f->dataType() != grid::FieldType::Boolean;
}
// The columns whose value is picked from the cell's list.
bool pickable(grid::TTavDBGrid* g, int c) {
    const grid::TTavDataColumn* column = g->Column(c);
    const grid::GridField* f = column ? column->Field.Field : nullptr;
    return f && g->ColWidth(c) > 0 && !column->Field.ReadOnly && (column->PickList || f->fieldKind() == grid::fkLookup);
}

int firstColumn(grid::TTavDBGrid* g, bool (*fits)(grid::TTavDBGrid*, int)) {
    for (int c = g->FixedCols; c < g->GetColCount(); ++c)
        if (fits(g, c)) return c;
    return -1;
}

QWidget* keyTarget(grid::TTavDBGrid* g) {
    return g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g);
}

// Picks the second item of the cell's list (the first when it has one), as with Alt+Down,
// Down and Enter; false when the list offers nothing.
bool pickFromList(grid::TTavDBGrid* g) {
    if (!g->EditorMode()) QTest::keyClick(g, Qt::Key_F2);
    if (!g->EditorMode()) return false;
    QTest::keyClick(g->Editor, Qt::Key_Down, Qt::AltModifier);
    QListWidget* list = g->Editor->ListVisible() ? g->Editor->ActiveList() : nullptr;
    if (!list || list->count() == 0) {
        if (list) QTest::keyClick(list, Qt::Key_Escape);
        return false;
    }
    list->setCurrentRow(std::min(1, list->count() - 1));
    QTest::keyClick(list, Qt::Key_Return);
    return true;
}

enum class Made { Plus, InsertKey };
enum class Filled { Nothing, Typed, Picked };
struct Way {
    const char* name;
    Made made;
    Filled filled;
};
constexpr Way kWays[] = {
    {"+", Made::Plus, Filled::Nothing},         {"+, a value typed", Made::Plus, Filled::Typed},
    {"+, an item picked", Made::Plus, Filled::Picked}, {"Insert", Made::InsertKey, Filled::Nothing},
    {"Insert, a value typed", Made::InsertKey, Filled::Typed}, {"Insert, an item picked", Made::InsertKey, Filled::Picked},
};

}  // namespace

TEST_F(NewRowTest, EveryPageStoresItsNewRowIntoThatRowOrRefusesItWithAReason) {
    ModalCloser closer;
    QStringList faults;
    int stored = 0, refused = 0;
    for (TPageBase* page : RegisteredPages()) {
        // The columns the page's "+" fills in its new rows, by table: a row made by Insert holds them too.
        std::map<QString, std::set<QString>> plusFills;
        for (const PageAction& action : page->Row().actions) {
            for (const Way& way : kWays) {
                const QString where = page->objectName() + QStringLiteral(" (") + QString::fromUtf8(action.name) +
                                      QStringLiteral("), ") + QString::fromUtf8(way.name);
                SCOPED_TRACE(where.toStdString());
                show(action);
                grid::TTavDBGrid* g = page->Grid();
                db::DataSet* ds = page->PageDataSet();
                if (!g || !ds || !ds->isActive() || !g->isVisible()) continue;
                QToolButton* plus = page->NewRowButton();
                if (way.made == Made::Plus && (!plus || !plus->isVisibleTo(page))) continue;
                enterEditMode(page);
                const int column = way.filled == Filled::Typed ? firstColumn(g, typable)
                                   : way.filled == Filled::Picked ? firstColumn(g, pickable)
                                                                   : g->FixedCols;
                if (column < 0) continue;
                const ProjectRows before = projectRows();
                shown.clear();
                bool pressed = true;
                if (way.made == Made::Plus) {
                    plus->setEnabled(true);
                    asUser([&] { QTest::mouseClick(plus, Qt::LeftButton); });
                } else {
                    g->setFocus();
                    pressed = bool(g->Options() & grid::goEditing);
                    asUser([&] { QTest::keyClick(keyTarget(g), Qt::Key_Insert); });
                }
                const bool made = ds->state() == db::DataSetState::Insert || ds->newRowHeld();
                const bool toldAtOnce = !shown.empty();
                bool filled = false;
                if (made && way.filled != Filled::Nothing) {
                    g->SetCol(column);
                    if (way.filled == Filled::Typed) {
                        asUser([&] { QTest::keyClicks(keyTarget(g), QStringLiteral("7")); });
                        filled = true;
                    } else {
                        asUser([&] { filled = pickFromList(g); });
                    }
                }
                asUser([&] { QTest::keyClick(keyTarget(g), Qt::Key_Down); });
                asUser([&] { leaveEditMode(page); });
                hideOtherWindows();
                const ProjectRows after = projectRows();
                const ProjectChange change = compare(before, after);

                // No row that was there before changed, in any table.
                if (!change.changed.isEmpty()) faults << where + QStringLiteral(": rows changed: ") + change.changed.join(", ");
                for (const QString& m : shown)
                    if (technical(m)) faults << where + QStringLiteral(": a technical refusal: ") + m;
                std::vector<const StoredRow*> newRows;
                for (const auto& [table, rows] : change.added)
                    if (!bookkeeping(table)) newRows.insert(newRows.end(), rows.begin(), rows.end());
                const bool told = !shown.empty();
                if (!newRows.empty()) ++stored;
                if (told) ++refused;
                // Insert in an editable grid makes a row or says why none is made.
                if (way.made == Made::InsertKey && pressed && !made && !toldAtOnce && newRows.empty())
                    faults << where + QStringLiteral(": Insert made no row and said nothing");
                // A value typed is stored into the new row, or refused with a reason.
                if (filled && way.filled == Filled::Typed && !told) {
                    const bool holds = std::any_of(newRows.begin(), newRows.end(), [](const StoredRow* r) {
                        return std::any_of(r->values.begin(), r->values.end(),
                                           [](const auto& v) { return v.second == QLatin1String("7") || v.second.startsWith(QLatin1String("7.")); });
                    });
                    if (!holds) faults << where + QStringLiteral(": the value typed is in no new row and nothing was said");
                }
                if (filled && way.filled == Filled::Picked && !told && newRows.empty())
                    faults << where + QStringLiteral(": the item picked was neither stored nor refused");
                // A row made by Insert is as complete as one "+" makes.
                for (const auto& [table, rows] : change.added) {
                    if (bookkeeping(table)) continue;
                    for (const StoredRow* r : rows) {
                        if (way.made == Made::Plus) {
                            std::set<QString> cols;
                            for (const auto& [name, value] : r->values) cols.insert(name);
                            auto& fills = plusFills[table];
                            if (fills.empty()) fills = cols;
                            else {
                                std::set<QString> both;
                                std::set_intersection(fills.begin(), fills.end(), cols.begin(), cols.end(),
                                                      std::inserter(both, both.begin()));
                                fills = both;
                            }
                        } else {
                            for (const QString& name : plusFills[table])
                                if (!r->values.count(name))
                                    faults << where + QStringLiteral(": the new row of %1 lacks %2, which \"+\" fills").arg(table, name);
                        }
                    }
                }
            }
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_GT(stored, 5);
    EXPECT_GT(refused, 5);
}

namespace {
// Whether some row of `rows` holds both texts (a number as stored, "71" or "71.0").
bool holds(const std::vector<const StoredRow*>& rows, const QStringList& texts) {
    return std::any_of(rows.begin(), rows.end(), [&](const StoredRow* r) {
        return std::all_of(texts.begin(), texts.end(), [&](const QString& t) {
            return std::any_of(r->values.begin(), r->values.end(), [&](const auto& v) {
                return v.second == t || v.second == t + QStringLiteral(".0");
            });
        });
    });
}

// The line pasted on a page, from the first cell a value can be typed into, and whether the row
// "+" made is complete with it (a plot needs its district, type and area besides: refused then,
// with the reason, and the new row stays for the user to complete).
struct PastedLine {
    QStringList values;
    bool stored;
};
PastedLine pastedLine(const QString& page) {
    static const std::map<QString, PastedLine> lines = {
        {QStringLiteral("frmAnalogs"), {{QStringLiteral("Аналог 71"), QStringLiteral("63:01:0101001:78"), QStringLiteral("1500")}, true}},
        {QStringLiteral("frmParcels"), {{QStringLiteral("68:01:0000009:0001"), QStringLiteral("68:01:0000009")}, false}},
        {QStringLiteral("frmZors"), {{QStringLiteral("Хозяйство 71")}, true}},
        {QStringLiteral("frmZorPochvy"), {{QStringLiteral("71")}, false}},   // its costs are picked
        {QStringLiteral("frmZatraty"), {{QStringLiteral("Затраты 71"), QStringLiteral("71"), QStringLiteral("72")}, true}},
        {QStringLiteral("frmAgroZone"), {{QStringLiteral("71"), QStringLiteral("72")}, true}},
        {QStringLiteral("frmRegPochvy"), {{QStringLiteral("71"), QStringLiteral("Почва 71")}, true}},
    };
    const auto it = lines.find(page);
    return it != lines.end() ? it->second : PastedLine{{QStringLiteral("71"), QStringLiteral("72")}, true};
}
}  // namespace

// A block pasted into the row that "+" has just made, on every page with "+": one line goes into
// that row, stored as the row is left (or refused with the reason where the row needs more, the
// new row staying); a block of two lines is refused with its reason and the new row stays.
TEST_F(NewRowTest, ABlockPastedIntoTheRowThePlusMadeFillsItOrIsRefusedWithItsReason) {
    ModalCloser closer;
    int pages = 0;
    for (TPageBase* page : RegisteredPages()) {
        QToolButton* plus = page->NewRowButton();
        if (!plus) continue;
        const PageAction& action = page->Row().actions.front();
        SCOPED_TRACE(page->objectName().toStdString());
        ++pages;
        for (const int lines : {1, 2}) {
            SCOPED_TRACE(lines == 1 ? "one line" : "two lines");
            show(action);
            grid::TTavDBGrid* g = page->Grid();
            db::DataSet* ds = page->PageDataSet();
            ASSERT_TRUE(g && ds && ds->isActive());
            enterEditMode(page);
            asUser([&] { QTest::mouseClick(plus, Qt::LeftButton); });
            ASSERT_TRUE(ds->state() == db::DataSetState::Insert || ds->newRowHeld()) << "\"+\" made a new row in edit";
            const int first = firstColumn(g, typable);
            ASSERT_GE(first, 0);
            const PastedLine pasted = pastedLine(page->objectName());
            const QStringList& values = pasted.values;
            const QString line = values.join(QLatin1Char('\t'));
            const QString block = lines == 1 ? line + QStringLiteral("\r\n") : line + QLatin1Char('\n') + line;
            g->SetCol(first);
            const ProjectRows before = projectRows();
            shown.clear();
            QApplication::clipboard()->setText(block);
            asUser([&] { QTest::keyClick(keyTarget(g), Qt::Key_V, Qt::ControlModifier); });
            const ProjectRows after = projectRows();
            const ProjectChange change = compare(before, after);
            if (lines == 1) {
                // The user goes on to the next row: the new row is stored as it is left.
                if (shown.empty()) asUser([&] { QTest::keyClick(keyTarget(g), Qt::Key_Down); });
                const ProjectChange left = compare(before, projectRows());
                if (pasted.stored) {
                    EXPECT_EQ(shown, std::vector<QString>());
                    EXPECT_FALSE(ds->isEditing()) << "stored";
                    // The row "+" stored at once is the new row, and the only one that changes.
                    std::vector<const StoredRow*> rows;
                    const ProjectRows now = projectRows();
                    for (const QString& changed : left.changed) {
                        const QStringList parts = changed.split(QLatin1Char(' '));
                        if (parts.size() == 2) rows.push_back(&now.at(parts[0]).at(parts[1].toLongLong()));
                    }
                    EXPECT_LE(left.changed.size(), 1) << left.changed.join(", ").toStdString();
                    for (const auto& [table, added] : compare(before, now).added)
                        if (!bookkeeping(table)) rows.insert(rows.end(), added.begin(), added.end());
                    EXPECT_TRUE(holds(rows, values)) << "the new row holds the block";
                } else {
                    ASSERT_FALSE(shown.empty()) << "the incomplete row refused";
                    for (const QString& m : shown) {
                        EXPECT_FALSE(technical(m)) << m.toStdString();
                        EXPECT_FALSE(m.contains(QStringLiteral("не принята"))) << "a refusal without its reason: " << m.toStdString();
                    }
                    EXPECT_TRUE(ds->state() == db::DataSetState::Insert || ds->newRowHeld()) << "the new row stays";
                    EXPECT_EQ(left.changed, QStringList());
                }
            } else {
                ASSERT_EQ(shown.size(), 1u);
                EXPECT_TRUE(shown[0].startsWith(QStringLiteral("Вставка отменена, ничего не изменено: новая строка принимает одну строку")))
                    << shown[0].toStdString();
                EXPECT_TRUE(ds->state() == db::DataSetState::Insert || ds->newRowHeld()) << "the new row stays";
                EXPECT_EQ(change.changed, QStringList());
            }
            asUser([&] { leaveEditMode(page); });
        }
    }
    EXPECT_GE(pages, 6);
}

// On every page with "+", a key typed into the row "+" made: each column that names that key (its
// list picks the key) shows the key's own name as soon as the key is typed, none for a key the
// list does not hold, and the list opened on it holds that name, never the name of the row the
// placeholder came from.
TEST_F(NewRowTest, TheNameColumnsOfTheRowPlusMadeFollowTheKeysTypedIntoIt) {
    ModalCloser closer;
    QStringList faults;
    int checked = 0;
    for (TPageBase* page : RegisteredPages()) {
        for (const PageAction& action : page->Row().actions) {
            SCOPED_TRACE(page->objectName().toStdString() + " " + action.name);
            show(action);
            grid::TTavDBGrid* g = page->Grid();
            QToolButton* plus = page->NewRowButton();
            if (!g || !page->PageDataSet() || !plus || !plus->isVisibleTo(page)) continue;
            // The pairs (key column, name column) of the grid.
            std::vector<std::pair<int, int>> pairs;
            for (int n = 0; n < g->GetColCount(); ++n) {
                const grid::TTavDataColumn* named = g->Column(n);
                if (!named || named->KeyFieldName.isEmpty() || named->PickListSQL.isEmpty() || g->ColWidth(n) == 0) continue;
                for (int k = g->FixedCols; k < g->GetColCount(); ++k) {
                    const grid::TTavDataColumn* key = g->Column(k);
                    if (key->Field.Field && key->Field.Field->fieldName().compare(named->KeyFieldName, Qt::CaseInsensitive) == 0 &&
                        typable(g, k))
                        pairs.emplace_back(k, n);
                }
            }
            if (pairs.empty()) continue;
            enterEditMode(page);
            plus->setEnabled(true);
            asUser([&] { QTest::mouseClick(plus, Qt::LeftButton); });
            ASSERT_TRUE(page->PageDataSet()->newRowHeld() || page->PageDataSet()->state() == db::DataSetState::Insert);
            for (const auto& [k, n] : pairs) {
                const QString where = page->objectName() + QLatin1Char(' ') + g->Column(n)->Field.Field->fieldName();
                std::map<qint64, QString> names;
                db::Statement list = dm->ADOConnection.prepare(g->Column(n)->PickListSQL);
                while (list.step()) names.emplace(list.int64(0), list.text(1));
                ASSERT_FALSE(names.empty()) << where.toStdString();
                // A key other than the placeholder's, when the list has one, then one it does not hold.
                const QString shownBefore = g->Column(n)->Field.GetDisplayText();
                qint64 other = names.begin()->first;
                for (const auto& [id, name] : names)
                    if (name != shownBefore) other = id;
                const qint64 absent = names.rbegin()->first + 1000;
                for (const qint64 typed : {other, absent}) {
                    const QString expected = names.count(typed) ? names.at(typed) : QString();
                    g->SetCol(k);
                    asUser([&] {
                        QTest::keyClicks(keyTarget(g), QString::number(typed));
                        QTest::keyClick(keyTarget(g), Qt::Key_Tab);
                    });
                    ++checked;
                    if (g->Column(n)->Field.GetDisplayText() != expected)
                        faults << QStringLiteral("%1: key %2 typed, the name shown is \"%3\", not \"%4\"")
                                      .arg(where)
                                      .arg(typed)
                                      .arg(g->Column(n)->Field.GetDisplayText(), expected);
                    g->SetCol(n);
                    asUser([&] { QTest::keyClick(g, Qt::Key_F2); });
                    if (g->EditorMode() && g->Editor->text() != expected)
                        faults << QStringLiteral("%1: key %2 typed, the list opens on \"%3\", not \"%4\"")
                                      .arg(where)
                                      .arg(typed)
                                      .arg(g->Editor->text(), expected);
                    asUser([&] { g->HideEditor(); });
                }
            }
            asUser([&] { leaveEditMode(page); });
            hideOtherWindows();
        }
    }
    EXPECT_TRUE(faults.isEmpty()) << faults.join(QLatin1Char('\n')).toStdString();
    EXPECT_GE(checked, 18) << "the soil varieties' type, structure, suitability and six signs, twice each";
}
