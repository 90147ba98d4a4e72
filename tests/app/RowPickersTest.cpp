// The pickers a page's grid opens from a row ("…" of a cell: the address tree, the segment
// choice, the file chooser), used as a user does from a new row left untouched, a new row with
// one field typed and a stored row: what is picked goes into that row, a new row stays being
// inserted, and no other row of the project changes. Then the first plot of an empty project
// typed by hand through the all-plots page.
#include "DialogScript.h"
#include "PageDriving.h"
#include "SeededProject.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "agro/forms/formZors.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formTreeKLADR.h"
#include "core/shell/pages/PageBase.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "registers/pages/formParcels.h"
#include "registers/pages/formSegments.h"
#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <gtest/gtest.h>
#include <map>

using namespace velm;
using namespace pagedriving;

namespace {

const QString kDistrictB = QStringLiteral("6800200000000");  // not the district of any seeded plot
const QString kDistrictC = QStringLiteral("6800300000000");
constexpr qint64 kSegment = 77;
const QString kChosenFile = QStringLiteral("/srv/docs/report-17.pdf");

enum class Picker { AddressTree, SegmentChoice, FileChooser };
enum class RowKind { NewUntouched, NewTyped, Stored };
enum class NewRowBy { InsertKey, PlusButton };

struct PickerCase {
    const char* action;
    const char* column;       // the field of the column with the "…"
    Picker picker;
    const char* written;      // the list's field that takes the pick
    const char* table;        // the table that stores it, and its key as the list reads it
    const char* tableKey;
    const char* listKey;
    const char* typedColumn;  // a column a user types into a new row; null: none on this page
    const char* typed;
    bool plusButton;          // the page makes a new row with its "+" as well
};

// Every "…" a page's grid opens from a row. The register pages of one type make no new plot (a
// plot is added on the all-plots page): there only the stored row has a picker to use.
const PickerCase kCases[] = {
    {"aParcels", "KLADRAddress", Picker::AddressTree, "KLADR", "Parcels", "ID", "ID", "CadastralNo2", "68:01:0000009:0001", true},
    {"aParcels", "NameVRI", Picker::SegmentChoice, "SegmentID", "Parcels", "ID", "ID", "CadastralNo2", "68:01:0000009:0001", true},
    {"aType1", "KLADRAddress", Picker::AddressTree, "KLADR", "Parcels", "ID", "ParcelID", nullptr, nullptr, false},
    {"aType2", "File", Picker::FileChooser, "FileName", "Type2", "ParcelID", "ParcelID", nullptr, nullptr, false},
    {"aType4", "File", Picker::FileChooser, "FileName", "Type4", "ParcelID", "ParcelID", nullptr, nullptr, false},
    {"aZors", "KLADRAddress", Picker::AddressTree, "KLADR", "Zors", "ID", "ID", "Name", "Luch 9", true},
};

// What the picker is to choose: a value the row does not hold already.
QVariant expectedValue(Picker p, const QVariant& current) {
    switch (p) {
    case Picker::AddressTree: return current.toString() == kDistrictB ? kDistrictC : kDistrictB;
    case Picker::SegmentChoice: return kSegment;
    case Picker::FileChooser: return QStringLiteral("report-17.pdf");
    }
    return {};
}

// The rows added, removed or changed, as "table rowid", leaving out the history of operations.
QStringList changedRows(const ProjectRows& before, const ProjectRows& after) {
    const ProjectChange change = compare(before, after);
    QStringList out;
    for (const QString& row : change.changed)
        if (!row.startsWith(QLatin1String("Logs "))) out << row;
    for (const auto& [table, rows] : change.added)
        if (table != QLatin1String("Logs")) out << table + QStringLiteral(" added (%1)").arg(rows.size());
    return out;
}

class RowPickers : public ::testing::Test {
protected:
    void start(bool seeded) {
        ASSERT_TRUE(program.start([this](const QString& text, int kind) {
            // A question before a change (the soil values a new land user makes stale) is agreed
            // to, as a user going on does; anything else the user is told is seen by the test.
            if ((kind & ~MB_DEFBUTTON2) == MB_QUESTION) return int(ID_YES);
            shown.push_back(text);
            return int(ID_OK);
        }));
        const QString path = projectDir.file("p.velm");
        if (seeded) {
            SeedProject(path);
            db::Connection c(path);
            c.exec("INSERT INTO Segments (ID, NameVRI, CodeCalcVRI, CodeVRI, SegmentNo) VALUES (77, 'Жилая застройка', '2', '2.1', 12)");
        } else {
            schema::WriteTemplate(path);
            db::Connection c(path);
            c.exec("UPDATE ProjectData2 SET VarValue = '6800000000000' WHERE VarName = 'KLADR'");
        }
        // The file chooser is a window of its own: the focus leaves the page for it while the
        // user looks for the file.
        previousFileHook = SetFileDialogHook([](FileDialogKind, const QString&) {
            QDialog chooser(WndMain);
            chooser.setObjectName(QStringLiteral("fileChooser"));
            chooser.show();
            chooser.activateWindow();
            EXPECT_TRUE(QTest::qWaitForWindowActive(&chooser));
            chooser.close();
            return kChosenFile;
        });
        ASSERT_TRUE(program.open(projectDir.dir.path(), "p.velm"));
        WndMain->resize(1280, 800);
        WndMain->activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(WndMain));
    }
    void TearDown() override {
        SetFileDialogHook(previousFileHook);
        program.stop();
    }
    TPageBase* show(const char* action) {
        WndMain->ApplicationEventsIdle();
        QAction* a = WndMain->Action(QString::fromLatin1(action));
        if (!a) return nullptr;
        a->trigger();
        WndMain->ApplicationEventsIdle();
        return qobject_cast<TPageBase*>(WndMain->CurrentPage);
    }
    static int columnOf(grid::TTavDBGrid* g, const char* field) {
        for (int c = g->FixedCols; c < g->GetColCount(); ++c)
            if (g->Column(c)->Field.Field && g->Column(c)->Field.Field->fieldName() == QLatin1String(field)) return c;
        return -1;
    }
    // Clicks the cell of `field` in the current row, scrolled into view.
    static void clickCell(grid::TTavDBGrid* g, const char* field) {
        const int c = columnOf(g, field);
        ASSERT_GE(c, 0) << field;
        g->SetCol(c);
        const QRect cell = g->CellRect(c, g->Row());
        ASSERT_FALSE(cell.isEmpty()) << field;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, cell.center());
        ASSERT_EQ(g->Col(), c) << field;
    }
    static void press(grid::TTavDBGrid* g, Qt::Key key) {
        QTest::keyClick(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g), key);
    }
    // Opens the picker of the current cell with its "…" and picks in it as a user.
    void pick(grid::TTavDBGrid* g, Picker picker, const QVariant& choice) {
        ASSERT_TRUE(g->EditorMode()) << "the cell's editor with its button";
        QToolButton* button = g->Editor->findChild<QToolButton*>();
        ASSERT_TRUE(button && button->isVisible()) << "the cell's \"…\"";
        std::unique_ptr<DialogScript> script;
        bool chosen = false;
        if (picker == Picker::SegmentChoice) {
            script = std::make_unique<DialogScript>();
            script->then("frmSegments", [&chosen](QWidget*) {
                ASSERT_TRUE(dm->adtSegments->locate(QStringLiteral("ID"), kSegment));
                QTest::mouseClick(frmSegments->tbSelect, Qt::LeftButton);
                chosen = true;
            });
        }
        QTest::mouseClick(button, Qt::LeftButton);
        if (picker == Picker::AddressTree) {
            ASSERT_TRUE(frmTreeKLADR->isVisible()) << "the address tree dropped";
            frmTreeKLADR->SelectCode(choice.toString());
            QTreeWidget* tree = frmTreeKLADR->TreeKLADR;
            ASSERT_TRUE(tree->currentItem());
            QTest::mouseClick(tree->viewport(), Qt::LeftButton, {}, tree->visualItemRect(tree->currentItem()).center());
            EXPECT_FALSE(frmTreeKLADR->isVisible());
        }
        if (script) EXPECT_TRUE(chosen && script->finished()) << "the segment chosen";
    }

    StartedProgram program;
    TestDir projectDir;
    std::vector<QString> shown;
    FileDialogHook previousFileHook;
};

