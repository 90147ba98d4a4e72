/*
 * Fingerprints the open project's tables and rows so that a test can tell what an action wrote,
 * and drives the main window the way a user does: showing a page through its ribbon action,
 * finding a grid column, opening a cell editor, and clearing away stray windows and modal dialogs.
 * Digests and row maps come from the same value encoding, so a null never matches any text.
 * SeededPages::startSeeded must run before any helper that reads `dm` or `WndMain`, and TearDown
 * restores the file-dialog hook it replaced.
 */
#include "PageDriving.h"
#include "SeededProject.h"
#include "platform/AppMessageBox.h"
#include "core/DataMode.h"
#include "core/shell/MainWindow.h"
#include "core/shell/pages/PageBase.h"
#include "core/shell/pages/PageTable.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Connection.h"
#include "platform/db/Statement.h"
#include <QAction>
#include <QApplication>
#include <QCryptographicHash>
#include <QDialog>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

using namespace velm;

namespace pagedriving {

namespace {
// Lists the user tables sorted by name, leaving out SQLite's own tables.
QStringList projectTables() {
    QStringList tables;
    for (db::Statement st = dm->ADOConnection.prepare(
             "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite%' ORDER BY name");
         st.step();)
        tables << st.text(0);
    return tables;
}

void addValue(QCryptographicHash& h, const db::Statement& st, int i) {
    // A null is written as a marker that starts with byte 1, so it never matches the text "null".
    h.addData(st.isNull(i) ? QByteArray("\x01null") : st.value(i).toString().toUtf8());
    // A zero byte after each value keeps ("ab","c") and ("a","bc") apart; the explicit size is
    // needed, because a literal alone would give an empty array.
    h.addData(QByteArray("\x00", 1));
}
}  // namespace

TableDigests projectDigest() {
    TableDigests out;
    for (const QString& table : projectTables()) {
        QCryptographicHash h(QCryptographicHash::Sha1);
        // Ordering by rowid makes the digest depend only on the contents, not on the order SQLite
        // returns rows in.
        for (db::Statement st = dm->ADOConnection.prepare(QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(table));
             st.step();)
            for (int i = 0; i < st.columnCount(); ++i) addValue(h, st, i);
        out[table] = h.result();
    }
    return out;
}

QStringList changedTables(const TableDigests& before, const TableDigests& after) {
    QStringList changed;
    for (const auto& [table, digest] : after)
        if (!before.count(table) || before.at(table) != digest) changed << table;
    return changed;
}

ProjectRows projectRows() {
    ProjectRows out;
    for (const QString& table : projectTables()) {
        auto& rows = out[table];
        for (db::Statement st = dm->ADOConnection.prepare(QStringLiteral("SELECT rowid, * FROM [%1]").arg(table)); st.step();) {
            StoredRow row;
            QCryptographicHash h(QCryptographicHash::Sha1);
            // Column 0 is the rowid, so it is kept out of the digest and out of the values.
            for (int i = 1; i < st.columnCount(); ++i) {
                addValue(h, st, i);
                if (!st.isNull(i)) row.values[st.columnName(i)] = st.value(i).toString();
            }
            row.digest = h.result();
            rows[st.int64(0)] = std::move(row);
        }
    }
    return out;
}

ProjectChange compare(const ProjectRows& before, const ProjectRows& after) {
    ProjectChange c;
    for (const auto& [table, rows] : before) {
        const auto now = after.find(table);
        for (const auto& [rowid, row] : rows) {
            // For example, row 3 of Analogs missing from `after` gives "Analogs 3 removed"; if it
            // is present with a different digest, the entry is just "Analogs 3".
            const bool gone = now == after.end() || !now->second.count(rowid);
            if (gone || now->second.at(rowid).digest != row.digest)
                c.changed << table + QLatin1Char(' ') + QString::number(rowid) + (gone ? QStringLiteral(" removed") : QString());
        }
    }
    for (const auto& [table, rows] : after) {
        const auto was = before.find(table);
        for (const auto& [rowid, row] : rows)
            if (was == before.end() || !was->second.count(rowid)) c.added[table].push_back(&row);
    }
    return c;
}

void showAction(const char* name) {
    // Runs the idle enabling first, so the action's state is current before it is forced on.
    WndMain->ApplicationEventsIdle();
    QAction* a = WndMain->Action(QString::fromUtf8(name));
    ASSERT_NE(a, nullptr) << name;
    // Forced on, so a page can be shown even in a role whose rules disable its action.
    a->setEnabled(true);
    a->trigger();
    QCoreApplication::processEvents();
    WndMain->ApplicationEventsIdle();
}

TPageBase* shownPage() {
    // Returns the first visible page in registration order.
    for (TPageBase* p : RegisteredPages())
        if (p->isVisible()) return p;
    return nullptr;
}

int columnOf(grid::TTavDBGrid& grid, const char* field) {
    for (int c = 0; c < grid.GetColCount(); ++c)
        if (grid.Column(c)->Field.Field && grid.Column(c)->Field.Field->fieldName() == QLatin1String(field)) return c;
    return -1;
}

void findShownColumn(const char* field, ShownColumn& out) {
    out.page = shownPage();
    ASSERT_NE(out.page, nullptr);
    out.grid = out.page->Grid();
    ASSERT_NE(out.grid, nullptr);
    out.rows = out.page->PageDataSet();
    ASSERT_TRUE(out.rows && out.rows->recordCount() > 0);
    out.col = columnOf(*out.grid, field);
    ASSERT_GE(out.col, 0) << field;
}

void openCellEditor(TPageBase& page, int col) {
    grid::TTavDBGrid* g = page.Grid();
    ASSERT_NE(g, nullptr);
    ASSERT_NE(page.tbEdit, nullptr) << "the page has no edit button";
    QTest::mouseClick(page.tbEdit, Qt::LeftButton);
    ASSERT_TRUE(page.tbEdit->isChecked());
    g->setFocus();
    // Puts the grid on the current row so that the editor opens on the cell the test chose.
    g->MoveColRow(col, g->Row(), true, true);
    g->ShowEditor();
    ASSERT_TRUE(g->EditorMode());
    g->Editor->setFocus();
    g->Editor->selectAll();
}

void hideOtherWindows() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != WndMain && w->isVisible() && !w->inherits("QMenu") && !w->isModal()) w->hide();
}

