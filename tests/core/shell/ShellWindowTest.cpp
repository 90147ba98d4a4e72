// The main window driven as a user drives it: ribbon buttons and menu commands, real dialogs
// filled in and clicked, message boxes and file choosers answered through their hooks.
#include "FileSizeLimit.h"
#include "ShellWindowFixture.h"
#include "core/shell/EnablingRules.h"
#include "platform/db/Connection.h"
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QScreen>
#include <QTreeView>
#include <sqlite3.h>
#include <algorithm>
#include <optional>

// With no project open, only New, Open and Exit are enabled, and the third of the three ribbon
// tabs is current. Every action listed by ShellActionDefs must carry its caption and a themed
// icon. An action that names a ribbon tab must also have a button on the ribbon.
TEST_F(ShellWindowTest, StartsWithTheRibbonAndNothingOpen) {
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ВЕЛМ-С"));
    ASSERT_EQ(window->Ribbon->TabCount(), 3);
    EXPECT_EQ(window->Ribbon->TabText(0), QStringLiteral("Подготовка данных"));
    EXPECT_EQ(window->Ribbon->CurrentTab(), 2) << "the third tab is selected at start";
    EXPECT_EQ(enabledActions(), (std::set<QString>{"aNew", "aOpen", "aExit"}));
    for (const ActionDef& def : ShellActionDefs()) {
        QAction* a = window->Action(QLatin1String(def.name));
        EXPECT_EQ(a->text(), def.caption);
        EXPECT_FALSE(a->icon().isNull()) << def.name << " has an icon from the theme";
        if (!def.tab.isEmpty()) {
            EXPECT_NE(window->Ribbon->ButtonFor(a), nullptr) << def.name;
        }
    }
    // Collects the named application-menu entries in menu order, skipping separators and unnamed
    // actions, so the joined string checks both which commands the menu holds and their order.
    QStringList menu;
    for (QAction* a : window->Ribbon->ApplicationMenu()->actions())
        if (!a->objectName().isEmpty() && !a->isSeparator()) menu << a->objectName();
    EXPECT_EQ(menu.join(','), QStringLiteral("aNew,aOpen,aSaveAs,aDeleteAllParcels,aCompress,aProperties,aUsers,"
                                              "aUserChange,aHistory,aExit"));
}

// Creating a project logs in as admin at once. It stores the region code and a hashed admin
// password, and leaves "user" with no password. It also puts the file alone at the head of both
// the stored recent list and the ribbon's recent menu.
TEST_F(ShellWindowTest, NewProjectForARegionLogsInAndShowsItsName) {
    const QString path = createProject(QStringLiteral("Проект"));
    // The title is the file name in brackets after a leading space, with no program name in front.
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" [Проект.velm]"));
    EXPECT_TRUE(window->DatabaseReady);
    EXPECT_TRUE(IsAdmin);
    EXPECT_EQ(DatabaseUserName, QStringLiteral("admin"));
    EXPECT_EQ(CurrentDBDir, folder());
    EXPECT_EQ(GetProjectVar(QStringLiteral("KLADR")), kRegionCode);
    EXPECT_TRUE(IsPasswordHash(GetProjectVar(QStringLiteral("admin"))));
    EXPECT_FALSE(UserPasswordSet(QStringLiteral("user"))) << "no password is built in";
    EXPECT_EQ(AppSettings::RecentDatabases(), QStringList{path});
    ASSERT_EQ(window->Ribbon->RecentItems().size(), 1);
    EXPECT_EQ(window->Ribbon->RecentItems().first()->toolTip(), path);
    // The creation is in the change history, and the viewer shows it.
    DialogScript s;
    // The step receives the history dialog that pressing aHistory shows. The log must hold exactly
    // one row, the creation, stamped with the system user name.
    s.then([](QWidget* w) {
        auto* grid = child<grid::TTavDBGrid>(w, "DBLogs");
        ASSERT_NE(grid, nullptr);
        ASSERT_EQ(grid->DataSet()->recordCount(), 1);
        const auto text = [grid](int c) { return grid->Column(c)->Field.GetDisplayText(); };
        // Column 2 holds the system user name cut to its first 29 characters, so a longer login
        // name still compares equal.
        EXPECT_EQ(text(2), WindowsUserName.left(29));
        EXPECT_EQ(text(4), QStringLiteral("Новая база данных"));
        EXPECT_EQ(text(5), QStringLiteral("Создание базы данных"));
        static_cast<QDialog*>(w)->accept();
    });
    press("aHistory");
    expectScriptDone(s);
}

// Asking to overwrite the open project's own file and answering No must leave everything as it
// was: same folder and name, still connected, still ready.
TEST_F(ShellWindowTest, NewDatabaseDialogAsksBeforeOverwritingAndCancelChangesNothing) {
    createProject(QStringLiteral("Первый"));
    const QString dirBefore = CurrentDBDir, nameBefore = CurrentDBName;
    DialogScript s;
    s.then([&](QWidget* w) {
        auto* ok = child<QPushButton>(w, "bbOk");
        auto* name = child<QLineEdit>(w, "edName");
        auto* path = child<QLineEdit>(w, "edPath");
        // With the folder cleared, OK must be disabled. Setting a folder and a name enables it
        // again.
        path->clear();
        EXPECT_FALSE(ok->isEnabled()) << "no folder";
        path->setText(dir.dir.path());
        name->setText(QStringLiteral("Первый"));
        EXPECT_TRUE(ok->isEnabled());
        // answers holds the replies the coming message boxes get, in order. Here the overwrite
        // question is answered No.
        answers = {ID_NO};
        click(ok);
        EXPECT_TRUE(w->isVisible()) << "No keeps the dialog open";
        ASSERT_FALSE(shown.isEmpty());
        // shown and kinds record the text and the kind of each message box. The question names the
        // full path of the open project's file.
        EXPECT_EQ(shown.last(), QStringLiteral("Файл ") + folder() +
                                    QStringLiteral("Первый.velm - это открытый сейчас проект. Заменить его новой пустой "
                                                   "базой данных? Все данные открытого проекта будут потеряны."));
        EXPECT_EQ(kinds.last(), MB_QUESTION | MB_DEFBUTTON2) << "No is the default answer";
        // Leaving through BitBtn2; the checks after the press find the first project still open.
        click(child<QPushButton>(w, "BitBtn2"));
    });
    press("aNew");
    expectScriptDone(s);
    EXPECT_EQ(CurrentDBDir, dirBefore);
    EXPECT_EQ(CurrentDBName, nameBefore);
    EXPECT_TRUE(dm->Connected());
    EXPECT_TRUE(window->DatabaseReady);
}

// Two creations leave the list newest first. Triggering the second recent item, which is the older
// project, asks for a login and then moves that project to the head of both lists.
TEST_F(ShellWindowTest, ReopensFromTheRecentList) {
    const QString first = createProject(QStringLiteral("Первый"));
    const QString second = createProject(QStringLiteral("Второй"));
    EXPECT_EQ(window->RecentList, (QStringList{second, first}));
    DialogScript s;
    s.then(loginStep(QStringLiteral("admin"), kAdminPassword));
    window->Ribbon->RecentItems().at(1)->trigger();
    expectScriptDone(s);
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" [Первый.velm]"));
    EXPECT_TRUE(window->DatabaseReady);
    EXPECT_EQ(AppSettings::RecentDatabases(), (QStringList{first, second}));
    EXPECT_EQ(window->Ribbon->RecentItems().first()->toolTip(), first);
}

