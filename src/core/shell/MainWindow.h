#pragma once
#include <QMainWindow>
#include <QStringList>
#include <array>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <vector>

class QAction;
class QColor;
class QFrame;
class QLabel;
class QTimer;

namespace velm {

class HeldProjectWait;
class StepsBetweenEvents;
namespace db { class DataSet; }
class TRibbon;
struct ShellState;

// The main window: the ribbon, the page panel with one page at a time under its title, the
// status line; the database commands, the enabling of every action by role and state, and the
// close query that saves pending edits and the pending change-history record.
class TWndMain : public QMainWindow {
    Q_OBJECT
public:
    // With `shellDialogsLater` the shell's own dialogs are left to the pending start-up work, as
    // the program leaves them until after its first frame.
    explicit TWndMain(QWidget* parent = nullptr, bool shellDialogsLater = false);
    ~TWndMain() override;

    bool DatabaseReady = false;
    QStringList RecentList;
    QWidget* CurrentPage = nullptr;

    // Components.
    TRibbon* Ribbon = nullptr;
    QWidget* ParentPanel = nullptr;
    QLabel* HeaderPanel = nullptr;
    QLabel* Image1 = nullptr;
    QFrame* Panel1 = nullptr;
    QLabel* Pane0 = nullptr;
    QLabel* Pane1 = nullptr;
    QLabel* Pane2 = nullptr;

    // The action of that component name ("aOpen"); null when there is none.
    QAction* Action(const QString& name) const;
    // The page or dialog behind a ribbon action is supplied by its subsystem: until a handler is
    // set the action stays disabled.
    void SetActionHandler(const QString& name, std::function<void()> handler);
    bool HasActionHandler(const QString& name) const;

    // Page hosting. A page shown while a ribbon action runs is that action's page: a reopen of
    // the project under it (save as, compaction) shows it again through the same action.
    void AdoptPage(QWidget* page);
    void ShowPage(QWidget* page, const QString& text);
    // The ribbon action whose page is on screen; empty when none is, or when it was shown otherwise.
    QString ShownPageAction() const { return CurrentPage ? pageAction_ : QString(); }
    void SetPageTitle(const QString& title);

    // The after-open preparation. Its 23 steps are the grid builders of the pages, run in their
    // fixed order; a subsystem puts its builder into its step (an empty step only adds a dot).
    static constexpr int kPrepareSteps = 23;
    // The builders' places; the places without a name only add their dot.
    enum PrepareStep {
        BuildZorsGrid = 0, BuildRegPochvyGrid = 1, BuildZatratyGrid = 2, BuildYieldsGrid = 3,
        BuildVegetableCostGrid = 4, BuildCadastrToKLADRGrid = 6, BuildZorPochvyGrid = 7, BuildBalansGGrid = 8,
        BuildValDoxodGrid = 9, BuildZatrVUGrid = 10, BuildEcoIndGrid = 11, CreateParcels3StFactorGrid = 12,
        CreateAnalogsGrid = 13, BuildAgroZoneGrid = 20, CreateFactorsGrid = 21, CreateSegmentsGrid = 22
    };
    void SetPrepareStep(int index, std::function<void()> step);
    void PrepareTables();
    // Loads the project's settings into the settings dialog (its show handler, not shown).
    void SetSettingsLoader(std::function<void()> loader) { settingsLoader_ = std::move(loader); }
    // The datasets of the data module: their money fields take the project's display formats,
    // and the close query posts every one still in edit.
    void SetDataSetsSource(std::function<std::vector<db::DataSet*>()> source) { dataSets_ = std::move(source); }
    // The title of the page that last showed a dataset (by its name), so that a message about
    // one of its rows names the page the user edited it on; empty when no page has shown it.
    void NotePageOfDataSet(const db::DataSet* ds, const QString& title);
    QString PageOfDataSet(const db::DataSet& ds) const;
    // Applies the display formats of money values from LenSCCost and LenCost.
    void ApplyMoneyFormats();
    // Applies page rules (see PageRules) to the page's controls and actions of that name, the
    // pressed state of "X.down" to its button X, and the file commands to the window's actions.
    void ApplyPageRules(QWidget* page, const std::map<QString, bool>& rules);
    // The names of page rules that neither the page nor the window has a control of (a rule
    // with a misspelt name would otherwise be ignored).
    QStringList UnknownControlNames(QWidget* page, const std::map<QString, bool>& rules) const;
    // The rules of a page's own buttons, run by the enabling pass while that page is visible.
    void SetPageRules(QWidget* page, std::function<void()> rules) { pageRules_[page] = std::move(rules); }
    // The record count of Pane1 is that of CurrentDataSet while it is open; a page that counts
    // something else while it is shown (the modelling page's analog list) sets a source, which
    // gives its count or nothing to leave the pane to the dataset.
    void SetRecordCountSource(std::function<std::optional<qint64>()> source) { recordCount_ = std::move(source); }
    std::optional<qint64> RecordCount() const;

    // Database commands.
    void aNewExecute();
    void aOpenExecute();
    void RibbonRecentItemClick(int index);
    void aSaveAsExecute();
    void aCompressExecute();
    bool CompactCurrentDatabase();
    void aDeleteAllParcelsExecute();
    void aUsersExecute();
    void aUserChangeExecute();
    void aHistoryExecute();
    void aPropertiesExecute();
    void RibbonHelpButtonClick();
    void SaveRecentList();
    void FillRecentList();

    // Gives the forms and the read-only edit boxes the program's background colour, recursively.
    void ColourControls(QObject* owner, const QColor& colour);

