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

namespace velm { struct PageAction; }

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