// The first project's file is deleted, then its recent entry is triggered twice, answered No and
// then Yes. Each time exactly one message names the missing file and no project is left open. The
// entry survives No and is dropped only on Yes.
TEST_F(ShellWindowTest, DeadRecentEntryIsRemovedOnlyWhenTheUserAgrees) {
    const QString first = createProject(QStringLiteral("Первый"));
    const QString second = createProject(QStringLiteral("Второй"));
    QFile::remove(first);
    for (const int answer : {ID_NO, ID_YES}) {
        answers = {answer};
        shown.clear();
        window->Ribbon->RecentItems().at(1)->trigger();
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QStringLiteral("База данных \"") + first +
                                QStringLiteral("\" отсутствует. Хотите удалить команду для ее открытия?"));
        EXPECT_FALSE(dm->Connected());
        EXPECT_TRUE(CurrentDBDir.isEmpty() && CurrentDBName.isEmpty());
        // With Yes the stored list shrinks to the second project alone; with No it keeps both,
        // newest first.
        const QStringList expected = answer == ID_YES ? QStringList{second} : QStringList{second, first};
        EXPECT_EQ(AppSettings::RecentDatabases(), expected);
        EXPECT_EQ(window->Ribbon->RecentItems().size(), expected.size());
    }
    // Save As needs an open project; the failed opens above left none.
    EXPECT_FALSE(action("aSaveAs")->isEnabled());
}

// After 2000 plots, every row with ID above 100 is deleted, leaving 100. Compacting keeps the
// project open and ready under the same title and leaves a Проект.~mdb file beside it.
TEST_F(ShellWindowTest, CompactsAndStaysOpen) {
    const QString path = createProject(QStringLiteral("Проект"));
    AddPlots(path, 2000);
    dm->ADOConnection.exec(QStringLiteral("DELETE FROM Parcels WHERE ID > 100"));
    press("aCompress");
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("Проект.~mdb")));
    EXPECT_TRUE(dm->Connected());
    EXPECT_TRUE(window->DatabaseReady);
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" [Проект.velm]"));
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), 100);
    // The compacted project must be smaller than the ~mdb file, which shows the space of the 1900
    // deleted rows was given back.
    EXPECT_LT(QFileInfo(path).size(), QFileInfo(folder() + QStringLiteral("Проект.~mdb")).size());
}

// A compaction that fails on a full disk (here a limit on the size of a file the process may
// write) ends at once: when the error is shown the project is already open again as it was, and
// nothing of the compaction keeps another program out of it.
TEST_F(ShellWindowTest, FailedCompactionShowsAnErrorAndKeepsTheProject) {
    const QString path = createProject(QStringLiteral("Проект"));
    AddPlots(path, 2000);
    bool openWhenShown = false;
    bool freeWhenShown = false;
    std::optional<FileSizeLimit> full;
    // SetMessageBoxHook returns the hook it replaces; that hook is put back after the press so
    // later tests get their normal answers. This hook records each text, lifts the size limit and,
    // at the moment the message is shown, notes whether the project is open and whether another
    // connection can write to it.
    const MessageBoxHook answering = SetMessageBoxHook([&](const QString& text, int) {
        shown << text;
        full.reset();  // the user makes room before answering
        openWhenShown = dm->ADOConnection.isOpen();
        // Another program may write into the project at once, without waiting.
        sqlite3* other = nullptr;
        // READWRITE without CREATE opens only an existing file. BEGIN IMMEDIATE takes SQLite's
        // write lock at once, and with no busy timeout set it fails at once if the compaction
        // still holds a lock on the file.
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &other, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK)
            freeWhenShown = sqlite3_exec(other, "BEGIN IMMEDIATE; ROLLBACK;", nullptr, nullptr, nullptr) == SQLITE_OK;
        // sqlite3_close runs even when the open failed, since sqlite3_open_v2 may still return a
        // handle that needs closing; on a null handle it does nothing.
        sqlite3_close(other);
        return ID_OK;
    });
    shown.clear();
    // The limit of 16 * 1024 = 16384 bytes is set only around the press, so the creation and the
    // 2000 plots above were written without it.
    full.emplace(16 * 1024);
    press("aCompress");
    // Lifts the limit again in case no message box was shown and the hook never reset it.
    full.reset();
    SetMessageBoxHook(answering);
    ASSERT_EQ(shown.size(), 1) << shown.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(shown[0], QStringLiteral("Ошибка при сжатии базы данных ") + path +
                            QStringLiteral(": файл больше, чем допускает файловая система"));
    EXPECT_TRUE(openWhenShown) << "the project was not open when the error was shown";
    EXPECT_TRUE(freeWhenShown) << "the compaction still kept the project from other programs";
    EXPECT_TRUE(dm->Connected());
    EXPECT_EQ(dm->ADOConnection.path(), path);
    EXPECT_TRUE(window->DatabaseReady);
    // All 2000 rows are still there and no ~mdb file is left, so the failed compaction changed
    // nothing on disk.
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), 2000);
    EXPECT_FALSE(QFileInfo::exists(folder() + QStringLiteral("Проект.~mdb")));
}

TEST_F(ShellWindowTest, SavesUnderAnotherNameAndAFailedCopyKeepsTheProjectUsable) {
    const QString path = createProject(QStringLiteral("Проект"));
    // Onto the open file itself: refused, the project stays open and ready.
    files = {path};
    // files is the path the file chooser hands back. Saving the open project onto its own file
    // must be refused with one message, and the project must stay open and ready with Save As
    // still enabled.
    shown.clear();
    press("aSaveAs");
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0], QStringLiteral("Ошибка при создании файла ") + path + QStringLiteral(": файл копируется сам в себя"));
    EXPECT_TRUE(window->DatabaseReady);
    EXPECT_TRUE(action("aSaveAs")->isEnabled());

    // Onto a project another program has open with changes still in its log: refused with the
    // reason, and that program's rows stay.
    const QString held = folder() + QStringLiteral("Чужой.velm");
    CreateShellProject(held);
    {
        db::Connection other(held);
        // With automatic checkpoints off, the row inserted next stays in the other connection's
        // WAL file and is not copied into the main file. That is the case of a project open
        // elsewhere with changes still in its log.
        other.exec(QStringLiteral("PRAGMA wal_autocheckpoint=0"));
        other.exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES ('чужой', 'чужой')"));
        files = {held};
        shown.clear();
        press("aSaveAs");
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QStringLiteral("Ошибка при создании файла ") + held +
                                QStringLiteral(": база данных используется другой программой"));
        EXPECT_EQ(dm->ADOConnection.path(), path) << "the open project stays";
        // The refused copy left the other program's uncommitted-to-file row visible to it. The
        // open project stays at its old path.
        EXPECT_EQ(other.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), 1);
    }
    // The other connection has now closed at the end of the block. A fresh connection still finds
    // the row, so the refused save destroyed nothing.
    EXPECT_EQ(db::Connection(held).scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), 1);

    // A save to a new name switches the open connection and the title to the copy without a new
    // login. The copy carries the region code and goes to the head of the recent list.
    const QString copy = folder() + QStringLiteral("Копия.velm");
    files = {copy};
    press("aSaveAs");
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" [Копия.velm]"));
    EXPECT_EQ(dm->ADOConnection.path(), copy);
    EXPECT_TRUE(window->DatabaseReady);
    EXPECT_TRUE(IsAdmin) << "no new login";
    EXPECT_EQ(GetProjectVar(QStringLiteral("KLADR")), kRegionCode);
    EXPECT_EQ(AppSettings::RecentDatabases().first(), copy);
}

