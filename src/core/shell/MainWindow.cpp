#include "MainWindow.h"
#include "core/ChangeHistory.h"
#include "core/ProjectFileCheck.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "DatabaseFiles.h"
#include "EnablingRules.h"
#include "FileDialogs.h"
#include "HeldProjectWait.h"
#include "PasswordHash.h"
#include "RecentList.h"
#include "Ribbon.h"
#include "ShellActions.h"
#include "formABOUT.h"
#include "formLogin.h"
#include "formNewDB.h"
#include "formPass.h"
#include "formMsgLog.h"
#include "formProgress.h"
#include "CopyWithProgress.h"
#include "formUpdateData.h"
#include "formProperty.h"
#include "MoneyFormats.h"
#include "formKLADRs.h"
#include "formTableView.h"
#include "formTreeKLADR.h"
#include "GridFunctions.h"
#include "grid/TavDBGrid.h"
#include "grid/TavInplaceEdit.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/DataSetErrors.h"
#include "platform/db/DatabaseTarget.h"
#include "platform/db/DbErrorText.h"
#include "platform/widgets/StepsBetweenEvents.h"
#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QStatusTipEvent>
#include <QMenu>
#include <QStatusBar>
#include <QSysInfo>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <pwd.h>
#include <unistd.h>

namespace velm {

TWndMain* WndMain = nullptr;
unsigned TWndMain::PassCounter = 1;

namespace {
// Names longer than the buffer the history was designed for are treated as unavailable.
QString limitName(const QString& name) { return name.size() > 299 ? QString() : name; }

QString& templateOverride() {
    static QString path;
    return path;
}

// Restores the normal cursor however the step ends.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

// Actions whose work another subsystem supplies: disabled until it has.
bool needsHandler(const QString& name) {
    const ActionDef* def = FindActionDef(name);
    return def && def->pageAction;
}

// The file the user chose and why it could not be written.
QString createFailedText(const QString& file, const QString& reason) {
    return QStringLiteral("Ошибка при создании файла ") + file + QStringLiteral(": ") + reason;
}

// The program's background colour of the page panel, the forms and the read-only edit boxes.
const QColor kFormColour(207, 223, 240);

// The last line of the question about a change that cannot be stored, by what the user is leaving.
const char* const kDropAndExit = "Отменить изменение и выйти из программы?";
const char* const kDropAndLeaveProject = "Отменить изменение и закрыть проект?";

// Before the window or its project closes: stores a dataset's row still in edit, or, when it
// cannot be stored, says why and drops the change if the user agrees (`dropQuestion`). A change
// the store's own question dropped ("Нет" to storing it) is settled as well. False keeps the
// user where the change was made.
bool storeOrDropBeforeClose(db::DataSet& ds, const QString& page, const QString& dropQuestion) {
    // A change the record cannot take must neither be lost unasked nor keep the program from
    // closing without a word. The question names the page and the fields changed as the user
    // reads them: the dataset's and its tables' names say nothing to the user.
    const QStringList fields = ds.changedFieldNames();
    QString reason;
    try {
        // A handler that asked and was told not to store ends the edit itself: nothing to drop.
        if (ds.post() || !ds.isEditing()) return true;
        // A validator refused and has said why.
    } catch (const std::exception& e) {
        reason = db::UserErrorText(e) + QLatin1Char('\n');
    }
    QString where;
    if (!page.isEmpty()) where += QStringLiteral(" на странице «") + page + QStringLiteral("»");
    if (!fields.isEmpty())
        where += (fields.size() == 1 ? QStringLiteral(" (поле «") : QStringLiteral(" (поля «")) +
                 fields.join(QStringLiteral("», «")) + QStringLiteral("»)");
    if (AppMessageBox(QStringLiteral("Изменение записи") + where + QStringLiteral(" не сохранено.\n") + reason +
                          QLatin1Char('\n') + dropQuestion,
                      MB_QUESTION | MB_DEFBUTTON2) != ID_YES)
        return false;  // the row stays in edit, to be corrected and stored
    try {
        ds.cancel();
    } catch (const std::exception& e) {
        AppMessageBox(db::UserErrorText(e), MB_ERROR);
    }
    return !ds.isEditing();
}

// Before the window closes: the text typed into a cell of any of the program's grids and not yet
// written back goes into its record. A text the field refuses is told and keeps the window open,
// the text still in its cell, so that the user corrects it: left to the widgets' end, it was
// refused only once the close had been decided, and lost with the program.
bool storeTypedTexts() {
    for (QWidget* w : QApplication::allWidgets()) {
        auto* g = qobject_cast<grid::TTavDBGrid*>(w);
        if (!g || StoreTypedText(g)) continue;
        g->window()->activateWindow();
        g->Editor->setFocus();
        return false;
    }
    return true;
}

// The end of a compaction: the file's size before and after, in whole kilobytes (a started one
// counts, so that a file of some bytes is never said to be empty).
QString compactionDoneText(qint64 bytesBefore, qint64 bytesAfter) {
    const auto kb = [](qint64 bytes) { return QString::number(bytes > 0 ? (bytes + 1023) / 1024 : 0); };
    return QStringLiteral("Сжатие базы данных завершено. Размер файла: было %1 КБ, стало %2 КБ.")
        .arg(kb(bytesBefore), kb(bytesAfter));
}

template <class T>
void createOnce(T*& global, QWidget* owner) {
    if (global) return;
    global = new T(owner);
    global->setWindowModality(Qt::ApplicationModal);
    QObject::connect(global, &QObject::destroyed, [&global] { global = nullptr; });
}
}  // namespace

QString ReadComputerName() { return limitName(QSysInfo::machineHostName()); }

QString ReadUserName() {
    if (const passwd* pw = getpwuid(geteuid()); pw && pw->pw_name) return limitName(QString::fromLocal8Bit(pw->pw_name));
    return limitName(QString::fromLocal8Bit(qgetenv("USER")));
}

QString TemplateDatabasePath() {
    if (!templateOverride().isEmpty()) return templateOverride();
    return QCoreApplication::applicationDirPath() + QStringLiteral("/Dediroz.mdb");
}

void SetTemplateDatabasePath(const QString& path) { templateOverride() = path; }

namespace {
// The shell's own dialogs, one a step, in their order.
std::vector<std::function<void(QWidget*)>> shellDialogSteps() {
    return {
        [](QWidget* owner) { createOnce(frmNewDB, owner); },
        [](QWidget* owner) { createOnce(frmProperty, owner); },
        [](QWidget* owner) { createOnce(frmProgress, owner); },
        [](QWidget* owner) { createOnce(AboutBox, owner); },
        [](QWidget* owner) {
            createOnce(frmMsgLog, owner);
            frmMsgLog->setWindowModality(Qt::NonModal);
        },
        [](QWidget* owner) { createOnce(frmPass, owner); },
        [](QWidget* owner) { createOnce(frmLogin, owner); },
        [](QWidget* owner) { createOnce(frmKLADRs, owner); },
        [](QWidget* owner) { createOnce(frmTableView, owner); },
        [](QWidget* owner) {
            if (frmTreeKLADR) return;
            frmTreeKLADR = new TfrmTreeKLADR(owner);
            QObject::connect(frmTreeKLADR, &QObject::destroyed, [] { frmTreeKLADR = nullptr; });
        },
        [](QWidget* owner) {
            if (frmUpdateData) return;
            frmUpdateData = new TfrmUpdateData(owner);
            QObject::connect(frmUpdateData, &QObject::destroyed, [] { frmUpdateData = nullptr; });
        },
    };
}
}  // namespace

void CreateShellDialogs(QWidget* owner) {
    for (const auto& step : shellDialogSteps()) step(owner);
}

TWndMain::TWndMain(QWidget* parent, bool shellDialogsLater) : QMainWindow(parent) {
    setObjectName(QStringLiteral("WndMain"));
    setWindowTitle(AppTitle());
    ComputerName = ReadComputerName();
    WindowsUserName = ReadUserName();
    RecentList = AppSettings::RecentDatabases();
    SetUpIconTheme();
    pendingStart_ = new StepsBetweenEvents(this);
    BuildRibbon();
    BuildPanels();
    if (shellDialogsLater) {
        // The tabs not shown, a group a step and their fitting one more: a click made at the
        // first frame waits for one group at most. The ribbon makes the shown tab as it is first
        // shown.
        for (int t = 0; t < Ribbon->TabCount(); ++t)
            for (int step = 0, groups = Ribbon->PendingGroups(t); step <= groups; ++step)
                AddPendingStart([this, t] { Ribbon->BuildTabStep(t); });
        for (auto& dialog : shellDialogSteps()) AddPendingStart([this, dialog = std::move(dialog)] { dialog(this); });
        AddPendingStart([this] { CreateOwnDialogs(); });
        AddPendingStart([this] {
            if (!firstPreparePending_) return;
            firstPreparePending_ = false;
            PrepareTables();
        });
    } else {
        CreateOwnDialogs();
    }
    if (dm) dm->SetMainForm(this);
    // After every open the settings dialog's controls hold the project's settings.
    SetSettingsLoader([] {
        if (frmProperty) frmProperty->FormShow();
    });
    FillRecentList();
    resize(1280, 800);

    // Enabling is recomputed a few times a second and after every command, not on every event.
    idleTimer_ = new QTimer(this);
    idleTimer_->setInterval(100);
    connect(idleTimer_, &QTimer::timeout, this, &TWndMain::ApplicationEventsIdle);
    idleTimer_->start();
    // Every lock another program holds that the windows meet is waited for in the window, its
    // enabling left still meanwhile.
    lockWait_ = std::make_unique<HeldProjectWait>(this, idleTimer_);
    ApplicationEventsIdle();
}

TWndMain::~TWndMain() {
    if (WndMain == this) WndMain = nullptr;
}

void TWndMain::CreateOwnDialogs() {
    CreateShellDialogs(this);
    if (frmUpdateData) frmUpdateData->Area = ParentPanel;
}

void TWndMain::BuildRibbon() {
    Ribbon = new TRibbon(this);
    for (const ActionDef& def : ShellActionDefs()) {
        auto* a = new QAction(ThemeIcon(def.icon), def.caption, this);
        a->setObjectName(QLatin1String(def.name));
        a->setToolTip(def.caption);
        a->setStatusTip(def.caption);
        actions_[a->objectName()] = a;
        connect(a, &QAction::triggered, this, [this, a] { RunAction(a); });
        if (!def.tab.isEmpty()) {
            const bool accel = a->objectName() == QLatin1String("aStatInfo3");
            Ribbon->AddButton(def.tab, def.group, a, def.large,
                              accel ? QStringLiteral("В разрезе подгрупп &3 ВР") : QString());
        }
        // Everything that needs a database starts disabled; the first pass decides.
        a->setEnabled(false);
    }
    for (const char* name : ApplicationMenuOrder()) {
        if (!*name)
            Ribbon->AddMenuSeparator();
        else
            Ribbon->AddMenuAction(Action(QLatin1String(name)));
    }
    for (const char* name : {"aNew", "aOpen", "aExit"}) Action(QLatin1String(name))->setEnabled(true);
    Ribbon->MenuButton()->setShortcut(QKeySequence(QStringLiteral("Alt+F")));
    Ribbon->SetCurrentTab(2);
    connect(Ribbon, &TRibbon::RecentItemClicked, this, [this](int i) {
        FinishStart();
        try {
            RibbonRecentItemClick(i);
        } catch (const std::exception& e) {
            if (dm) dm->ShowDbError(e);
        }
        ApplicationEventsIdle();
    });
    connect(Ribbon, &TRibbon::HelpClicked, this, [this] {
        FinishStart();
        RibbonHelpButtonClick();
    });
    setMenuWidget(Ribbon);
}

void TWndMain::BuildPanels() {
    ParentPanel = new QWidget(this);
    ParentPanel->setObjectName(QStringLiteral("ParentPanel"));
    ParentPanel->setAutoFillBackground(true);
    QPalette pal = ParentPanel->palette();
    pal.setColor(QPalette::Window, kFormColour);
    ParentPanel->setPalette(pal);
    auto* v = new QVBoxLayout(ParentPanel);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    HeaderPanel = new QLabel(ParentPanel);
    HeaderPanel->setObjectName(QStringLiteral("HeaderPanel"));
    HeaderPanel->setFixedHeight(22);
    HeaderPanel->setAlignment(Qt::AlignCenter);
    HeaderPanel->setStyleSheet(QStringLiteral("QLabel { font-weight: bold; background: #e8eef6; border-bottom: 1px solid #a9bfd6; }"));
    Image1 = new QLabel(ParentPanel);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setAlignment(Qt::AlignCenter);
    Image1->setPixmap(ThemeIcon("applications-science").pixmap(160, 160));
    v->addWidget(HeaderPanel);
    v->addWidget(Image1, 1);
    setCentralWidget(ParentPanel);

    Panel1 = new QFrame(this);
    Panel1->setObjectName(QStringLiteral("Panel1"));
    Panel1->setFrameShape(QFrame::Panel);
    Panel1->setFrameShadow(QFrame::Sunken);
    Panel1->setFixedHeight(22);
    auto* h = new QHBoxLayout(Panel1);
    h->setContentsMargins(2, 0, 2, 0);
    h->setSpacing(2);
    const std::pair<QLabel**, int> panes[] = {{&Pane0, 500}, {&Pane1, 100}, {&Pane2, 130}};
    int n = 0;
    for (auto [pane, width] : panes) {
        *pane = new QLabel(Panel1);
        (*pane)->setObjectName(QStringLiteral("Pane%1").arg(n++));
        (*pane)->setFixedWidth(width);
        (*pane)->setFrameShape(QFrame::StyledPanel);
        h->addWidget(*pane);
    }
    // A hint longer than its pane widens the pane as far as the window allows, instead of being cut.
    Pane1->setMinimumWidth(100);
    Pane1->setMaximumWidth(QWIDGETSIZE_MAX);
    h->addStretch();
    statusBar()->addWidget(Panel1, 1);
    statusBar()->setSizeGripEnabled(true);
}

QAction* TWndMain::Action(const QString& name) const {
    const auto it = actions_.find(name);
    return it == actions_.end() ? nullptr : it->second;
}

void TWndMain::SetActionHandler(const QString& name, std::function<void()> handler) { handlers_[name] = std::move(handler); }

bool TWndMain::HasActionHandler(const QString& name) const {
    const auto it = handlers_.find(name);
    return it != handlers_.end() && it->second;
}

void TWndMain::AddPendingStart(std::function<void()> step) { pendingStart_->Add(std::move(step)); }

void TWndMain::ContinueStart() { pendingStart_->Start(); }

void TWndMain::PrepareWhile(const std::function<bool()>& waiting) {
    for (int t = 0; t < Ribbon->TabCount() && waiting(); ++t) Ribbon->BuildTab(t);
    if (waiting()) Ribbon->PrepareApplicationMenu();
}

void TWndMain::FinishStart() {
    Ribbon->BuildAllTabs();
    pendingStart_->RunAll();
}

void TWndMain::RunAction(QAction* action) {
    FinishStart();
    ActionManagerExecute(action);
    const QString name = action->objectName();
    static const std::map<QString, void (TWndMain::*)()> commands = {
        {QStringLiteral("aNew"), &TWndMain::aNewExecute},
        {QStringLiteral("aOpen"), &TWndMain::aOpenExecute},
        {QStringLiteral("aSaveAs"), &TWndMain::aSaveAsExecute},
        {QStringLiteral("aCompress"), &TWndMain::aCompressExecute},
        {QStringLiteral("aDeleteAllParcels"), &TWndMain::aDeleteAllParcelsExecute},
        {QStringLiteral("aUsers"), &TWndMain::aUsersExecute},
        {QStringLiteral("aUserChange"), &TWndMain::aUserChangeExecute},
        {QStringLiteral("aHistory"), &TWndMain::aHistoryExecute},
        {QStringLiteral("aProperties"), &TWndMain::aPropertiesExecute},
    };
    try {
        if (name == QLatin1String("aExit"))
            close();
        else if (const auto it = commands.find(name); it != commands.end())
            (this->*(it->second))();
        else if (HasActionHandler(name)) {
            runningAction_ = name;
            handlers_[name]();
            runningAction_.clear();
        }
    } catch (const std::exception& e) {
        runningAction_.clear();
        // What the class library's default handler did: show the error and carry on.
        if (dm)
            dm->ShowDbError(e);
        else
            AppMessageBox(db::UserErrorText(e), MB_ERROR);
    }
    ApplicationEventsIdle();
}

void TWndMain::ActionManagerExecute(QAction* action) {
    if (!dm || !dm->HistoryAvailable()) return;
    try {
        const QVariant listed = dm->ADOConnection.scalar(
            QStringLiteral("SELECT 1 FROM Objects WHERE ProgName = ?1 COLLATE BINARY LIMIT 1"), {action->objectName()});
        if (listed.isValid()) CurrentOperation.ObjectProgName = action->objectName();
    } catch (const std::exception&) {
        // An unreadable vocabulary only means the object is not recorded.
    }
}

// ---- pages ---------------------------------------------------------------------------------

void TWndMain::AdoptPage(QWidget* page) {
    if (!page || page->parentWidget() == ParentPanel) return;
    page->hide();
    page->setParent(ParentPanel, Qt::Widget);
    static_cast<QVBoxLayout*>(ParentPanel->layout())->addWidget(page, 1);
    page->hide();
}

void TWndMain::ShowPage(QWidget* page, const QString& text) {
    if (!page) return;
    AdoptPage(page);
    if (CurrentPage) CurrentPage->hide();
    page->setEnabled(dm && dm->Connected());
    CurrentPage = page;
    pageAction_ = runningAction_;
    Image1->hide();
    page->show();
    Pane2->setText(text);
}

void TWndMain::ClosePage() {
    if (CurrentPage) CurrentPage->hide();
    CurrentPage = nullptr;
    pageAction_.clear();
    HeaderPanel->clear();
    Pane2->clear();
    Image1->show();
}

QString TWndMain::PutPageAway() {
    const QString action = ShownPageAction();
    ClosePage();
    CurrentDataSet = nullptr;
    return action;
}

void TWndMain::ShowPageAgain(const QString& action) {
    if (action.isEmpty() || !dm || !dm->Connected() || !DatabaseReady || !HasActionHandler(action)) return;
    runningAction_ = action;
    try {
        handlers_[action]();
    } catch (...) {
        runningAction_.clear();
        throw;
    }
    runningAction_.clear();
}

void TWndMain::SetPageTitle(const QString& title) { HeaderPanel->setText(title); }

void TWndMain::ApplyMoneyFormats() {
    if (!dm || !dm->Connected()) return;
    if (dataSets_) velm::ApplyMoneyFormats(dataSets_(), SetCostFormats(false));
    emit MoneyFormatsApplied();
}

void TWndMain::ReopenDataSets(std::initializer_list<const char*> names) {
    if (!dataSets_) return;
    for (db::DataSet* ds : dataSets_()) {
        if (!ds || !ds->isActive()) continue;
        for (const char* n : names)
            if (ds->name() == QLatin1String(n)) {
                ds->close();
                ds->open();
            }
    }
}

void TWndMain::SetPrepareStep(int index, std::function<void()> step) {
    if (index >= 0 && index < kPrepareSteps) prepareSteps_[size_t(index)] = std::move(step);
}

void TWndMain::PrepareTables() {
    WaitCursor cursor;
    Pane0->clear();
    ApplyMoneyFormats();
    if (frmTreeKLADR) frmTreeKLADR->LoadTree();
    if (dm && dm->Connected()) {
        ReopenDataSets({"adtProjectData"});
        if (settingsLoader_) settingsLoader_();
    }
    QString status = QStringLiteral("Загрузка таблиц");
    auto send = [this](const QString& text) {
        StatusTextEvent ev(text);
        QCoreApplication::sendEvent(this, &ev);
    };
    send(status);
    for (const auto& step : prepareSteps_) {
        if (step) step();
        status += QLatin1Char('.');
        send(status);
    }
    send(QString());
    // Every form the window owns: the pages in the page panel and the dialogs.
    ColourControls(this, kFormColour);
}

void TWndMain::ColourControls(QObject* owner, const QColor& colour) {
    for (QObject* o : owner->children()) {
        auto* w = qobject_cast<QWidget*>(o);
        if (!w) continue;
        const bool form = w->isWindow() || w->parentWidget() == ParentPanel || qobject_cast<TfrmKLADR*>(w);
        auto* edit = qobject_cast<QLineEdit*>(w);
        if (form || (edit && edit->isReadOnly())) {
            QPalette p = w->palette();
            p.setColor(form ? QPalette::Window : QPalette::Base, colour);
            w->setPalette(p);
            if (form) w->setAutoFillBackground(true);
        }
        ColourControls(w, colour);
    }
}

// ---- database commands ---------------------------------------------------------------------

bool TWndMain::RequireAdmin() const {
    if (dm && dm->Connected() && DatabaseReady && IsAdmin) return true;
    ShowAdminOnly();
    return false;
}

bool TWndMain::LoginAfterOpen() {
    // Nothing of the project is on screen before a successful login: the page shown before
    // is put away with its title.
    ClosePage();
    // A project without an administrator's password gets one before anybody logs in.
    if (!UserPasswordSet(QStringLiteral("admin")) && frmPass->ExecInitialAdmin() != QDialog::Accepted) return false;
    return frmLogin->exec() == QDialog::Accepted;
}

bool TWndMain::AcceptsProjectFile(const QString& path) const {
    const QString problem = ProjectFileProblem(path);
    if (problem.isEmpty()) return true;
    AppMessageBox(ProjectOpenRefusal(path, problem), MB_ERROR);
    return false;
}

void TWndMain::CompleteOpen() {
    SaveRecentList();
    PrepareTables();
    DatabaseReady = true;
    // The pages and windows on screen read their rows again, as after a change of the settings:
    // their datasets were closed with the project they showed.
    emit SettingsChanged();
}

void TWndMain::ShowNothingOpen() {
    ClosePage();
    DatabaseReady = false;
    CurrentDataSet = nullptr;
    setWindowTitle(AppTitle());
    Pane0->clear();
    Pane1->clear();
    ApplicationEventsIdle();
}

bool TWndMain::FinishOpen(bool login) {
    const QString path = CurrentDBPath();
    try {
        if (login && !LoginAfterOpen()) {
            dm->CloseDatabase();
            ShowNothingOpen();
            return false;
        }
        CompleteOpen();
        return true;
    } catch (const db::SilentAbort&) {
        // told already
    } catch (const std::exception& e) {
        AppMessageBox(ProjectOpenRefusal(path, db::CopyFailureReason(e)), MB_ERROR);
    }
    dm->RefuseOpenProject();
    ShowNothingOpen();
    return false;
}

void TWndMain::aNewExecute() {
    const QDateTime start = QDateTime::currentDateTime();
    CurrentOperation.Begin(start);
    if (frmNewDB->exec() != QDialog::Accepted) return;
    const QString dir = frmNewDB->ChosenDir();
    const QString name = frmNewDB->ChosenName();
    const QString target = dir + name;
    const bool openProject = dm->Connected() && SameFile(dm->ADOConnection.path(), target);
    // A name no database may be written at (a journal, a file the program has open) is refused
    // before anything is asked.
    if (const QString problem = openProject ? QString() : db::DatabaseTargetProblem(target); !problem.isEmpty()) {
        AppMessageBox(createFailedText(target, problem), MB_ERROR);
        return;
    }
    // The new project is made whole, with its region and its administrator's password, before it
    // takes the name: cancelled at the password, the file there and the open project stay as they
    // were. A project without the region was refused by every later open.
    const QString adminPassword = frmPass->AskInitialAdmin();
    if (adminPassword.isEmpty()) return;
    // The open project is left first, its pending edit settled in it.
    if (!LeaveProject()) return;
    // The template must not be copied over the file the connection still uses.
    if (openProject) {
        DatabaseReady = false;
        dm->CloseDatabase();
    }
    QString error;
    if (!CreateProjectFile(TemplateDatabasePath(), target,
                           {{QStringLiteral("KLADR"), frmNewDB->ChosenRegionCode()}, {QStringLiteral("admin"), adminPassword}},
                           &error)) {
        AppMessageBox(createFailedText(target, error), MB_ERROR);
        return;
    }
    CurrentDBDir = dir;
    CurrentDBName = name;
    DatabaseReady = false;
    if (!dm->OpenDatabase()) return;
    LogOperation(CurrentOperation, QStringLiteral("aNewBase"), QStringLiteral("frmNewDB"), 0, start,
                 QDateTime::currentDateTime());
    FinishOpen(true);
}

void TWndMain::aOpenExecute() {
    const QString file = ChooseOpenFile(this, CurrentDBDir + CurrentDBName, ProjectFileFilter());
    // The open project is left first, its pending edit settled in it: a file then refused leaves no
    // project open, as every failed open does.
    if (file.isEmpty() || !LeaveProject() || !AcceptsProjectFile(file)) return;
    CurrentDBName = FileNameOf(file);
    CurrentDBDir = FolderOf(file);
    if (!dm->OpenDatabase()) return;
    FinishOpen(true);
}

void TWndMain::RibbonRecentItemClick(int index) {
    if (index < 0 || index >= RecentList.size()) return;
    const QString path = RecentList[index];
    // The open project is left before the next one is named: an edit still pending on its page
    // is settled in it, never carried into the project opened next. A failed open leaves no project
    // open, whatever its reason.
    if (!LeaveProject()) return;
    // A missing file is offered for removal from the list below; any other problem says what is
    // wrong with the file.
    if (QFileInfo::exists(path) && !AcceptsProjectFile(path)) return;
    CurrentDBName = FileNameOf(path);
    CurrentDBDir = FolderOf(path);
    if (dm->OpenDatabase()) {
        FinishOpen(true);
        return;
    }
    // A file that is there was refused by the open, which said why; only a file no longer there
    // is offered for removal from the list.
    if (QFileInfo::exists(path)) {
        CurrentDBDir.clear();
        CurrentDBName.clear();
        return;
    }
    const int answer = AppMessageBox(QStringLiteral("База данных \"") + CurrentDBDir + CurrentDBName +
                                          QStringLiteral("\" отсутствует. Хотите удалить команду для ее открытия?"),
                                      MB_QUESTION);
    CurrentDBDir.clear();
    CurrentDBName.clear();
    if (answer == ID_YES) {
        RecentList.removeAt(index);
        SaveRecentList();
    }
}

void TWndMain::aSaveAsExecute() {
    if (!dm->Connected()) return;
    const QString file = ChooseSaveFile(this, CurrentDBDir, ProjectFileFilter(), QStringLiteral("velm"));
    // The copy takes the pending edit as the user settles it, and nothing of it is left pending
    // for the copy opened next.
    if (file.isEmpty() || !SettleBeforeLeaving()) return;
    // A failed copy leaves the open project as it was, still usable.
    // The copy reads the project on a worker, with the progress and its cancel: a cancelled copy
    // leaves the chosen name as it was.
    const CopyRunOutcome copy =
        RunCopyWithProgress(this, QStringLiteral("Сохранение копии: ") + FileNameOf(file), QString(),
                            [&file](QString* error) { return SaveDatabaseCopy(dm->ADOConnection, file, error); });
    if (copy.stopped) return;
    if (!copy.done) {
        AppMessageBox(createFailedText(file, copy.error), MB_ERROR);
        return;
    }
    const QString page = PutPageAway();
    DatabaseReady = false;
    CurrentDBName = FileNameOf(file);
    CurrentDBDir = FolderOf(file);
    if (dm->OpenDatabase()) FinishOpen(false);
    ShowPageAgain(page);
}

bool TWndMain::CompactCurrentDatabase() {
    if (!dm->Connected()) return false;
    // Open datasets hold prepared statements: the engine rebuilds the file only when none runs.
    dm->CloseDataSets();
    // On a worker, with the progress of the backup's copy and its cancel; the project's connection
    // is one any thread may call, and nothing else uses it meanwhile.
    const CopyRunOutcome compaction =
        RunCopyWithProgress(this, QStringLiteral("Сжатие базы данных: ") + CurrentDBName,
                            QStringLiteral("Сжатие базы данных..."),
                            [](QString* error) { return CompactDatabase(dm->ADOConnection, error); });
    if (compaction.done) return true;
    // The project is still open as it was: its pages read their rows again (once the user has
    // read why it failed).
    if (!compaction.stopped)
        AppMessageBox(QStringLiteral("Ошибка при сжатии базы данных ") + CurrentDBPath() + QStringLiteral(": ") +
                          compaction.error,
                      MB_ERROR);
    if (dm->OpenDatabase()) FinishOpen(false);
    return false;
}

void TWndMain::aCompressExecute() {
    // The project is closed and opened again under the page: a row still in edit is settled first.
    if (!SettleBeforeLeaving()) return;
    const qint64 before = QFileInfo(CurrentDBPath()).size();
    const QString page = PutPageAway();
    bool compacted = false;
    // The compaction shows its own progress, with a cancel that works until the backup is whole.
    if (CompactCurrentDatabase()) {
        WaitCursor cursor;
        compacted = dm->OpenDatabase() && FinishOpen(false);
    }
    // Compacted or not, the project open again shows its page as before.
    ShowPageAgain(page);
    if (compacted) AppMessageBox(compactionDoneText(before, QFileInfo(CurrentDBPath()).size()), MB_INFO);
}

void TWndMain::aDeleteAllParcelsExecute() {
    if (!RequireAdmin()) return;
    if (AppMessageBox(QStringLiteral("Вы действительно хотите удалить все земельные участки, сохранив данные расчета "
                                     "УПЗР по первому виду?"),
                      MB_QUESTION | MB_DEFBUTTON2) != ID_YES)
        return;
    {
        db::Transaction t(dm->ADOConnection);
        dm->ADOConnection.exec(QStringLiteral("DELETE FROM Parcels"));
        t.commit();
    }
    dm->RefreshPending.fill(true);
    ReopenDataSets({"adsParcels", "adsType1", "adsType2", "adsType3", "adsType4", "adsType5", "adsType6", "adsType7"});
    // The plots' values are gone; the soil values stay, as the question promised.
    Type1CostsCalculated = false;
    Type3CostsCalculated = false;
}

void TWndMain::aUsersExecute() {
    if (!RequireAdmin()) return;
    frmPass->exec();
}

void TWndMain::aUserChangeExecute() {
    if (!dm->Connected() || !DatabaseReady) return;
    emit UserChanging();
    frmLogin->exec();
}

void TWndMain::aHistoryExecute() {
    if (!dm->HistoryAvailable() || !HasActionHandler(QStringLiteral("aHistory"))) return;
    // The viewer works on the data grid and is supplied at start-up (CreateHistoryViewer).
    handlers_[QStringLiteral("aHistory")]();
}

void TWndMain::aPropertiesExecute() {
    if (!RequireAdmin()) return;
    const int result = frmProperty->exec();
    // The display formats follow the decimals that may just have changed.
    ApplyMoneyFormats();
    if (result != QDialog::Accepted) return;
    // Every list re-reads when next shown; the pages and windows on screen now.
    if (dm) dm->RefreshPending.fill(true);
    emit SettingsChanged();
    if (!frmProperty->Type6Rewritten) return;
    // The list on screen shows the rewritten values at once, not only when it is next shown.
    // A row still in edit is posted first, never dropped.
    if (CurrentDataSet && CurrentDataSet->isActive()) CurrentDataSet->requery();
    // The type-6 list is rebuilt for the new rule when it is the page on screen.
    if (CurrentPage && CurrentPage->isVisible() && CurrentPage->objectName() == QLatin1String("frmType6"))
        ShowPageAgain(QStringLiteral("aType6"));
}

void TWndMain::RibbonHelpButtonClick() { AboutBox->exec(); }

void TWndMain::SaveRecentList() {
    PromoteRecent(RecentList, CurrentDBDir, CurrentDBName);
    // The menu lists the projects that are kept: one pushed past the tenth is gone from both,
    // not shown for the rest of the run only to be missing at the next start.
    if (RecentList.size() > AppSettings::kMaxRecent) RecentList = RecentList.mid(0, AppSettings::kMaxRecent);
    AppSettings::SetRecentDatabases(RecentList);
    FillRecentList();
}

void TWndMain::FillRecentList() {
    Ribbon->SetDocumentName(CurrentDBName);
    Ribbon->SetRecentItems(RecentList);
}

// ---- enabling ------------------------------------------------------------------------------

std::optional<qint64> TWndMain::RecordCount() const {
    if (recordCount_)
        if (const std::optional<qint64> count = recordCount_()) return count;
    if (CurrentDataSet && CurrentDataSet->isActive()) return CurrentDataSet->recordCount();
    return std::nullopt;
}

ShellState TWndMain::CurrentState() const {
    ShellState s;
    s.connected = dm && dm->Connected();
    s.ready = DatabaseReady;
    s.admin = IsAdmin;
    s.historyOpen = dm && dm->HistoryAvailable();
    return s;
}

void TWndMain::ApplyPageRules(QWidget* page, const std::map<QString, bool>& rules) {
    for (const auto& [name, on] : rules) {
        if (name.endsWith(QLatin1String(".down"))) {
            if (auto* b = page->findChild<QAbstractButton*>(name.chopped(5))) b->setChecked(on);
        } else if (QAction* a = Action(name)) {
            a->setEnabled(on);
        } else if (QWidget* w = page->findChild<QWidget*>(name)) {
            w->setEnabled(on);
        } else if (QAction* pa = page->findChild<QAction*>(name)) {
            pa->setEnabled(on);
        }
    }
}

QStringList TWndMain::UnknownControlNames(QWidget* page, const std::map<QString, bool>& rules) const {
    QStringList unknown;
    for (const auto& [name, on] : rules) {
        const bool known = name.endsWith(QLatin1String(".down"))
                               ? page->findChild<QAbstractButton*>(name.chopped(5)) != nullptr
                               : Action(name) || page->findChild<QWidget*>(name) || page->findChild<QAction*>(name);
        if (!known) unknown << name;
    }
    return unknown;
}

void TWndMain::ApplicationEventsIdle() {
    emit EnablingPass();
    Ribbon->DropHoverAwayFromCursor();
    const ShellState s = CurrentState();
    for (const auto& [name, enabled] : ActionRules(s))
        if (QAction* a = Action(name)) a->setEnabled(enabled && (!needsHandler(name) || HasActionHandler(name)));
    // Only the page on screen greys the file commands (while its row is in edit), by its rules
    // below in this same pass; with no page (none shown, no project open) they are there to be used.
    for (const char* name : {"aNew", "aOpen", "aExit"}) Action(QLatin1String(name))->setEnabled(true);
    if (!s.connected || !s.ready) return;
    Action(QStringLiteral("aCompress"))->setEnabled(true);

    const std::optional<qint64> count = RecordCount();
    Pane1->setText(count ? RecordCountText(*count) : QString());

    if (PassCounter % 100 == 0) {
        const QFileInfo fi(CurrentDBPath());
        Pane0->setText(DatabaseSizeText(fi.exists() ? fi.size() : 0));
    }
    ++PassCounter;

    if (CurrentPage && CurrentPage->isVisible())
        if (const auto it = pageRules_.find(CurrentPage); it != pageRules_.end() && it->second) it->second();
}

// ---- window --------------------------------------------------------------------------------

QString TWndMain::StatusText() const { return Pane0->text(); }

bool TWndMain::event(QEvent* e) {
    if (e->type() == QEvent::StatusTip) {
        // The hint of the control under the mouse; the next ready pass shows the record count.
        Pane1->setText(static_cast<QStatusTipEvent*>(e)->tip());
        return true;
    }
    if (e->type() == QEvent::Type(WM_STATUS_TEXT)) {
        Pane0->setText(static_cast<StatusTextEvent*>(e)->text);
        Pane0->repaint();
        return true;
    }
    return QMainWindow::event(e);
}

void TWndMain::showEvent(QShowEvent* e) {
    QMainWindow::showEvent(e);
    if (shownOnce_) return;
    shownOnce_ = true;
    // With start-up work left until after the first frame, the first show's preparation (its
    // wait cursor, its status texts) goes with that work, ahead of it.
    if (!pendingStart_->Done())
        firstPreparePending_ = true;
    else
        PrepareTables();
}

void TWndMain::NotePageOfDataSet(const db::DataSet* ds, const QString& title) {
    if (ds && !ds->name().isEmpty()) pageOfDataSet_[ds->name()] = title;
}

QString TWndMain::PageOfDataSet(const db::DataSet& ds) const {
    const auto it = pageOfDataSet_.find(ds.name());
    if (it != pageOfDataSet_.end()) return it->second;
    return &ds == CurrentDataSet && HeaderPanel ? HeaderPanel->text() : QString();
}

bool TWndMain::SettlePendingEdits(const QString& dropQuestion) {
    if (!storeTypedTexts()) return false;
    if (dm && dm->Connected() && dataSets_)
        for (db::DataSet* ds : dataSets_())
            if (ds && ds->isActive() && ds->isEditing() && !storeOrDropBeforeClose(*ds, PageOfDataSet(*ds), dropQuestion))
                return false;
    return true;
}

void TWndMain::WritePendingHistory() {
    // The pending history record must never keep the user from leaving: a failure to write it
    // is reported and the close goes on.
    try {
        WriteLogRecord(CurrentOperation);
    } catch (const std::exception& e) {
        AppMessageBox(QStringLiteral("Не удалось записать историю изменений: ") + db::UserErrorText(e), MB_ERROR);
    }
}

bool TWndMain::SettleBeforeLeaving() {
    if (!dm || !dm->Connected()) return true;
    if (!SettlePendingEdits(QString::fromUtf8(kDropAndLeaveProject))) return false;
    // Nothing is left to store: the pages leave edit mode while their project is still the one open.
    emit ProjectLeaving();
    WritePendingHistory();
    return true;
}

bool TWndMain::LeaveProject() {
    if (!SettleBeforeLeaving()) return false;
    // The page goes with its project, and the menu follows a window with nothing open.
    ClosePage();
    DatabaseReady = false;
    if (dm) dm->CloseDatabase();
    emit ProjectLeft();
    CurrentDataSet = nullptr;
    setWindowTitle(AppTitle());
    Pane0->clear();
    Pane1->clear();
    ApplicationEventsIdle();
    return true;
}

bool TWndMain::FormCloseQuery() {
    if (!SettlePendingEdits(QString::fromUtf8(kDropAndExit))) return false;
    WritePendingHistory();
    return true;
}

void TWndMain::closeEvent(QCloseEvent* e) {
    if (FormCloseQuery())
        e->accept();
    else
        e->ignore();
}

}  // namespace velm
