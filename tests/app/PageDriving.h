// What the tests that drive every page over a seeded project share: the project's rows before and
// after an action, showing a page as the ribbon does, and closing what a page opens beside it.
#pragma once
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/shell/FileDialogs.h"
#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <map>
#include <vector>

namespace velm {
struct PageAction;
class TPageBase;
namespace grid { class TTavDBGrid; }
namespace db {
class DataSet;
}
}  // namespace velm

namespace pagedriving {

// One digest per table of every row of the open project.
using TableDigests = std::map<QString, QByteArray>;
TableDigests projectDigest();
// The tables whose rows differ.
QStringList changedTables(const TableDigests& before, const TableDigests& after);

// Every row of every table of the open project by its rowid: a digest of its values, and the
// values as text.
struct StoredRow {
    QByteArray digest;
    std::map<QString, QString> values;  // column -> text; null columns left out
};
using ProjectRows = std::map<QString, std::map<qint64, StoredRow>>;
ProjectRows projectRows();

// What an action did to the project: the rows that were there and changed or went, and the rows added.
struct ProjectChange {
    QStringList changed;                                     // "table rowid", " removed" after a row gone
    std::map<QString, std::vector<const StoredRow*>> added;  // table -> rows (pointing into `after`)
};
ProjectChange compare(const ProjectRows& before, const ProjectRows& after);

// Shows a page through its action as the ribbon does, the action enabled whatever the rules say
// now; a grid made as the page first shows is shown by the next turn of the event loop.
void showAction(const char* name);

// The page the main window shows; null when it shows none.
velm::TPageBase* shownPage();
// The column of a grid that shows the field; -1 when none does.
int columnOf(velm::grid::TTavDBGrid& grid, const char* field);
// The shown page with its grid and rows, and the grid's column of a field: where a test that
// types into a cell of the page starts.
struct ShownColumn {
    velm::TPageBase* page = nullptr;
    velm::grid::TTavDBGrid* grid = nullptr;
    velm::db::DataSet* rows = nullptr;
    int col = -1;
};
// Fills `out` from the page shown; fails the test when no page is shown, it has no grid or no
// rows, or no column of its grid shows the field: call it inside ASSERT_NO_FATAL_FAILURE.
void findShownColumn(const char* field, ShownColumn& out);
// Starts to edit a cell of a page as the user does: the page's edit button pressed, the grid on
// the current row's cell of column `col`, its editor open on it with the text selected, so that
// what is typed next replaces the value. Fails the test when the page does not get there: call
// it inside ASSERT_NO_FATAL_FAILURE.
void openCellEditor(velm::TPageBase& page, int col);

// Hides the windows a page or dialog opened beside the main window (find, charts, the dropped
// address tree); the modal dialogs being filled stay.
void hideOtherWindows();

// Rejects every modal dialog that opens while the test drives the pages.
class ModalCloser {
public:
    ModalCloser();
    int closed = 0;

private:
    QTimer timer_;
};

// The program started with a seeded project open in its window at 1280×800. The user says yes to
// every question (whatever that leads to must be refused on its own); what the user is told is
// kept in `shown`. The file chooser answers with what `chosenFile` holds.
class SeededPages : public ::testing::Test {
protected:
    // Seeds the project, lets `prepare` change its file, then opens it.
    void startSeeded(const std::function<void(const QString& path)>& prepare = {});
    void TearDown() override;

    StartedProgram program;
    TestDir projectDir;
    std::vector<QString> shown;
    QString chosenFile;
    velm::FileDialogHook previousFileHook;
};

}  // namespace pagedriving
