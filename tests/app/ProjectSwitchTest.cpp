// An edit typed into one project and not yet stored stays in that project, whichever way the user
// goes to another: a recent item, "Открыть...", a new project, save as, or the close. It is
// settled first where it was typed (stored with "Да" to the question the store asks, dropped
// with "Нет"), that project is closed, and only then is the next one opened, which gets nothing
// of it. With nothing open afterwards (the next login cancelled) the file commands are there.
#include "DialogScript.h"
#include "PageDriving.h"
#include "SeededProject.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/MainWindow.h"
#include "core/shell/Ribbon.h"
#include "core/shell/pages/PageBase.h"
#include "core/shell/pages/PageTable.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include <QAction>
#include <QComboBox>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>
#include <functional>
#include <map>

using namespace velm;

namespace {

// Every row of every table of a project file, as text, read by a connection of its own; the
// history of operations is left out (a stored edit is recorded there, as it should be).
using FileRows = std::map<QString, QStringList>;
// The rows of the file's tables. A file the test did not make (the installed template) is read as it
// lies, without a lock, a log or a change of its journal mode.
enum class Made { ByTheTest, Elsewhere };
FileRows fileRows(const QString& path, const QStringList& only = {}, Made made = Made::ByTheTest) {
    FileRows out;
    db::Connection c(path, made == Made::ByTheTest ? db::Connection::Mode::ReadWrite
                                                   : db::Connection::Mode::ReadOnlyFileAlone);
    QStringList tables;
    for (db::Statement st = c.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table' AND "
                                                     "name NOT LIKE 'sqlite_%' ORDER BY name"));
         st.step();)
        tables << st.value(0).toString();
    for (const QString& table : tables) {
        if (table == QLatin1String("Logs") || (!only.isEmpty() && !only.contains(table))) continue;
        QStringList& rows = out[table];
        for (db::Statement st = c.prepare(QStringLiteral("SELECT * FROM [%1] ORDER BY rowid").arg(table)); st.step();) {
            QStringList values;
            for (int i = 0; i < st.columnCount(); ++i) values << (st.isNull(i) ? QStringLiteral("<null>") : st.value(i).toString());
            rows << values.join(QLatin1Char('|'));
        }
    }
    return out;
}

QStringList differingTables(const FileRows& a, const FileRows& b) {
    QStringList out;
    for (const auto& [table, rows] : a)
        if (!b.count(table) || b.at(table) != rows) out << table;
    for (const auto& [table, rows] : b)
        if (!a.count(table)) out << table;
    return out;
}

void clickButton(QWidget* w, const char* name) {
    auto* b = w->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(b, nullptr) << name;
    QTest::mouseClick(b, Qt::LeftButton);
}

enum class Way { Recent, Open, New, SaveAs, Close };

const char* wayName(Way w) {
    switch (w) {
    case Way::Recent: return "recent item";
    case Way::Open: return "Открыть";
    case Way::New: return "new project";
    case Way::SaveAs: return "save as";
    case Way::Close: return "close";
    }
    return "";
}

// A page and the value typed into the first row of one of its columns.
struct Edit {
    const char* action;
    const char* field;
    const char* table;   // where the field's value is stored
    const char* column;
    QString typed;
};

const QString kQuestion = QStringLiteral("При изменении данных будут удалены значения УПКС по 1 ВР. Сохранить изменения?");

class ProjectSwitch : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(program.start([this](const QString& text, int) {
            shown.push_back(text);
            return text == kQuestion ? answer : int(ID_OK);
        }));
        previousFileHook = SetFileDialogHook([this](FileDialogKind, const QString&) { return chosenFile; });
    }
    void TearDown() override {
        SetFileDialogHook(previousFileHook);
        program.stop();
    }

    // Shows the page and types the value into the first row's cell, ending it with Enter: the
    // row holds the value and is not yet stored.
    void typeIntoFirstRow(const Edit& e) {
        QAction* a = WndMain->Action(QLatin1String(e.action));
        ASSERT_NE(a, nullptr);
        WndMain->ApplicationEventsIdle();
        ASSERT_TRUE(a->isEnabled());
        a->trigger();
        QCoreApplication::processEvents();
        WndMain->ApplicationEventsIdle();
        pagedriving::ShownColumn typed;
        ASSERT_NO_FATAL_FAILURE(pagedriving::findShownColumn(e.field, typed));
        const auto [page, g, ds, col] = typed;
        ds->first();
        ASSERT_NE(ds->field(QLatin1String(e.field)).asString(), e.typed);
        ASSERT_NO_FATAL_FAILURE(pagedriving::openCellEditor(*page, col));
        QTest::keyClicks(g->Editor, e.typed);
        ASSERT_EQ(g->Editor->text(), e.typed);
        QTest::keyClick(g->Editor, Qt::Key_Return);
        ASSERT_TRUE(ds->isEditing()) << "the row is not yet stored";
    }

    QString storedValue(const QString& path, const Edit& e) {
        return db::Connection(path)
            .scalar(QStringLiteral("SELECT [%1] FROM [%2] ORDER BY rowid LIMIT 1").arg(QLatin1String(e.column), QLatin1String(e.table)))
            .toString();
    }

    void expectFileCommandsEnabled() {
        WndMain->ApplicationEventsIdle();
        for (const char* name : {"aNew", "aOpen", "aExit"})
            EXPECT_TRUE(WndMain->Action(QLatin1String(name))->isEnabled()) << name << " greyed with nothing open";
    }

    StartedProgram program;
    std::vector<QString> shown;
    int answer = ID_YES;
    QString chosenFile;
    FileDialogHook previousFileHook;
};

// The next project's login (or its first administrator's password) is cancelled: nothing is open.
DialogScript::Step cancelDialog() {
    return [](QWidget* w) { clickButton(w, "BitBtn2"); };
}

}  // namespace