    // Records the action as the object of the operation about to be audited.
    void ActionManagerExecute(QAction* action);

    // One enabling pass (run on a timer and after each command).
    void ApplicationEventsIdle();
    static unsigned PassCounter;

    // The close query: true when the window may close.
    bool FormCloseQuery();
    // Settles what the user typed into the open project and has not stored: a text still in a
    // grid's cell, a row still in edit (stored; where it cannot be, dropped when the user answers
    // `dropQuestion` yes; a row the store's own question was told not to store is dropped). False
    // when the user stays with the change.
    bool SettlePendingEdits(const QString& dropQuestion);
    // The one way out of the open project before another is opened (a recent item, "Открыть...",
    // a new project): its pending edits settled in it, the pages out of edit mode, its history
    // record written, its page put away, then the project closed and the menu following a window
    // with nothing open. False keeps the user in the project, as it was. True when nothing is open.
    bool LeaveProject();
    QString StatusText() const;

    // Start-up work the first frame does not need (the ribbon tabs not shown, the shell's own
    // dialogs when the constructor left them, the first show's preparation, then the steps the
    // start-up adds: the subsystems' pages and dialogs), in steps that ContinueStart runs one at a
    // time between events, so that a click at the first frame waits for one step at most.
    // FinishStart does whatever is left at once, and every command does it first.
    void AddPendingStart(std::function<void()> step);
    void ContinueStart();
    // Work of the pending start that needs nothing but the window itself (the ribbon's tabs, the
    // application menu made ready to open), done while `waiting` says the start-up waits for
    // something else anyway; what is left stays for the steps after the first frame.
    void PrepareWhile(const std::function<bool()>& waiting);
    void FinishStart();

signals:
    // "Смена пользователя" is about to ask for the next user: every page leaves edit mode.
    void UserChanging();
    // The open project is about to be left, its pending edits settled: every page leaves edit mode.
    void ProjectLeaving();
    // The project was closed for another (or for none): what a page keeps of it, such as a
    // filter set on its list, goes with it.
    void ProjectLeft();
    // The first step of every enabling pass: commands that belong to no page (the plot-row
    // popup) set their state.
    void EnablingPass();
    // The display formats of money values were applied again (after an open, or when the
    // settings dialog closes): grids that format their own columns follow.
    void MoneyFormatsApplied();
    // The settings dialog stored new settings: every page and window showing figures made from
    // them (rents from the capitalisation coefficient, profits, type-6 values) reads them again.
    void SettingsChanged();

protected:
    bool event(QEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    void BuildRibbon();
    void BuildPanels();
    void CreateOwnDialogs();
    void RunAction(QAction* action);
    // Checks a file before anything of the open project is closed; tells the user when it cannot be opened.
    bool AcceptsProjectFile(const QString& path) const;
    // Hides the page shown and its title, leaving the empty panel.
    void ClosePage();
    // The project is closed and opened again with a page on screen (save as, compaction): the
    // page is put away first, as leaving the project puts it away, so that nothing it built for
    // the project closing (run-time columns, their fields and editors) is used after the close;
    // returns the action that showed it.
    QString PutPageAway();
    // Once the project is open again: the page is shown anew through its action, built for the
    // project now open as after a click on its button.
    void ShowPageAgain(const QString& action);
    // LeaveProject without the close: the pending edits settled, the pages out of edit mode and
    // the history record written, the project still open (a save as copies it after this).
    bool SettleBeforeLeaving();
    void WritePendingHistory();
    // After an open: login, the region for a new project, the common completion.
    bool LoginAfterOpen();
    void CompleteOpen();
    // After the data module's open: the login when `login`, then the completion. A login given up
    // leaves no project open; whatever the project fails with after the login (its tables read for
    // the pages) refuses it as any open refuses a project: told with its reason, nothing left open
    // and nothing noted for it as a clean close. True when the project is ready.
    bool FinishOpen(bool login);
    // The window as every refused open leaves it, once the data module has closed the project.
    void ShowNothingOpen();
    bool RequireAdmin() const;
    // Closes and opens again those of the data module's datasets that are open.
    void ReopenDataSets(std::initializer_list<const char*> names);
    ShellState CurrentState() const;

    std::map<QString, QAction*> actions_;
    std::map<QString, std::function<void()>> handlers_;
    std::array<std::function<void()>, kPrepareSteps> prepareSteps_{};
    std::function<void()> settingsLoader_;
    std::function<std::vector<db::DataSet*>()> dataSets_;
    std::map<QString, QString> pageOfDataSet_;
    std::function<std::optional<qint64>()> recordCount_;
    std::map<QWidget*, std::function<void()>> pageRules_;
    QString runningAction_;  // the ribbon action whose handler runs now
    QString pageAction_;     // the action that showed CurrentPage
    QTimer* idleTimer_ = nullptr;
    std::unique_ptr<HeldProjectWait> lockWait_;
    StepsBetweenEvents* pendingStart_ = nullptr;
    bool firstPreparePending_ = false;
    bool shownOnce_ = false;
};

extern TWndMain* WndMain;

// The computer's name and the login name of the user, empty when unavailable or absurdly long.
QString ReadComputerName();
QString ReadUserName();

// The template every new project is copied from: "Dediroz.mdb" beside the program.
QString TemplateDatabasePath();
// Tests and tools may point it elsewhere (an empty path restores the default).
void SetTemplateDatabasePath(const QString& path);

// Creates the shell's own dialogs (login, users, new database, history, about, progress, log)
// once, owned by `owner`, unless they exist.
void CreateShellDialogs(QWidget* owner);

}  // namespace velm