// Change-password dialog: a wrong current password and then a mismatched pair are each refused
// with their message while the dialog stays open. Switching cbUser to index 1 sets the password of
// "user", and that one asks no current password.
TEST_F(ShellWindowTest, ChangesPasswordsAndLogsInWithTheRightRole) {
    createProject(QStringLiteral("Проект"));
    const QString userPassword = QStringLiteral("простой");
    DialogScript s;
    s.then([&](QWidget* w) {
        auto* cb = child<QComboBox>(w, "cbUser");
        auto* cur = child<QLineEdit>(w, "edCurPass");
        auto* a = child<QLineEdit>(w, "edNewPass");
        auto* b = child<QLineEdit>(w, "edNewPass2");
        auto* ok = child<QPushButton>(w, "bbOk");
        EXPECT_TRUE(cur->isVisible()) << "the administrator's own password asks the current one";
        cur->setText(QStringLiteral("не тот"));
        a->setText(QStringLiteral("новый"));
        b->setText(QStringLiteral("новый"));
        click(ok);
        EXPECT_EQ(shown.last(), QStringLiteral("Неверно указан текущий пароль!!!"));
        cur->setText(kAdminPassword);
        b->setText(QStringLiteral("другой"));
        click(ok);
        EXPECT_EQ(shown.last(), QStringLiteral("Введенные пароли не совпадают!!!"));
        EXPECT_TRUE(w->isVisible());
        // Index 1 is the entry whose password the checks below find set for "user".
        cb->setCurrentIndex(1);
        EXPECT_FALSE(cur->isVisible()) << "the user's password asks no current one";
        a->setText(userPassword);
        b->setText(userPassword);
        click(ok);
    });
    press("aUsers");
    expectScriptDone(s);
    // The refused attempts left the admin password unchanged; only the user's password was
    // written.
    EXPECT_TRUE(CheckUserPassword(QStringLiteral("user"), userPassword));
    EXPECT_TRUE(CheckUserPassword(QStringLiteral("admin"), kAdminPassword));

    // Changing user shows the login dialog with an empty password field. Logging in as "user"
    // drops the admin role.
    DialogScript login;
    login.then([&](QWidget* w) {
        EXPECT_TRUE(child<QLineEdit>(w, "edPassword")->text().isEmpty()) << "the previous password is not shown";
        loginStep(QStringLiteral("user"), userPassword)(w);
    });
    press("aUserChange");
    expectScriptDone(login);
    EXPECT_FALSE(IsAdmin);
    EXPECT_EQ(DatabaseUserName, QStringLiteral("user"));
}

// Opening the project shows the login dialog. Three wrong logins each give the same error. The
// fourth OK closes the dialog even with the right password, and the open ends with no project and
// only New, Open and Exit enabled.
TEST_F(ShellWindowTest, LoginRefusesWrongNamesAndEndsAfterThreeTries) {
    const QString path = createProject(QStringLiteral("Проект"));
    files = {path};
    DialogScript s;
    s.then([&](QWidget* w) {
        auto* user = child<QLineEdit>(w, "edUser");
        auto* pass = child<QLineEdit>(w, "edPassword");
        auto* ok = child<QPushButton>(w, "bbOk");
        shown.clear();
        kinds.clear();
        // "Admin" differs from "admin" only in letter case and is refused.
        user->setText(QStringLiteral("Admin"));  // letter case matters
        pass->setText(kAdminPassword);
        click(ok);
        // "user" has no password yet, so even an empty password does not log it in.
        user->setText(QStringLiteral("user"));  // no password set yet: no login at all
        pass->clear();
        click(ok);
        user->setText(QStringLiteral("admin"));
        pass->setText(QStringLiteral("wrong"));
        click(ok);
        EXPECT_EQ(shown.size(), 3);
        for (const QString& t : shown) EXPECT_EQ(t, QStringLiteral("Введите правильно имя пользователя и пароль!!!"));
        for (const int k : kinds) EXPECT_EQ(k, MB_ERROR) << "a refused login is an error";
        pass->setText(kAdminPassword);
        click(ok);  // the fourth OK ends the dialog as cancelled, unchecked
        EXPECT_FALSE(w->isVisible());
    });
    press("aOpen");
    expectScriptDone(s);
    EXPECT_FALSE(dm->Connected()) << "a refused login disconnects";
    EXPECT_FALSE(window->DatabaseReady);
    EXPECT_EQ(enabledActions(), (std::set<QString>{"aNew", "aOpen", "aExit"}));
}

// After each login the set of enabled actions is compared with the exact set for that role. The
// administrator gets the common seven plus aDeleteAllParcels, aProperties and aUsers.
TEST_F(ShellWindowTest, BothRolesSeeExactlyTheirActions) {
    createProject(QStringLiteral("Проект"));
    WriteUserPassword(QStringLiteral("user"), QStringLiteral("u"));
    const std::set<QString> common = {"aNew", "aOpen", "aExit", "aSaveAs", "aCompress", "aUserChange", "aHistory"};
    std::set<QString> admin = common;
    admin.insert({"aDeleteAllParcels", "aProperties", "aUsers"});
    struct Case {
        const char* login;
        const char* password;
        std::set<QString> enabled;
    };
    // A null password in a case stands for kAdminPassword, which is chosen when the step is built.
    const Case cases[] = {{"user", "u", common}, {"admin", nullptr, admin}};
    for (const Case& c : cases) {
        DialogScript s;
        s.then(loginStep(QLatin1String(c.login), c.password ? QString::fromUtf8(c.password) : kAdminPassword));
        press("aUserChange");
        expectScriptDone(s);
        EXPECT_EQ(enabledActions(), c.enabled) << c.login;
    }
    // A page action becomes available once its page's subsystem has supplied it.
    bool shownPage = false;
    // Once a handler is set for aParcels, the next idle pass enables the action, and pressing it
    // runs the handler.
    window->SetActionHandler(QStringLiteral("aParcels"), [&] { shownPage = true; });
    window->ApplicationEventsIdle();
    EXPECT_TRUE(action("aParcels")->isEnabled());
    press("aParcels");
    EXPECT_TRUE(shownPage);
}

// Deleting all plots is refused with one message for a non-administrator, even when the method is
// called directly. For the administrator it asks with No as the default. On Yes it empties
// Parcels, reloads the registered dataset and clears the Type1 and Type3 flags while keeping
// SoilCostsCalculated.
TEST_F(ShellWindowTest, DeleteAllPlotsIsTheAdministratorsAndKeepsSoilValues) {
    const QString path = createProject(QStringLiteral("Проект"));
    AddPlots(path, 70);
    ASSERT_TRUE(dm->OpenDatabase());
    // Type1CostsCalculated must be set after opening, so that its clearing by the deletion below
    // shows.
    ASSERT_TRUE(Type1CostsCalculated);
    SoilCostsCalculated = true;  // as after the agricultural calculation
    WriteUserPassword(QStringLiteral("user"), QStringLiteral("u"));

    IsAdmin = false;  // as after a login as "user", with the action reached anyway
    shown.clear();
    window->aDeleteAllParcelsExecute();
    EXPECT_EQ(shown.size(), 1);
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), 70);

    IsAdmin = true;
    db::DataSet parcels(&dm->ADOConnection, QStringLiteral("adsParcels"));
    parcels.setSql(QStringLiteral("SELECT ID, CadastralNo FROM Parcels"));
    parcels.open();
    // Registering the open dataset lets the deletion reload it; its record count of 0 afterwards
    // is the proof.
    window->SetDataSetsSource([&] { return std::vector<db::DataSet*>{&parcels}; });
    // On No the 70 rows stay; on Yes they are all gone.
    for (const int answer : {ID_NO, ID_YES}) {
        answers = {answer};
        press("aDeleteAllParcels");
        EXPECT_EQ(kinds.last(), MB_QUESTION | MB_DEFBUTTON2) << "No is the default answer";
        EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), answer == ID_YES ? 0 : 70);
    }
    EXPECT_EQ(parcels.recordCount(), 0) << "the plot list was read again";
    // Unregisters the stack dataset before it goes out of scope.
    window->SetDataSetsSource({});
    EXPECT_TRUE(SoilCostsCalculated) << "the soil values are kept";
    EXPECT_FALSE(Type1CostsCalculated);
    EXPECT_FALSE(Type3CostsCalculated);
}