TEST_F(ProjectSwitch, APendingEditIsSettledInItsOwnProjectBeforeAnyOtherOpens) {
    const Edit edits[] = {
        {"aRegPochvy", "PercentGl", "RegPochvy", "PercentGl", QStringLiteral("37")},
        {"aVegetableCost", "CenaV", "VegetableCosts", "CenaV", QStringLiteral("999")},
    };
    const Way ways[] = {Way::Recent, Way::Open, Way::New, Way::SaveAs, Way::Close};
    // The tables of a new project compared with the template it is made from.
    const QStringList dataTables = {QStringLiteral("RegPochvy"), QStringLiteral("ZorPochvy"), QStringLiteral("VegetableCosts"),
                                    QStringLiteral("Parcels")};
    int n = 0;
    for (const Edit& edit : edits)
        for (const Way way : ways)
            for (const int said : {int(ID_YES), int(ID_NO)}) {
                SCOPED_TRACE(std::string(edit.action) + " by " + wayName(way) + (said == ID_YES ? ", Да" : ", Нет"));
                TestDir dir;
                const QString a = dir.file("A.velm");
                const QString b = dir.file("B.velm");
                SeedProject(a);
                SeedProject(b);
                const FileRows aBefore = fileRows(a);
                const FileRows bBefore = fileRows(b);
                ASSERT_TRUE(program.open(dir.dir.path(), QStringLiteral("A.velm")));
                WndMain->RecentList = QStringList{a, b};
                WndMain->FillRecentList();
                typeIntoFirstRow(edit);
                if (HasFatalFailure()) return;
                answer = said;
                shown.clear();

                DialogScript script;
                QString next;  // the project the way opens
                switch (way) {
                case Way::Recent:
                    script.then(cancelDialog());
                    WndMain->Ribbon->RecentItems().at(1)->trigger();
                    next = b;
                    break;
                case Way::Open:
                    chosenFile = b;
                    script.then(cancelDialog());
                    WndMain->Action(QStringLiteral("aOpen"))->setEnabled(true);
                    WndMain->Action(QStringLiteral("aOpen"))->trigger();
                    next = b;
                    break;
                case Way::New: {
                    next = dir.file("C.velm");
                    script
                        .then(QStringLiteral("frmNewDB"),
                              [&dir](QWidget* w) {
                                  auto* region = w->findChild<QComboBox*>(QStringLiteral("cbRegion"));
                                  ASSERT_NE(region, nullptr);
                                  const int i = region->findText(QStringLiteral("Тамбовская обл"));
                                  ASSERT_GE(i, 0);
                                  region->setCurrentIndex(i);
                                  emit region->activated(i);
                                  w->findChild<QLineEdit*>(QStringLiteral("edPath"))->setText(dir.dir.path());
                                  w->findChild<QLineEdit*>(QStringLiteral("edName"))->setText(QStringLiteral("C"));
                                  clickButton(w, "bbOk");
                              })
                        .then(QStringLiteral("frmPass"),
                              [](QWidget* w) {
                                  w->findChild<QLineEdit*>(QStringLiteral("edNewPass"))->setText(QStringLiteral("Секрет-1"));
                                  w->findChild<QLineEdit*>(QStringLiteral("edNewPass2"))->setText(QStringLiteral("Секрет-1"));
                                  clickButton(w, "bbOk");
                              })
                        .then(QStringLiteral("frmLogin"), cancelDialog());
                    WndMain->Action(QStringLiteral("aNew"))->setEnabled(true);
                    WndMain->Action(QStringLiteral("aNew"))->trigger();
                    break;
                }
                case Way::SaveAs:
                    next = dir.file("copy.velm");
                    chosenFile = next;
                    WndMain->Action(QStringLiteral("aSaveAs"))->setEnabled(true);
                    WndMain->Action(QStringLiteral("aSaveAs"))->trigger();
                    break;
                case Way::Close:
                    EXPECT_TRUE(WndMain->close()) << "the window closes";
                    break;
                }
                EXPECT_TRUE(script.finished()) << script.seen.join(',').toStdString();
                EXPECT_EQ(shown, std::vector<QString>{kQuestion}) << "asked once, nothing else" << (shown.size() > 1 ? shown.back().toStdString() : std::string());

                // The project the edit was typed in: the value stored with "Да", nothing changed with "Нет".
                if (way == Way::SaveAs || way == Way::Close) {
                    WndMain->show();
                    dm->CloseDatabase();
                }
                ASSERT_FALSE(dm->Connected() && dm->ADOConnection.path() == a) << "the first project is closed";
                if (said == ID_YES)
                    EXPECT_EQ(storedValue(a, edit), edit.typed);
                else
                    EXPECT_EQ(differingTables(aBefore, fileRows(a)), QStringList());

                // The next project got nothing of it.
                if (way == Way::Recent || way == Way::Open) {
                    EXPECT_EQ(differingTables(bBefore, fileRows(b)), QStringList());
                } else if (way == Way::New) {
                    EXPECT_EQ(differingTables(fileRows(TemplateDatabasePath(), dataTables, Made::Elsewhere), fileRows(next, dataTables)),
                              QStringList());
                } else if (way == Way::SaveAs) {
                    EXPECT_EQ(differingTables(fileRows(a), fileRows(next)), QStringList()) << "the copy is the project as settled";
                }
                if (way != Way::SaveAs && way != Way::Close) {
                    EXPECT_FALSE(dm->Connected()) << "the next login was cancelled";
                    expectFileCommandsEnabled();
                }
                dm->CloseDatabase();
                chosenFile.clear();
                ++n;
            }
    EXPECT_EQ(n, 20);
}