ModalCloser::ModalCloser() {
    // Polls every 20 ms and rejects only widgets that are QDialogs; other modal widgets are
    // neither closed nor counted.
    QObject::connect(&timer_, &QTimer::timeout, [this] {
        if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++closed;
            d->reject();
        }
    });
    timer_.start(20);
}

void SeededPages::startSeeded(const std::function<void(const QString& path)>& prepare) {
    ASSERT_TRUE(program.start([this](const QString& text, int kind) {
        shown.push_back(text);
        // The default-button flag is masked off, so a question that defaults to its second button
        // is still answered yes.
        const int question = kind & ~MB_DEFBUTTON2;
        return question == MB_QUESTION || question == MB_ERROR_YESNO ? int(ID_YES) : int(ID_OK);
    }));
    const QString path = projectDir.file("p.velm");
    SeedProject(path);
    if (prepare) prepare(path);
    // The hook reads `chosenFile` each time it is called, so a test can change that answer after
    // startup.
    previousFileHook = SetFileDialogHook([this](FileDialogKind, const QString&) { return chosenFile; });
    ASSERT_TRUE(program.open(projectDir.dir.path(), "p.velm"));
    WndMain->resize(1280, 800);
}

void SeededPages::TearDown() {
    SetFileDialogHook(previousFileHook);
    program.stop();
}

}  // namespace pagedriving