TEST_F(ShellWindowTest, StatusLineShowsLoadingDotsSizeAndRecordCount) {
    const QString path = createProject(QStringLiteral("Проект"));
    // Records the text of each WM_STATUS_TEXT event posted to the window. Returning false lets
    // every event still reach the window.
    struct Recorder : QObject {
        QStringList texts;
        bool eventFilter(QObject*, QEvent* e) override {
            if (e->type() == QEvent::Type(WM_STATUS_TEXT)) texts << static_cast<StatusTextEvent*>(e)->text;
            return false;
        }
    } rec;
    window->installEventFilter(&rec);
    window->PrepareTables();
    window->removeEventFilter(&rec);
    // The address tree loads first, then the pages' tables.
    EXPECT_TRUE(rec.texts.first().startsWith(QStringLiteral("Загрузка КЛАДР")));
    // Keeps only the texts from the first "Загрузка таблиц" on, leaving 25. Index 0 is the bare
    // text, index 23 carries 23 dots, and the last one clears the status line.
    rec.texts = rec.texts.mid(rec.texts.indexOf(QStringLiteral("Загрузка таблиц")));
    ASSERT_EQ(rec.texts.size(), 25);
    EXPECT_EQ(rec.texts.first(), QStringLiteral("Загрузка таблиц"));
    EXPECT_EQ(rec.texts[23], QStringLiteral("Загрузка таблиц") + QString(23, QLatin1Char('.')));
    EXPECT_EQ(rec.texts.last(), QString());
    EXPECT_EQ(window->StatusText(), QString());

    // The size is read on every hundredth ready pass.
    while (TWndMain::PassCounter % 100 != 0) window->ApplicationEventsIdle();
    window->ApplicationEventsIdle();
    EXPECT_EQ(window->Pane0->text(), DatabaseSizeText(QFileInfo(path).size()));
    // A project under 1 МБ shows "0 МБ", so the size is shown in whole megabytes.
    EXPECT_EQ(window->Pane0->text(), QStringLiteral("Размер базы данных: 0 МБ")) << "a project under 1 МБ shows whole units";

    // A record-count source of 1234 shows on the next idle pass as "1234 записи" in Pane1.
    window->SetRecordCountSource([] { return std::optional<qint64>(1234); });
    window->ApplicationEventsIdle();
    EXPECT_EQ(window->Pane1->text(), QStringLiteral("1234 записи"));
}

// ShowPage shows only the page given and hides the one before it. Pane2 takes the page's text.
// With no database open the page is disabled. Showing the current page again leaves it visible.
TEST_F(ShellWindowTest, ShowPageHostsOnePageAtATime) {
    QWidget first, second;
    window->ShowPage(&first, QStringLiteral("текст"));
    EXPECT_EQ(window->CurrentPage, &first);
    EXPECT_TRUE(first.isVisible());
    EXPECT_FALSE(first.isEnabled()) << "no database: the page is disabled";
    EXPECT_EQ(window->Pane2->text(), QStringLiteral("текст"));
    window->ShowPage(&second, QString());
    EXPECT_FALSE(first.isVisible());
    EXPECT_TRUE(second.isVisible());
    window->ShowPage(&second, QString());
    EXPECT_TRUE(second.isVisible()) << "showing the same page twice leaves it visible";
    EXPECT_EQ(window->Pane2->text(), QString());
    // Both stack widgets are left with no parent before they go out of scope.
    first.setParent(nullptr);
    second.setParent(nullptr);
}

// The close question for an unstored change of the CADASTR field when the database gave no error
// text.
const QString kCloseWithUnstoredChange =
    QStringLiteral("Изменение записи (поле «CADASTR») не сохранено.\n\nОтменить изменение и выйти из программы?");

// Closing with no database open passes without a message. With a project open, FormCloseQuery
// posts each dataset still in edit. A post refused by a validator, with its change kept, keeps the
// window open and the row in edit. Once the validator accepts, the close passes and both changes
// are stored.
TEST_F(ShellWindowTest, CloseQueryPostsEveryDatasetStillInEdit) {
    shown.clear();
    EXPECT_TRUE(window->FormCloseQuery());
    EXPECT_TRUE(shown.isEmpty()) << "no database: nothing posted, nothing asked";
    createProject(QStringLiteral("Проект"));
    // Two datasets of the data module, one of them with a validator that refuses at first.
    db::DataSet vars(&dm->ADOConnection, QStringLiteral("adtProjectData"));
    vars.setTableName(QStringLiteral("ProjectData2"));
    db::DataSet zones(&dm->ADOConnection, QStringLiteral("adtAgroZones"));
    zones.setTableName(QStringLiteral("CadastrToKLADR"));
    bool refuse = true;
    // While refuse is set, the validator shows its own message and aborts the post silently, so
    // only its message and the close question reach the user.
    zones.beforePost.connect([&](db::DataSet&) {
        if (refuse) {
            AppMessageBox(QStringLiteral("Неверное значение!!!"), MB_INFO);
            db::abortSilently();
        }
    });
    vars.open();
    zones.open();
    window->SetDataSetsSource([&] { return std::vector<db::DataSet*>{&vars, &zones}; });
    ASSERT_TRUE(vars.locate(QStringLiteral("VarName"), QStringLiteral("PP")));
    ASSERT_TRUE(vars.edit());
    vars.findField(QStringLiteral("VarValue"))->setValue(QStringLiteral("12"));
    ASSERT_TRUE(zones.append());
    zones.findField(QStringLiteral("CADASTR"))->setValue(QStringLiteral("77"));
    shown.clear();
    // ID_OK answers the validator's message and ID_NO answers the close question, keeping the
    // change.
    answers = {ID_OK, ID_NO};  // the validator's message, then: keep the change
    EXPECT_FALSE(window->FormCloseQuery()) << "a refused post, its change kept, keeps the window open";
    EXPECT_EQ(shown, (QStringList{QStringLiteral("Неверное значение!!!"), kCloseWithUnstoredChange}));
    EXPECT_TRUE(zones.isEditing()) << "the row stays in edit for the user to correct";
    refuse = false;
    EXPECT_TRUE(window->FormCloseQuery());
    // PP holds the edited value and one CADASTR row of 77 exists, so both pending edits were
    // posted on the second close.
    EXPECT_EQ(GetProjectVar(QStringLiteral("PP")), QStringLiteral("12"));
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM CadastrToKLADR WHERE CADASTR = '77'")).toInt(), 1);
    window->SetDataSetsSource({});
}