// A row being inserted, or one its page's "+" stored at once and holds until it is completed.
bool isNewRow(const db::DataSet* ds) { return ds->state() == db::DataSetState::Insert || ds->newRowHeld(); }

const char* kindName(RowKind k) {
    switch (k) {
    case RowKind::NewUntouched: return "new row, untouched";
    case RowKind::NewTyped: return "new row, one field typed";
    case RowKind::Stored: return "stored row";
    }
    return "";
}

}  // namespace

TEST_F(RowPickers, EveryPickerWritesIntoTheRowItWasOpenedFrom) {
    start(true);
    int newRows = 0;
    for (const PickerCase& pc : kCases)
        for (RowKind kind : {RowKind::NewUntouched, RowKind::NewTyped, RowKind::Stored})
            for (NewRowBy by : {NewRowBy::InsertKey, NewRowBy::PlusButton}) {
                const bool newRow = kind != RowKind::Stored;
                if ((!newRow && by == NewRowBy::PlusButton) || (by == NewRowBy::PlusButton && !pc.plusButton) ||
                    (kind == RowKind::NewTyped && !pc.typedColumn))
                    continue;
                SCOPED_TRACE(std::string(pc.action) + " " + pc.column + ", " + kindName(kind) +
                             (newRow ? (by == NewRowBy::PlusButton ? " by \"+\"" : " by Insert") : ""));
                TPageBase* page = show(pc.action);
                ASSERT_TRUE(page && page->isVisible());
                grid::TTavDBGrid* g = page->Grid();
                db::DataSet* ds = page->PageDataSet();
                ASSERT_TRUE(g && ds && ds->isActive() && !ds->isEmpty());
                ASSERT_TRUE(page->tbEdit && page->tbEdit->isEnabled());
                if (!page->tbEdit->isChecked()) QTest::mouseClick(page->tbEdit, Qt::LeftButton);
                ASSERT_TRUE(g->RequestedOptions & grid::goEditing) << "the grid takes edits";
                ds->first();
                const QVariant storedKey = ds->field(QLatin1String(pc.listKey)).value();
                const ProjectRows before = projectRows();
                shown.clear();

                if (newRow) {
                    if (by == NewRowBy::PlusButton) {
                        QToolButton* plus = page->NewRowButton();
                        ASSERT_TRUE(plus && plus->isVisible());
                        QTest::mouseClick(plus, Qt::LeftButton);
                    } else {
                        clickCell(g, pc.column);
                        QTest::keyClick(g, Qt::Key_Insert);
                    }
                    // A page may refuse a new row; it then has nothing to pick for.
                    if (!isNewRow(ds)) {
                        EXPECT_EQ(changedRows(before, projectRows()), QStringList());
                        EXPECT_FALSE(shown.empty()) << "the refusal says why";
                        shown.clear();
                        QTest::mouseClick(page->tbEdit, Qt::LeftButton);
                        continue;
                    }
                    ++newRows;
                    if (kind == RowKind::NewTyped) {
                        clickCell(g, pc.typedColumn);
                        QTest::keyClicks(g->EditorMode() ? static_cast<QWidget*>(g->Editor) : static_cast<QWidget*>(g),
                                         QString::fromUtf8(pc.typed));
                    }
                }
                clickCell(g, pc.column);
                ASSERT_EQ(isNewRow(ds), newRow) << "the new row is there to pick for";
                // A page whose "+" stores its new row at once has added that row: no other changes.
                const ProjectRows made = projectRows();
                const QVariant expected = expectedValue(pc.picker, ds->field(QLatin1String(pc.written)).value());
                pick(g, pc.picker, expected);

                if (newRow) {
                    EXPECT_TRUE(isNewRow(ds)) << "the new row stays";
                    EXPECT_EQ(ds->field(QLatin1String(pc.written)).value().toString(), expected.toString());
                    if (kind == RowKind::NewTyped)
                        EXPECT_EQ(ds->field(QLatin1String(pc.typedColumn)).asString(), QString::fromUtf8(pc.typed));
                    // The cell shows what the row now holds.
                    if (pc.picker != Picker::SegmentChoice)
                        EXPECT_EQ(g->Editor->text(), ds->field(QLatin1String(pc.column)).asString());
                    else
                        EXPECT_EQ(g->Editor->text(), QStringLiteral("Жилая застройка"));
                    EXPECT_EQ(changedRows(made, projectRows()), QStringList()) << "nothing stored into another row";
                    press(g, Qt::Key_Escape);
                    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
                } else {
                    EXPECT_EQ(ds->field(QLatin1String(pc.listKey)).value(), storedKey) << "still on the row";
                    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
                    EXPECT_FALSE(page->InEditMode());
                    EXPECT_EQ(dm->ADOConnection
                                  .scalar(QStringLiteral("SELECT [%1] FROM [%2] WHERE [%3] = ?1").arg(pc.written, pc.table, pc.tableKey),
                                          {storedKey})
                                  .toString(),
                              expected.toString());
                    const QStringList changed = changedRows(before, projectRows());
                    EXPECT_EQ(changed.size(), 1) << changed.join(", ").toStdString();
                    EXPECT_TRUE(changed.value(0).startsWith(QLatin1String(pc.table) + QLatin1Char(' '))) << changed.join(", ").toStdString();
                }
                EXPECT_EQ(shown, std::vector<QString>());
            }
    EXPECT_GT(newRows, 0);
}