// A change the database refuses to store (here a trigger's refusal, as any engine refusal) must
// not leave the program unable to close without a word: the close says why and asks; "No" keeps
// the row in edit for the user, "Yes" drops the change and the window closes.
TEST_F(ShellWindowTest, ClosingWithAChangeTheDatabaseRefusesSaysWhyAndDropsItOnYes) {
    createProject(QStringLiteral("Проект"));
    // A temporary trigger makes SQLite refuse every insert into CadastrToKLADR, so the appended
    // row can never be posted.
    dm->ADOConnection.exec(QStringLiteral("CREATE TEMP TRIGGER refuse BEFORE INSERT ON CadastrToKLADR "
                                          "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    db::DataSet zones(&dm->ADOConnection, QStringLiteral("adtAgroZones"));
    zones.setTableName(QStringLiteral("CadastrToKLADR"));
    zones.open();
    window->SetDataSetsSource([&] { return std::vector<db::DataSet*>{&zones}; });
    ASSERT_TRUE(zones.append());
    zones.findField(QStringLiteral("CADASTR"))->setValue(QStringLiteral("77"));
    // The close question adds the database error, in words, between the unstored-field line and
    // the question.
    const QString question = QStringLiteral("Изменение записи (поле «CADASTR») не сохранено.\nОшибка базы данных: значение нарушает "
                                            "ограничение таблицы.\n\nОтменить изменение и выйти из программы?");
    shown.clear();
    kinds.clear();
    answers = {ID_NO};
    // No cancels the close: the window stays visible and the row stays in edit.
    EXPECT_FALSE(window->close());
    EXPECT_EQ(shown, QStringList{question});
    EXPECT_EQ(kinds, QList<int>{MB_QUESTION | MB_DEFBUTTON2}) << "dropping the change is not the default";
    EXPECT_TRUE(window->isVisible());
    EXPECT_TRUE(zones.isEditing());
    shown.clear();
    answers = {ID_YES};
    // Yes closes the window and cancels the edit, and no row of 77 reaches the table.
    EXPECT_TRUE(window->close());
    EXPECT_EQ(shown, QStringList{question});
    EXPECT_FALSE(window->isVisible()) << "the program ends";
    EXPECT_FALSE(zones.isEditing());
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM CadastrToKLADR WHERE CADASTR = '77'")).toInt(), 0);
    window->SetDataSetsSource({});
}

// ApplyMoneyFormats gives TotalSCCost and ServitutSCCost the specific-value format. ServitutCost
// and the Currency field Servitut get the value format. CostCount, Area and the lower-case sccost
// get none.
TEST_F(ShellWindowTest, MoneyFieldsTakeTheProjectsFormats) {
    createProject(QStringLiteral("Проект"));
    // LenSCCost is set to 2, matching the first argument passed to MakeCostFormats for the
    // expected formats.
    SetProjectVar(QStringLiteral("LenSCCost"), QStringLiteral("2"));
    db::DataSet ds(&dm->ADOConnection, QStringLiteral("adsParcels"));
    struct Case {
        const char* field;
        db::FieldType type;
        bool specific;  // the specific-value format; otherwise the value format or none
        bool value;
    };
    const Case cases[] = {
        {"TotalSCCost", db::FieldType::Float, true, false},   {"ServitutSCCost", db::FieldType::Float, true, false},
        {"ServitutCost", db::FieldType::Float, false, true},  {"Servitut", db::FieldType::Currency, false, true},
        {"CostCount", db::FieldType::Integer, false, false},  {"Area", db::FieldType::Float, false, false},
        {"sccost", db::FieldType::Float, false, false},
    };
    for (const Case& c : cases) ds.addField(QLatin1String(c.field), c.type);
    window->SetDataSetsSource([&] { return std::vector<db::DataSet*>{&ds}; });
    window->ApplyMoneyFormats();
    const CostFormats formats = MakeCostFormats(2, 4, false);
    for (const Case& c : cases) {
        const QString expected = c.specific ? formats.SCCost : c.value ? formats.Cost : QString();
        EXPECT_EQ(ds.findField(QLatin1String(c.field))->displayFormat(), expected) << c.field;
    }
    window->SetDataSetsSource({});
}

// The rules set for a page are applied on each idle pass while it is shown. With the first facts,
// tbEdit is enabled, tbFilter is enabled and checked, and the file actions are disabled. After two
// facts change, the next idle pass disables tbEdit and enables the file actions again.
TEST_F(ShellWindowTest, PageRulesReachTheVisiblePagesButtons) {
    createProject(QStringLiteral("Проект"));
    QWidget page;
    page.setObjectName(QStringLiteral("frmParcels"));
    auto* edit = new QToolButton(&page);
    edit->setObjectName(QStringLiteral("tbEdit"));
    auto* filter = new QToolButton(&page);
    filter->setObjectName(QStringLiteral("tbFilter"));
    filter->setCheckable(true);
    PageFacts facts{true, true, false, true, true};  // a row in edit, a filter set
    window->SetPageRules(&page, [&] { window->ApplyPageRules(&page, PageRules(Page::Parcels, facts)); });
    window->ShowPage(&page, QString());
    window->ApplicationEventsIdle();
    EXPECT_TRUE(edit->isEnabled());
    EXPECT_TRUE(filter->isEnabled() && filter->isChecked());
    for (const char* a : {"aNew", "aOpen", "aSaveAs", "aCompress", "aExit"}) EXPECT_FALSE(action(a)->isEnabled()) << a;
    facts.B = true;
    facts.A = false;
    window->ApplicationEventsIdle();
    EXPECT_FALSE(edit->isEnabled());
    for (const char* a : {"aNew", "aOpen", "aSaveAs", "aCompress", "aExit"}) EXPECT_TRUE(action(a)->isEnabled()) << a;
    page.setParent(nullptr);
}

// Each save puts the current project at the head of the list, which keeps ten entries. After
// twelve saves the menu runs from База 12 down to База 3.
TEST_F(ShellWindowTest, RecentListShowsTheTenItKeeps) {
    for (int i = 1; i <= 12; ++i) {
        CurrentDBDir = folder();
        CurrentDBName = QStringLiteral("База %1.velm").arg(i);
        window->SaveRecentList();
        // The menu never lists a project the settings do not keep.
        EXPECT_EQ(window->Ribbon->RecentItems().size(), std::min(i, 10)) << i;
    }
    ASSERT_EQ(window->Ribbon->RecentItems().size(), 10);
    EXPECT_EQ(window->Ribbon->RecentItems().first()->toolTip(), folder() + QStringLiteral("База 12.velm"));
    EXPECT_EQ(window->Ribbon->RecentItems().last()->toolTip(), folder() + QStringLiteral("База 3.velm"));
    // A project opened again from below the tenth place comes back on top; the list stays ten.
    CurrentDBName = QStringLiteral("База 1.velm");
    window->SaveRecentList();
    EXPECT_EQ(window->Ribbon->RecentItems().size(), 10);
    EXPECT_EQ(window->Ribbon->RecentItems().first()->toolTip(), folder() + QStringLiteral("База 1.velm"));
    EXPECT_EQ(window->Ribbon->RecentItems().last()->toolTip(), folder() + QStringLiteral("База 4.velm"));
    const QStringList stored = AppSettings::RecentDatabases();
    ASSERT_EQ(stored.size(), 10);
    EXPECT_EQ(stored.first(), folder() + QStringLiteral("База 1.velm"));
    EXPECT_EQ(stored.last(), folder() + QStringLiteral("База 4.velm"));
    // The next start shows the ten.
    TWndMain next;
    EXPECT_EQ(next.Ribbon->RecentItems().size(), 10);
}

// A status-tip event sent to the window shows its text in Pane1. aCompress carries that same text
// as its status tip.
TEST_F(ShellWindowTest, HintsGoToTheStatusLine) {
    QStatusTipEvent tip(QStringLiteral("Сжать базу данных"));
    QCoreApplication::sendEvent(window.get(), &tip);
    EXPECT_EQ(window->Pane1->text(), QStringLiteral("Сжать базу данных"));
    EXPECT_EQ(action("aCompress")->statusTip(), QStringLiteral("Сжать базу данных"));
}

// Hints longer than the pane's own width show whole: an action's caption and a recent file's path.
TEST_F(ShellWindowTest, LongHintsShowWholeInTheStatusLine) {
    window->resize(1280, 800);
    QString longestCaption;
    // Finds the longest action caption by character count to use as one of the hints.
    for (const ActionDef& def : ShellActionDefs())
        if (def.caption.size() > longestCaption.size()) longestCaption = def.caption;
    const QString hints[] = {longestCaption, QStringLiteral("Экспорт результатов определения кадастровой стоимости в XML"),
                             // a recent file's path as long as one of the user's own, whatever the tests' folder
                             QStringLiteral("/home/valuer/projects-2026/Кадастровая оценка земель Тамбовской области.velm")};
    for (const QString& hint : hints) {
        QStatusTipEvent tip(hint);
        QCoreApplication::sendEvent(window.get(), &tip);
        QCoreApplication::processEvents();
        const QLabel* pane = window->Pane1;
        EXPECT_EQ(pane->text(), hint);
        EXPECT_GE(pane->contentsRect().width(), pane->fontMetrics().horizontalAdvance(hint)) << hint.toStdString();
        EXPECT_EQ(window->width(), 1280) << "the status line never widens the window";
    }
}

// A file that is not a project is refused: the message names the file and the reason, the file is
// left as it was, and the project open before is closed, as after every failed open.
TEST_F(ShellWindowTest, OpeningAFileThatIsNotAProjectLeavesNoProjectOpen) {
    const QString path = createProject(QStringLiteral("Проект"));
    const QString other = createProject(QStringLiteral("Другой"));
    dm->CloseDatabase();
    QFile source(other);
    ASSERT_TRUE(source.open(QIODevice::ReadOnly));
    // The bytes of a real project, cut below to build the truncated cases.
    const QByteArray project = source.readAll();
    source.close();
    // Back in the first project, as the user who opens the broken files.
    openAsAdmin(path);

    struct Case { const char* name; QByteArray bytes; const char* reason; };
    // project.left(100) is exactly SQLite's 100-byte file header with no page after it; the first
    // third of the file is a longer cut. Both must be reported as damaged, and an empty file as
    // empty.
    const Case cases[] = {
        {"Текст.velm", QByteArray("Это просто текст, переименованный в проект.\n"), "не является базой данных проекта"},
        {"Обрезок.velm", project.left(project.size() / 3), "повреждён"},
        {"Заголовок.velm", project.left(100), "повреждён"},
        {"Пустой.velm", QByteArray(), "файл пуст"},
    };
    for (const Case& c : cases) {
        // Each refused open closes the project, so every case after the first reopens the first
        // project as admin before trying the next file.
        if (!dm->Connected()) {
            files = {path};
            DialogScript again;
            again.then(loginStep(QStringLiteral("admin"), kAdminPassword));
            press("aOpen");
            expectScriptDone(again);
            ASSERT_TRUE(window->DatabaseReady);
        }
        const QString bad = folder() + QString::fromUtf8(c.name);
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.bytes);
        f.close();
        shown.clear();
        files = {bad};
        press("aOpen");
        ASSERT_EQ(shown.size(), 1) << c.name;
        EXPECT_TRUE(shown[0].contains(bad)) << shown[0].toStdString();
        EXPECT_TRUE(shown[0].contains(QString::fromUtf8(c.reason))) << shown[0].toStdString();
        EXPECT_FALSE(dm->Connected()) << c.name;
        EXPECT_FALSE(window->DatabaseReady) << c.name;
        EXPECT_EQ(window->windowTitle(), QStringLiteral("ВЕЛМ-С")) << c.name;
        QFile after(bad);
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), c.bytes) << c.name << " is not rewritten";
        EXPECT_FALSE(QFileInfo::exists(bad + QStringLiteral("-wal"))) << c.name;
    }
}

// A project's name is trimmed; a name of blanks or dots (a hidden file) is refused with an error.
TEST_F(ShellWindowTest, NewProjectNamesAreTrimmedAndBlankOrDotNamesRefused) {
    for (const QString& bad : {QStringLiteral("   "), QStringLiteral(" . "), QStringLiteral("...")}) {
        DialogScript s;
        s.then([&](QWidget* w) {
            auto* region = child<QComboBox>(w, "cbRegion");
            region->setCurrentIndex(region->findText(kRegion));
            // setCurrentIndex alone does not emit activated, which Qt sends only for user choices,
            // so it is emitted by hand to act like a user picking the region.
            emit region->activated(region->currentIndex());
            child<QLineEdit>(w, "edPath")->setText(dir.dir.path());
            child<QLineEdit>(w, "edName")->setText(bad);
            shown.clear();
            kinds.clear();
            click(child<QPushButton>(w, "bbOk"));
            EXPECT_TRUE(w->isVisible()) << "the dialog stays for another name";
            ASSERT_EQ(shown.size(), 1);
            EXPECT_EQ(shown[0], QStringLiteral("Недопустимое название файла базы данных!!!"));
            EXPECT_EQ(kinds[0], MB_ERROR);
            click(child<QPushButton>(w, "BitBtn2"));
        });
        press("aNew");
        expectScriptDone(s);
        EXPECT_TRUE(QDir(dir.dir.path()).entryList({QStringLiteral("*.velm")}, QDir::Files | QDir::Hidden).isEmpty());
    }
    createProject(QStringLiteral("  Проект  "));
    EXPECT_TRUE(QFileInfo::exists(folder() + QStringLiteral("Проект.velm")));
    EXPECT_EQ(window->windowTitle(), QStringLiteral(" [Проект.velm]"));
}

// The first administrator password: an empty one is refused; cancelling it cancels the creation,
// so no file is made and the window shows no project.
TEST_F(ShellWindowTest, CancellingTheFirstPasswordMakesNoProject) {
    DialogScript s;
    s.then(newDbStep(QStringLiteral("Новый"))).then([&](QWidget* w) {
        ASSERT_EQ(w->objectName(), QStringLiteral("frmPass"));
        shown.clear();
        kinds.clear();
        click(child<QPushButton>(w, "bbOk"));   // both fields empty
        EXPECT_TRUE(w->isVisible()) << "an empty administrator password is refused";
        ASSERT_EQ(shown.size(), 1);
        EXPECT_EQ(shown[0], QStringLiteral("Пароль администратора не может быть пустым!!!"));
        EXPECT_EQ(kinds[0], MB_ERROR);
        click(child<QPushButton>(w, "BitBtn2"));
    });
    press("aNew");
    expectScriptDone(s);
    const QString path = folder() + QStringLiteral("Новый.velm");
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral("-wal")));
    EXPECT_FALSE(dm->Connected());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("ВЕЛМ-С"));
    EXPECT_TRUE(window->StatusText().isEmpty()) << window->StatusText().toStdString();
    EXPECT_EQ(enabledActions(), (std::set<QString>{"aNew", "aOpen", "aExit"}));
}

// A new project over an existing file, the replacement confirmed, then cancelled at the
// administrator's password: the file there stays byte for byte and the open project stays open,
// whether the file was another project or the open project itself. The password dialog, shown
// for the second time in the run, starts in its first field, where the typed password goes.
TEST_F(ShellWindowTest, ANewProjectCancelledAtThePasswordKeepsTheOldFile) {
    const QString open = createProject(QStringLiteral("Открытый"));
    const QString other = folder() + QStringLiteral("Другой.velm");
    CreateShellProject(other);
    AddPlots(other, 3);
    const QString question = QStringLiteral("Файл ") + other + QStringLiteral(" существует. Перезаписать имеющийся файл?");
    for (const QString& name : {QStringLiteral("Другой"), QStringLiteral("Открытый")}) {
        SCOPED_TRACE(name.toStdString());
        const QString target = folder() + name + QStringLiteral(".velm");
        QFile file(target);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray before = file.readAll();
        file.close();
        shown.clear();
        QWidget* focused = nullptr;
        QLineEdit* firstField = nullptr;
        DialogScript s;
        // Each step names the dialog it expects, so the run checks that frmNewDB comes first and
        // frmPass second.
        s.then(QStringLiteral("frmNewDB"), newDbStep(name)).then(QStringLiteral("frmPass"), [&](QWidget* w) {
            focused = w->focusWidget();
            firstField = child<QLineEdit>(w, "edNewPass");
            click(child<QPushButton>(w, "BitBtn2"));
        });
        press("aNew");
        expectScriptDone(s);
        ASSERT_FALSE(shown.isEmpty()) << "the replacement was asked";
        if (target == other) EXPECT_EQ(shown[0], question);
        // Exactly one message, the replacement question, appears in each run.
        EXPECT_EQ(shown.size(), 1) << shown.join('|').toStdString();
        EXPECT_EQ(focused, firstField) << "the password dialog starts in its first field";
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), before) << "the file stays as it was";
        file.close();
        EXPECT_TRUE(dm->Connected());
        EXPECT_EQ(dm->ADOConnection.path(), open) << "the open project stays open";
        EXPECT_TRUE(window->DatabaseReady);
        EXPECT_EQ(window->windowTitle(), QStringLiteral(" [Открытый.velm]"));
    }
    // No hidden work file matching .velm-* is left in the folder.
    EXPECT_TRUE(QDir(dir.dir.path()).entryList({QStringLiteral(".velm-*")}, QDir::Files | QDir::Hidden).isEmpty())
        << "no work file is left";
}