// A new project's first plot, typed by hand on the all-plots page: "+", the district from the
// tree, the number, the type and the area, stored when the edit ends.
TEST_F(RowPickers, TheFirstPlotOfAnEmptyProjectIsTypedByHand) {
    start(false);
    TPageBase* page = show("aParcels");
    ASSERT_TRUE(page == frmParcels && page->isVisible());
    grid::TTavDBGrid* g = page->Grid();
    db::DataSet* ds = page->PageDataSet();
    ASSERT_TRUE(g && ds && ds->isActive() && ds->isEmpty());
    QTest::mouseClick(frmParcels->tbAdd, Qt::LeftButton);
    ASSERT_EQ(ds->state(), db::DataSetState::Insert);
    ASSERT_TRUE(page->InEditMode());

    clickCell(g, "KLADRAddress");
    pick(g, Picker::AddressTree, kDistrictB);
    ASSERT_EQ(ds->state(), db::DataSetState::Insert);
    EXPECT_EQ(ds->field("KLADR").asString(), kDistrictB);
    EXPECT_FALSE(g->Editor->text().isEmpty()) << "the district's name in the cell";
    const struct {
        const char* field;
        const char* text;
    } typed[] = {{"CadastralNo2", "68:02:0000001:0001"}, {"CalcNo", "2"}, {"Area", "1500"}};
    for (const auto& t : typed) {
        clickCell(g, t.field);
        QTest::keyClicks(g->Editor, QString::fromUtf8(t.text));
    }
    clickCell(g, "KLADRAddress");  // the last value written back
    WndMain->ApplicationEventsIdle();  // the buttons follow the row, as between two user actions
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    EXPECT_FALSE(page->InEditMode());
    EXPECT_EQ(shown, std::vector<QString>());

    db::Statement st = dm->ADOConnection.prepare("SELECT CadastralNo2, CalcNo, Area, KLADR FROM Parcels");
    ASSERT_TRUE(st.step()) << "the plot stored";
    EXPECT_EQ(st.text(0), "68:02:0000001:0001");
    EXPECT_EQ(st.int64(1), 2);
    EXPECT_DOUBLE_EQ(st.value(2).toDouble(), 1500);
    EXPECT_EQ(st.text(3), kDistrictB);
    EXPECT_FALSE(st.step()) << "one plot";
    EXPECT_EQ(dm->ADOConnection.scalar("SELECT COUNT(*) FROM Type2").toInt(), 1) << "listed under its type";
    EXPECT_EQ(ds->recordCount(), 1);
}