// The login of a new project cancelled: the project stays with the region it was made for, and
// opens later as any other (its address tree loads), where every open once said it had no region
// and offered no way to give it one.
TEST_F(ShellWindowTest, ANewProjectWhoseLoginIsCancelledKeepsItsRegion) {
    DialogScript s;
    s.then(QStringLiteral("frmNewDB"), newDbStep(QStringLiteral("Новый")))
        .then(QStringLiteral("frmPass"), newPasswordStep(kAdminPassword))
        .then(QStringLiteral("frmLogin"), [](QWidget* w) { click(child<QPushButton>(w, "BitBtn2")); });
    press("aNew");
    expectScriptDone(s);
    EXPECT_FALSE(window->DatabaseReady);
    const QString path = folder() + QStringLiteral("Новый.velm");
    ASSERT_TRUE(QFileInfo::exists(path));

    shown.clear();
    files = {path};
    DialogScript again;
    again.then(QStringLiteral("frmLogin"), loginStep(QStringLiteral("admin"), kAdminPassword));
    press("aOpen");
    expectScriptDone(again);
    EXPECT_TRUE(window->DatabaseReady);
    EXPECT_EQ(GetProjectVar(QStringLiteral("KLADR")), kRegionCode);
    EXPECT_FALSE(shown.contains(QStringLiteral("Ошибка при определении кладера региона!!!"))) << shown.join('|').toStdString();
}

// Reopening a project shows nothing of it behind the login dialog: the page shown before is put
// away with its title.
TEST_F(ShellWindowTest, NothingOfAProjectIsShownBeforeTheLogin) {
    const QString path = createProject(QStringLiteral("Проект"));
    QWidget page;
    window->ShowPage(&page, QString());
    window->SetPageTitle(QStringLiteral("1 ВР - Цены"));
    ASSERT_TRUE(page.isVisible());
    bool pageSeen = true;
    QString titleSeen;
    DialogScript s;
    s.then([&](QWidget* w) {
        pageSeen = page.isVisible();
        titleSeen = window->HeaderPanel->text();
        loginStep(QStringLiteral("admin"), kAdminPassword)(w);
    });
    files = {path};
    press("aOpen");
    expectScriptDone(s);
    EXPECT_FALSE(pageSeen) << "the page is hidden behind the login dialog";
    EXPECT_TRUE(titleSeen.isEmpty()) << titleSeen.toStdString();
    EXPECT_TRUE(window->DatabaseReady);
    page.setParent(nullptr);
}

// The change history closes by its button or by Escape, even from its grid.
TEST_F(ShellWindowTest, HistoryWindowClosesByItsButtonOrEscape) {
    createProject(QStringLiteral("Проект"));
    for (const bool byEscape : {false, true}) {
        DialogScript s;
        s.then(QStringLiteral("frmLogs"), [&](QWidget* w) {
            auto* logs = child<grid::TTavDBGrid>(w, "DBLogs");
            if (byEscape) {
                logs->setFocus();
                QTest::keyClick(logs, Qt::Key_Escape);
            } else {
                click(child<QPushButton>(w, "bbClose"));
            }
        });
        press("aHistory");
        expectScriptDone(s);
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << (byEscape ? "Escape" : "button");
    }
}

// At the size it opens with, the history shows every column up to the end time without scrolling.
TEST_F(ShellWindowTest, HistoryWindowShowsEveryColumnAtItsDefaultSize) {
    ASSERT_GE(window->screen()->availableGeometry().width(), 1280) << "needs the 1280 x 800 screen of its ctest entry";
    createProject(QStringLiteral("Проект"));
    DialogScript s;
    s.then([&](QWidget* w) {
        auto* logs = child<grid::TTavDBGrid>(w, "DBLogs");
        ASSERT_EQ(logs->GetColCount(), 9);
        // LeftCol equal to FixedCols means the first scrollable column is the first one shown.
        EXPECT_EQ(logs->LeftCol(), logs->FixedCols);
        for (int c = 0; c < logs->GetColCount(); ++c) {
            const QRect cell = logs->CellRect(c, 0);
            EXPECT_FALSE(cell.isEmpty()) << "column " << c << " is out of view";
            EXPECT_LE(cell.right(), logs->viewport()->width()) << "column " << c << " is cut off";
        }
        EXPECT_LE(w->width(), w->screen()->availableGeometry().width());
        click(child<QPushButton>(w, "bbClose"));
    });
    press("aHistory");
    expectScriptDone(s);
}

// The file choosers open large enough for whole columns, and write sizes, types and dates in
// Russian whatever the locale the program runs under (the tests run under the C locale).
TEST_F(ShellWindowTest, FileChoosersShowWholeColumnsInRussian) {
    const QString where = folder() + QStringLiteral("выбор/");
    ASSERT_TRUE(QDir().mkpath(where + QStringLiteral("Архив")));
    QFile project(where + QStringLiteral("Кадастровая оценка земель Тамбовской области 2026 года.velm"));
    ASSERT_TRUE(project.open(QIODevice::WriteOnly));
    project.write(QByteArray(540672, '\0'));   // 528 КБ
    project.close();

    // Removes the file-dialog hook so the real QFileDialog appears. The hook it returns is put
    // back at the end.
    const FileDialogHook answering = SetFileDialogHook({});
    DialogScript s;
    s.then([&](QWidget* w) {
        auto* chooser = qobject_cast<QFileDialog*>(w);
        ASSERT_NE(chooser, nullptr);
        auto* view = chooser->findChild<QTreeView*>(QStringLiteral("treeView"));
        ASSERT_NE(view, nullptr);
        const QAbstractItemModel* files = view->model();
        // The directory model fills in the background, so this waits up to 500 × 10 ms = 5 s for
        // the two entries to be listed.
        for (int i = 0; i < 500 && files->rowCount(view->rootIndex()) < 2; ++i) QTest::qWait(10);
        ASSERT_EQ(files->rowCount(view->rootIndex()), 2);
        QApplication::processEvents();
        const QFontMetrics fm = view->fontMetrics();
        int total = 0;
        for (int c = 0; c < files->columnCount(view->rootIndex()); ++c) {
            const int width = view->columnWidth(c);
            total += width;
            // The name column loses the icon width plus 8 pixels of margin before its text must
            // fit.
            const int room = c == 0 ? width - view->iconSize().width() - 8 : width;
            for (int r = 0; r < 2; ++r) {
                const QString text = files->index(r, c, view->rootIndex()).data().toString();
                EXPECT_LE(fm.horizontalAdvance(text), room) << "cut off: " << text.toStdString();
            }
            EXPECT_LE(fm.horizontalAdvance(files->headerData(c, Qt::Horizontal).toString()), width) << c;
        }
        EXPECT_LE(total, view->viewport()->width()) << "the columns fit without scrolling";
        QStringList rows[2];
        for (int r = 0; r < 2; ++r)
            for (int c = 0; c < 4; ++c) rows[r] << files->index(r, c, view->rootIndex()).data().toString();
        // Finds the folder's row, since the sort order of the two rows is not fixed.
        const int folderRow = rows[0][0] == QStringLiteral("Архив") ? 0 : 1;
        EXPECT_EQ(rows[folderRow][2], QStringLiteral("Папка"));
        // 540672 bytes is 528 × 1024, shown as "528,0 кБ" with a decimal comma.
        EXPECT_EQ(rows[1 - folderRow][1], QStringLiteral("528,0 кБ"));
        EXPECT_EQ(rows[1 - folderRow][2], QStringLiteral("Файл VELM"));
        EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d\\d\\.\\d\\d\\.\\d{4} \\d\\d:\\d\\d$")).match(rows[1 - folderRow][3]).hasMatch())
            << rows[1 - folderRow][3].toStdString();
        // Rejecting the chooser makes ChooseOpenFile return an empty string.
        static_cast<QDialog*>(w)->reject();
    });
    EXPECT_EQ(ChooseOpenFile(window.get(), where + QStringLiteral("нет.velm"), ProjectFileFilter()), QString());
    expectScriptDone(s);
    SetFileDialogHook(answering);
}

// A name typed without an extension gets that of the type picked in the save chooser, as a user
// expects when they pick "OpenDocument" and type "itog": never the first type's.
TEST_F(ShellWindowTest, SaveChooserGivesTheTypedNameThePickedTypesExtension) {
    const QString where = folder() + QStringLiteral("типы/");
    ASSERT_TRUE(QDir().mkpath(where));
    const QString filter = QStringLiteral("Файлы Excel 2007 (*.xlsx);;Файлы Excel 97-2003 (*.xls);;"
                                          "Электронная таблица OpenDocument (*.ods)");
    const struct {
        int downs;   // presses of the down arrow in the type box
        const char* typed;
        const char* expected;
    } cases[] = {{0, "itog", "itog.xlsx"},
                 {1, "itog", "itog.xls"},
                 {2, "itog", "itog.ods"},
                 {2, "itog.xlsx", "itog.xlsx"}};   // an extension typed stays as typed
    const FileDialogHook answering = SetFileDialogHook({});
    for (const auto& c : cases) {
        const QString typed = QString::fromUtf8(c.typed);
        DialogScript s;
        s.then([&](QWidget* w) {
            auto* chooser = qobject_cast<QFileDialog*>(w);
            ASSERT_NE(chooser, nullptr);
            auto* types = chooser->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* name = chooser->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            ASSERT_NE(types, nullptr);
            ASSERT_NE(name, nullptr);
            types->setFocus();
            for (int i = 0; i < c.downs; ++i) QTest::keyClick(types, Qt::Key_Down);
            name->setFocus();
            name->selectAll();
            QTest::keyClicks(name, typed);
            QTest::keyClick(name, Qt::Key_Return);
            // If Return did not close the chooser, rejecting it lets the script finish.
            if (w->isVisible()) static_cast<QDialog*>(w)->reject();
        });
        EXPECT_EQ(ChooseSaveFile(window.get(), where + QStringLiteral("предложено"), filter, QStringLiteral("xlsx")),
                  where + QString::fromUtf8(c.expected))
            << c.downs << " " << typed.toStdString();
        expectScriptDone(s);
    }
    SetFileDialogHook(answering);
}

// The ribbon fits the window on every tab without a scroll bar and without cutting a label:
// groups too wide for the window collapse into one button whose menu holds their commands.
TEST_F(ShellWindowTest, RibbonFitsTheWindowWithoutCuttingLabels) {
    for (const int width : {1600, 1280, 1024}) {
        window->resize(width, 800);
        QCoreApplication::processEvents();
        for (int t = 0; t < window->Ribbon->TabCount(); ++t) {
            window->Ribbon->SetCurrentTab(t);
            QCoreApplication::processEvents();
            const std::string where = std::to_string(width) + " px, " + window->Ribbon->TabText(t).toStdString();
            QScrollArea* tab = nullptr;
            // The tab's area is taken as the last visible scroll area inside the ribbon.
            for (QScrollArea* s : window->Ribbon->findChildren<QScrollArea*>())
                if (s->isVisible()) tab = s;
            ASSERT_NE(tab, nullptr) << where;
            EXPECT_FALSE(tab->horizontalScrollBar()->isVisible()) << where;
            int expanded = 0;
            for (QToolButton* b : tab->findChildren<QToolButton*>()) {
                if (!b->isVisible()) continue;
                const QString text = b->toolButtonStyle() == Qt::ToolButtonIconOnly ? QString() : b->text();
                EXPECT_GE(b->width(), b->sizeHint().width()) << where << ": " << text.toStdString();
                for (const QString& line : text.split(QLatin1Char('\n')))
                    EXPECT_LE(b->fontMetrics().horizontalAdvance(line), b->contentsRect().width()) << where << ": " << line.toStdString();
                if (b->objectName() != QStringLiteral("ribbonGroupMenu")) {
                    ++expanded;
                    continue;
                }
                // A collapsed group offers every command of its buttons in its menu.
                QWidget* body = b->parentWidget()->findChild<QWidget*>(QStringLiteral("ribbonGroupBody"));
                ASSERT_NE(body, nullptr);
                EXPECT_TRUE(body->isHidden());
                const QList<QAction*> offered = b->menu()->actions();
                const QList<QToolButton*> hidden = body->findChildren<QToolButton*>();
                ASSERT_FALSE(hidden.isEmpty());
                bool anyEnabled = false;
                for (QToolButton* h : hidden) {
                    EXPECT_TRUE(offered.contains(h->defaultAction())) << h->objectName().toStdString();
                    anyEnabled = anyEnabled || h->defaultAction()->isEnabled();
                }
                EXPECT_EQ(b->isEnabled(), anyEnabled) << where << ": " << text.toStdString();
            }
            // At 1280 and wider, at least one button per tab must keep its own place and not be
            // folded into a group menu.
            if (width >= 1280) EXPECT_GT(expanded, 0) << where << ": some commands keep their own buttons";
        }
    }
}

// "Новая база данных": choosing a region proposes its name as the file name; a name the user
// typed in this showing stays whatever region is chosen after it.
TEST(NewDatabaseDialog, ARegionProposesItsNameButNeverReplacesATypedOne) {
    // Two regions stand in for the region list; the source is cleared at the end of the test.
    SetRegionSource([] {
        return std::vector<RegionEntry>{{QStringLiteral("Тамбовская обл"), QStringLiteral("6800000000000")},
                                        {QStringLiteral("Ростовская обл"), QStringLiteral("6100000000000")}};
    });
    struct Step {
        enum { Region, Type, Erase, ShowAgain } what;
        const char* text;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
        const char* expected;
    };
    const Case cases[] = {
        {"a region", {{Step::Region, "Тамбовская обл"}}, "Тамбовская обл"},
        {"another region after it", {{Step::Region, "Тамбовская обл"}, {Step::Region, "Ростовская обл"}}, "Ростовская обл"},
        {"a name typed, then a region", {{Step::Type, "Мой проект"}, {Step::Region, "Ростовская обл"}}, "Мой проект"},
        {"a region, a name typed into its proposal, another region",
         {{Step::Region, "Тамбовская обл"}, {Step::Type, " 2026"}, {Step::Region, "Ростовская обл"}},
         "Тамбовская обл 2026"},
        {"a name typed and erased, then a region", {{Step::Type, "x"}, {Step::Erase, ""}, {Step::Region, "Ростовская обл"}},
         "Ростовская обл"},
        {"a name typed in a showing that was cancelled, then a region in the next",
         {{Step::Type, "Черновик"}, {Step::ShowAgain, ""}, {Step::Region, "Ростовская обл"}},
         "Ростовская обл"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TfrmNewDB dialog;
        dialog.show();
        for (const Step& s : c.steps) {
            switch (s.what) {
            case Step::Region: {
                const int i = dialog.cbRegion->findText(QString::fromUtf8(s.text));
                ASSERT_GE(i, 0);
                dialog.cbRegion->setCurrentIndex(i);
                emit dialog.cbRegion->activated(i);
                break;
            }
            case Step::Type:
                dialog.edName->setFocus();
                // Moves the cursor to the end without selecting, so typed text is added after any
                // proposed name.
                dialog.edName->end(false);
                // Key by key as a keyboard types them; Cyrillic letters have no key code of their own.
                for (const QChar ch : QString::fromUtf8(s.text))
                    QTest::sendKeyEvent(QTest::Click, dialog.edName, Qt::Key_unknown, QString(ch), Qt::NoModifier);
                break;
            case Step::Erase:
                dialog.edName->setFocus();
                dialog.edName->selectAll();
                QTest::keyClick(dialog.edName, Qt::Key_Backspace);
                break;
            case Step::ShowAgain:
                // Rejecting and showing again starts a new showing of the same dialog.
                dialog.reject();
                dialog.show();
                break;
            }
        }
        EXPECT_EQ(dialog.edName->text(), QString::fromUtf8(c.expected));
    }
    SetRegionSource({});
}
