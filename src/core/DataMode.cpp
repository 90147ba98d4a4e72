#include "DataMode.h"
#include <QScopeGuard>
#include "ChangeHistory.h"
#include "CleanClose.h"
#include "CompactionFiles.h"
#include "DataModuleComponents.h"
#include "ModellingHandlers.h"
#include "ParcelHandlers.h"
#include "ProjectFileCheck.h"
#include "RangeHandlers.h"
#include "ProjectVars.h"
#include "SoilHandlers.h"
#include "platform/AppEvents.h"
#include "platform/AppMessageBox.h"
#include "platform/AppSettings.h"
#include "platform/FileErrorText.h"
#include "platform/db/DatabaseTarget.h"
#include "platform/db/DatabaseCheck.h"
#include "platform/db/DatabaseFileSwap.h"
#include "platform/db/IndexOrder.h"
#include "platform/db/DbSystemError.h"
#include "platform/db/DbErrorText.h"
#include "platform/db/OthersChanges.h"
#include <QCoreApplication>
#include <sqlite3.h>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QTimer>
#include <cerrno>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <utility>

namespace velm {

Tdm* dm = nullptr;
QString CurrentDBName;
QString CurrentDBDir;
QString ComputerName;
QString WindowsUserName;
QString DatabaseUserName;
bool SoilCostsCalculated = false;
bool Type1CostsCalculated = false;
bool Type3CostsCalculated = false;
int nMinFields = 6;
int nMaxFields = 10;
db::DataSet* CurrentDataSet = nullptr;

QString CurrentDBPath() { return CurrentDBDir + CurrentDBName; }

void ShowFieldError(FieldErrorTarget* grid, const QString& message, const QString& fieldName) {
    if (!message.isEmpty()) AppMessageBox(message, MB_ERROR);
    if (grid) {
        grid->selectFieldColumn(fieldName);
        grid->focusGrid();
    }
    db::abortSilently();
}

namespace {

db::FieldType fieldType(FieldType t) {
    switch (t) {
    case FieldType::Auto: return db::FieldType::AutoInc;
    case FieldType::Integer:
    case FieldType::Byte:
    case FieldType::SmallInt: return db::FieldType::Integer;
    case FieldType::Double: return db::FieldType::Float;
    case FieldType::Currency: return db::FieldType::Currency;
    case FieldType::Text: return db::FieldType::Text;
    case FieldType::Memo: return db::FieldType::Memo;
    case FieldType::DateTime: return db::FieldType::DateTime;
    case FieldType::Boolean: return db::FieldType::Boolean;
    }
    return db::FieldType::Unknown;
}

void applyPresentation(db::Field& f, const FieldDecl& d) {
    if (!d.caption.isEmpty()) f.setDisplayLabel(d.caption);
    f.setTag(d.tag);
    if (d.type == FieldType::Boolean) f.setDisplayValues(d.displayFormat);
    else f.setDisplayFormat(d.displayFormat);
    f.setEditFormat(d.editFormat);
    if (d.flags & FF_Hidden) f.setVisible(false);
    if (d.flags & FF_ReadOnly) f.setReadOnly(true);
    if (d.flags & FF_Required) f.setRequired(true);
    if (d.flags & FF_LeftAligned) f.setAlignment(db::FieldAlignment::Left);
    if (d.flags & FF_RowNumber) {
        // The record number of the row, nothing without one.
        f.onGetText = [](db::Field& field, QString& text, bool) {
            const int n = field.dataSet() ? field.dataSet()->recNo() : 0;
            text = n > 0 ? QString::number(n) : QString();
        };
    }
}

db::FieldKind fieldKind(const FieldDecl& d) {
    if (d.flags & FF_Lookup) return db::FieldKind::Lookup;
    if (d.flags & FF_Calculated) return db::FieldKind::Calculated;
    return db::FieldKind::Data;
}

// The tables and views (lower case) each dataset reads, in the order of the declarations: a
// table dataset's table, or the names after FROM and JOIN in a query's text. The datasets opened
// with a project read nothing until first used: the schema tells at the open that they will
// find their tables.
const std::vector<QStringList>& TablesRead() {
    static const std::vector<QStringList> tables = [] {
        static const QRegularExpression named(QStringLiteral("\\b(?:FROM|JOIN)[\\s(]+\\[?([A-Za-z_][A-Za-z0-9_]*)"),
                                              QRegularExpression::CaseInsensitiveOption);
        std::vector<QStringList> all;
        for (const DataSetDecl& d : DataModuleDataSets()) {
            QStringList t;
            // Each table once, by the name the declaration gives it (the open names it so).
            const auto add = [&t](const QString& table) {
                if (!t.contains(table, Qt::CaseInsensitive)) t << table;
            };
            if (d.kind == DataSetDecl::Kind::Table) add(d.source);
            else
                for (const QRegularExpressionMatch& m : named.globalMatch(d.source))
                    if (m.captured(1).compare(QLatin1String("SELECT"), Qt::CaseInsensitive) != 0) add(m.captured(1));
            all.push_back(t);
        }
        return all;
    }();
    return tables;
}

// Factor columns of type-3 plots and analogs: FF<n>, FI<n>, VID<n>.
bool isFactorFieldName(const QString& name) {
    qsizetype digitsFrom = 0;
    for (const char* prefix : {"FF", "FI", "VID"})
        if (name.startsWith(QLatin1String(prefix), Qt::CaseInsensitive)) digitsFrom = qsizetype(std::strlen(prefix));
    if (digitsFrom == 0 || digitsFrom == name.size()) return false;
    for (qsizetype i = digitsFrom; i < name.size(); ++i)
        if (name[i] < QLatin1Char('0') || name[i] > QLatin1Char('9')) return false;
    return true;
}

}  // namespace

void RemoveFactorFields(db::DataSet& ds) {
    for (int i = ds.fieldCount() - 1; i >= 0; --i)
        if (isFactorFieldName(ds.fieldAt(i)->fieldName())) ds.removeField(ds.fieldAt(i));
}

db::DataSet* Tdm::DataSetByName(const QString& name) const {
    for (const auto& ds : dataSets_)
        if (ds->name() == name) return ds.get();
    for (const db::DataSet* q : {&ADOQuery, &ADOQuery2, &ADOQuery3})
        if (q->name() == name) return const_cast<db::DataSet*>(q);
    return nullptr;
}

db::DataSource* Tdm::DataSourceByName(const QString& name) const {
    for (const auto& s : dataSources_)
        if (s->name() == name) return s.get();
    return nullptr;
}

void Tdm::CreateComponents() {
    const auto& decls = DataModuleDataSets();
    for (const DataSetDecl& d : decls) {
        auto ds = std::make_unique<db::DataSet>(&ADOConnection, d.name);
        if (d.kind == DataSetDecl::Kind::Table) ds->setTableName(d.source);
        else ds->setSql(d.source);
        for (const QString& p : d.parameters) ds->setParam(p, QStringLiteral("0"));
        ds->setIndexFieldNames(d.order);
        std::vector<const FieldDecl*> presentation;
        for (const FieldDecl& fd : d.fields) {
            if (d.allColumns && fieldKind(fd) == db::FieldKind::Data) {
                presentation.push_back(&fd);
                continue;
            }
            db::Field* f = ds->addField(fd.name, fieldType(fd.type), fd.size, fieldKind(fd));
            applyPresentation(*f, fd);
        }
        if (!presentation.empty()) {
            // The columns' own fields exist once the dataset is open.
            ds->afterOpen.connect([presentation](db::DataSet& set) {
                for (const FieldDecl* fd : presentation)
                    if (db::Field* f = set.findField(fd->name)) applyPresentation(*f, *fd);
            });
        }
        if (!d.dataSource.isEmpty()) dataSources_.push_back(std::make_unique<db::DataSource>(ds.get(), d.dataSource));
        dataSets_.push_back(std::move(ds));  // in the order of the declarations: the open goes by it
    }
    // Lookup fields read the table component of their table.
    for (const DataSetDecl& d : decls)
        for (const FieldDecl& fd : d.fields) {
            if (!(fd.flags & FF_Lookup)) continue;
            db::DataSet* target = nullptr;
            for (const DataSetDecl& t : decls)
                if (t.kind == DataSetDecl::Kind::Table && t.source == fd.lookupTable) target = DataSetByName(t.name);
            DataSetByName(d.name)->field(fd.name).setLookup(target, fd.keyField, fd.lookupKey, fd.lookupResult);
        }
#define VELM_DM_BIND(n) n = DataSetByName(QStringLiteral(#n));
    VELM_DM_DATASETS(VELM_DM_BIND)
#undef VELM_DM_BIND
#define VELM_DM_BIND(n) n = DataSourceByName(QStringLiteral(#n));
    VELM_DM_DATASOURCES(VELM_DM_BIND)
#undef VELM_DM_BIND

    ConnectParcelHandlers(*this);
    ConnectSoilHandlers(*this);
    ConnectRangeHandlers(*this);
    ConnectModellingHandlers(*this);
    // Every logged dataset counts its posts into the operation being recorded.
    for (const DataSetDecl& d : decls)
        if (d.logged) DataSetByName(d.name)->afterPost.connect([](db::DataSet&) { LogAterPost(); });
    for (db::DataSet* q : {&ADOQuery, &ADOQuery2, &ADOQuery3})
        q->afterPost.connect([](db::DataSet&) { LogAterPost(); });
}

namespace {
std::runtime_error MissingTable(const QString& table) {
    return std::runtime_error(
        QStringLiteral("файл повреждён или не является базой данных проекта (нет таблицы %1)").arg(table).toStdString());
}

// A part of the file the disk refused to read (a failing sector), told alike by whichever read of
// the open met it.
QString UnreadPartReason(int diskError) {
    return QStringLiteral("не удалось прочитать часть файла: ") + SystemErrorReason(diskError);
}

// The disk's reason behind a failure of the engine that is a read the disk refused; 0 otherwise.
int DiskErrorOf(const std::exception& e) {
    const auto* dbError = dynamic_cast<const db::DbError*>(&e);
    if (!dbError) return 0;
    const int code = dbError->code();
    const int system = db::SystemErrorOf(*dbError);
    if (code == SQLITE_IOERR_READ || code == SQLITE_IOERR_SHORT_READ) return system;
    // The file layer's word for a sector it could not read, with the system's reason kept beside
    // it: a connection whose open failed at its first read of the file has only the primary code.
    const bool unreadSector = system == EIO || system == ENXIO || system == ERANGE;
    return unreadSector && (code == SQLITE_IOERR || code == SQLITE_IOERR_CORRUPTFS || (code & 0xff) == SQLITE_CORRUPT)
               ? system
               : 0;
}

// Why an open failed, told as the window's own check of a chosen file tells it; what that check
// does not find (a table only a page reads, a failure of the disk) is said by the failure.
QString OpenFailureReason(const QString& path, const std::exception& e) {
    if (const QString problem = ProjectFileProblem(path); !problem.isEmpty()) return problem;
    if (const int diskError = DiskErrorOf(e)) return UnreadPartReason(diskError);
    if (const auto* dbError = dynamic_cast<const db::DbError*>(&e)) {
        // A lock the check could read past (another program's write lets readers in) is met by
        // the open's first write: told as the check tells a held file.
        if (db::IsHeldFailure(dbError->code())) return db::HeldDatabaseReason();
        if (const QString reason = db::EngineErrorReason(dbError->code(), db::SystemErrorOf(*dbError), dbError->what());
            !reason.isEmpty())
            return reason;
    }
    return QString::fromUtf8(e.what());
}
}  // namespace

Tdm::Tdm(QObject* parent) : QObject(parent) {
    setObjectName(QStringLiteral("dm"));
    // Default folder and file of the open dialog, from the computer-wide settings.
    const QString dir = AppSettings::MachineValue(QStringLiteral("DBPath"));
    if (!dir.isNull()) CurrentDBDir = dir;
    const QString name = AppSettings::MachineValue(QStringLiteral("DBName"));
    if (!name.isNull()) CurrentDBName = name;
    CreateComponents();
    DataModuleCreate();
    // Another program's change seen while a project is open ends its session's note, on this
    // thread (the look that saw it may be a worker's).
    db::OnChangeByOthersSeen([](const QString& path) {
        if (QCoreApplication* app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app, [path] { ForgetOwnSession(path); }, Qt::QueuedConnection);
    });
}

Tdm::~Tdm() {
    CloseDatabase();
    db::OnChangeByOthersSeen({});
    // The data sources observe the datasets: let them go first.
    dataSources_.clear();
    for (const auto& ds : dataSets_)
        if (CurrentDataSet == ds.get()) CurrentDataSet = nullptr;
    if (dm == this) dm = nullptr;
}

void Tdm::DataModuleCreate() {
    TableCaptions = {
        {QStringLiteral("RegPochvy"), QStringLiteral("Почвенные разности по региону")},
        {QStringLiteral("ZorPochvy"), QStringLiteral("Почвенные разности по землепользованию")},
        {QStringLiteral("AgroZones"), QStringLiteral("Агроклиматические подзоны")},
        {QStringLiteral("Zatraty"), QStringLiteral("Затраты на возделывание культур")},
        {QStringLiteral("Pochvy"), QStringLiteral("Типы и подтипы почв")},
        {QStringLiteral("Litology"), QStringLiteral("Литологическое строение почв")},
        {QStringLiteral("PriznakiPrigodn"), QStringLiteral("Признаки пригодности почв")},
    };
}

void Tdm::CloseDataSets() {
    for (auto& ds : dataSets_) ds->close();
    for (db::DataSet* q : {&ADOQuery, &ADOQuery2, &ADOQuery3}) q->close();
    DisarmCalcTypeMove();
    DeleteOnCancel = false;
}

TProjectEvents& ProjectEvents() {
    static TProjectEvents* events = new TProjectEvents;
    return *events;
}

void Tdm::CloseDatabase() {
    // The windows of the project go first, while its rows are still there to let go of.
    if (ADOConnection.isOpen()) emit ProjectEvents().Closing();
    CloseDataSets();
    // Only this close is noted: a connection closed elsewhere (the compaction's) is not known
    // to have been the last one to change the file.
    const bool clean = std::exchange(openedWhole_, false) && ADOConnection.isOpen();
    const bool trusted = std::exchange(trustedOpen_, false);
    const QString path = ADOConnection.path();
    ADOConnection.close();
    historyAvailable_ = false;
    // The connection looked at the file a last time as it closed.
    if (clean) NoteCleanClose(path, trusted, db::ChangesByOthersSeen(path) != othersChangesAtOpen_);
}

void Tdm::RefuseOpenProject() {
    openedWhole_ = false;
    const QString path = ADOConnection.isOpen() ? ADOConnection.path() : CurrentDBPath();
    CloseDatabase();
    if (!path.isEmpty()) ForgetCleanClose(path);
    SoilCostsCalculated = Type1CostsCalculated = Type3CostsCalculated = false;
    if (mainForm_) mainForm_->setProperty("windowTitle", AppTitle());
}

namespace {
void ShowStatus(QObject* window, const QString& text) {
    if (!window) return;
    StatusTextEvent ev(text);
    QCoreApplication::sendEvent(window, &ev);
}
}  // namespace

bool Tdm::OpenDatabase() {
    RefreshPending.fill(true);
    ShowStatus(mainForm_, QStringLiteral("Открытие базы данных"));
    CloseDatabase();
    // An open that fails, whatever the reason, leaves the window saying nothing is under way.
    const auto clearedUnlessOpened = qScopeGuard([this] {
        if (!openedWhole_) ShowStatus(mainForm_, QString());
    });
    const QString path = CurrentDBPath();
    QString notRestored;
    const CompactionRecovery recovery = RecoverInterruptedCompaction(path, &notRestored);
    if (recovery == CompactionRecovery::ProjectRestored)
        AppMessageBox(QStringLiteral("Сжатие базы данных %1 было прервано. База данных восстановлена в том виде, "
                                     "какой она имела до сжатия.")
                          .arg(QDir::toNativeSeparators(path)),
                      MB_INFO);
    else if (recovery == CompactionRecovery::Refused)
        AppMessageBox(QStringLiteral("Сжатие базы данных %1 было прервано. База данных не восстановлена из резервной "
                                     "копии: %2.")
                          .arg(QDir::toNativeSeparators(path), notRestored),
                      MB_ERROR);
    // What a save as or a new project killed halfway left beside it: work files of the program's
    // own that never took a name.
    db::RemoveDeadDatabaseWorkFiles(QFileInfo(path).absolutePath());
    if (!QFileInfo(path).isFile()) return false;
    // A damaged project is refused before anything is written to it. Reading the whole file for
    // that, on a read-only connection of its own, is needed only when the file may have changed
    // since the program last closed it cleanly (a crash, another program), and now and then all
    // the same, for damage no change of the file shows. A file as the program left it has its
    // header and schema checked on the read-write connection itself, before that connection's
    // set-up may write.
    const bool trusted = OpenWithoutFullCheck(path);
    // A file not as the program's last clean close left it may have had rows written by an SQLite
    // tool, whose NOCASE folds only Latin letters: its indexes under that collation are read, and
    // those not in the program's order (every alphabet folded) rebuilt, before anything reads
    // them. A file only the program's own session changed since (a crash of the program, its note
    // and log still there) is in that order already. Looked at before the program's connection
    // makes a log of its own.
    const bool orderUnknown = !UnchangedSinceCleanClose(path) && !ChangedOnlyByOwnSession(path);
    // Counted from before the program's connection opens: the clean close vouches for nothing
    // another program changed from then on.
    othersChangesAtOpen_ = db::ChangesByOthersSeen(path);
    // The order of those indexes read beside the check of the file, on connections of its own; what
    // it found counts only once the check has passed and only while the file is as it was read.
    std::optional<db::IndexOrderReadAhead> orderRead;
    // One way out of the open for whatever fails in it, at whatever read: as every refused open,
    // nothing left open, nothing reading the file, the window's title the program's again, the
    // clean close's note forgotten (the next open reads the file whole), and the reason said once.
    const auto refuse = [this, &orderRead](const QString& text) {
        orderRead.reset();
        RefuseOpenProject();
        AppMessageBox(text, MB_ERROR);
        return false;
    };
    db::FileCheck check = db::FileCheck::Whole;
    int diskError = 0;
    if (trusted) {
        try {
            ADOConnection.open(path, db::Connection::Mode::ReadWrite, db::Connection::Threads::AnyThread,
                               [&check, &diskError](const db::Connection& c) {
                                   check = db::CheckFileStructure(c);
                                   if (check == db::FileCheck::Whole) return;
                                   // A read the disk refused is no damage of the file.
                                   diskError = db::DiskReadErrorBehindDamage(c.handle());
                                   if (diskError != 0) check = db::FileCheck::Unreadable;
                                   throw std::runtime_error("not a sound project file");
                               });
        } catch (const std::exception& e) {
            // Closed again: a read the disk refused as the connection set itself up is told below
            // with the disk's reason, a damaged file here, any other failure by the open below.
            if (diskError == 0 && (diskError = DiskErrorOf(e)) != 0) check = db::FileCheck::Unreadable;
        }
    } else {
        if (orderUnknown) orderRead.emplace(path);
        check = db::QuickCheckFile(path, nullptr, &diskError);
    }
    // A part of the file the disk refused to read (a failing sector) is no damage of the file, and
    // no project is opened over it unsaid: the open is refused with the disk's reason, as the
    // window's check of the file tells it when the pages it reads are among those refused.
    if (check == db::FileCheck::Unreadable && diskError != 0) {
        QString reason = ProjectFileProblem(path);
        if (reason.isEmpty()) reason = UnreadPartReason(diskError);
        return refuse(ProjectOpenRefusal(path, reason));
    }
    if (check == db::FileCheck::Damaged)
        return refuse(
            QStringLiteral("База данных %1 повреждена и не может быть открыта.").arg(QDir::toNativeSeparators(path)));
    // A trusted open writes nothing: its clean close counts it, with the one note it writes anyway.
    if (check == db::FileCheck::Whole && !trusted) NoteOpenCheck(path, true);
    trustedOpen_ = trusted;

    try {
        if (!ADOConnection.isOpen()) ADOConnection.open(path, db::Connection::Mode::ReadWrite);
        // SQLite opens any file lazily: make sure it is a project database before going on.
        // Each table named once: many datasets read the same ones.
        QHash<QString, bool> known;
        const auto exists = [&](const QString& table) {
            const QString key = table.toLower();
            auto it = known.constFind(key);
            if (it == known.cend()) it = known.insert(key, ADOConnection.tableExists(table));
            return *it;
        };
        // Every table and column the program makes, before any page reads one: a project another
        // program has changed is refused here, not by the first statement that misses a column.
        // A file trusted as the program left it at a clean close has passed this look at the open
        // before that close (a refused open notes no clean close), and any change by another
        // program since, in the file or in a log beside it, has ended that trust.
        if (!trusted)
            if (const QString missing = ProjectSchemaProblem(ADOConnection); !missing.isEmpty())
                throw std::runtime_error(missing.toStdString());
        if (orderUnknown) db::RepairTextIndexOrder(ADOConnection, orderRead ? &*orderRead : nullptr);
        orderRead.reset();
        const auto& decls = DataModuleDataSets();
        std::vector<bool> found(decls.size(), true);
        for (size_t i = 0; i < decls.size(); ++i) {
            if (!decls[i].openedWithDatabase) continue;
            for (const QString& table : TablesRead()[i]) {
                if (exists(table)) continue;
                if (!decls[i].failureIgnored) throw MissingTable(table);
                found[i] = false;
                break;
            }
        }
        // A project without its history tables still opens; it records no history.
        historyAvailable_ =
            exists(QStringLiteral("logs")) && exists(QStringLiteral("objects")) && exists(QStringLiteral("operations"));
        InstallCalcTypeMove(*this);
        // The pages re-create the factor fields when they build their grids.
        RemoveFactorFields(*adsType3);
        RemoveFactorFields(*adsAnalogs);
        ++openSerial_;
        // Each reads its records when a page, a handler or a grid first asks for them; one whose
        // failure is ignored stays closed without its tables.
        for (size_t i = 0; i < decls.size(); ++i)
            if (decls[i].openedWithDatabase && found[i]) dataSets_[i]->openOnFirstUse(decls[i].failureIgnored);
        // The project variables are read by a statement of their own; their dataset, like the
        // others, is on its first record once first used. The open's last read: a page the disk
        // refuses here refuses the open as any before it.
        ReadResultFlagsAndRotationLengths();
    } catch (const std::exception& e) {
        return refuse(ProjectOpenRefusal(path, OpenFailureReason(path, e)));
    }

    // The owner's window title, set through its property: the data module knows no window.
    if (mainForm_) mainForm_->setProperty("windowTitle", QStringLiteral(" [") + CurrentDBName + QStringLiteral("]"));
    openedWhole_ = true;
    // The session's note once the window is up, so that the open itself writes no settings: a
    // crash before it only leaves the next open to read the indexes' order again. None when
    // another program's change was seen since the open began.
    QTimer::singleShot(0, this, [this, serial = openSerial_, path, seen = othersChangesAtOpen_] {
        if (openSerial_ == serial && openedWhole_ && db::ChangesByOthersSeen(path) == seen) NoteOwnSession(path);
    });
    return true;
}

void Tdm::ReadResultFlagsAndRotationLengths() {
    // One statement for the five: the open is short enough for a statement prepared apiece to
    // show. Only "any?" is asked of the results: the first row found answers it. The plots' flags
    // are probes of the index of valued plots (a project without it still answers, by the index
    // of the types).
    db::Statement st = ADOConnection.prepare(
        QStringLiteral("SELECT EXISTS (SELECT 1 FROM ZorPochvy WHERE SCCost IS NOT NULL), "
                       "EXISTS (SELECT 1 FROM Parcels WHERE CalcNo = 1 AND SCCost IS NOT NULL), "
                       "EXISTS (SELECT 1 FROM Parcels WHERE CalcNo = 3 AND SCCost IS NOT NULL), "
                       "(SELECT VarValue FROM ProjectData2 WHERE VarName = 'nMinFields' COLLATE BINARY LIMIT 1), "
                       "(SELECT VarValue FROM ProjectData2 WHERE VarName = 'nMaxFields' COLLATE BINARY LIMIT 1)"));
    st.step();
    SoilCostsCalculated = st.value(0).toLongLong() != 0;
    Type1CostsCalculated = st.value(1).toLongLong() != 0;
    Type3CostsCalculated = st.value(2).toLongLong() != 0;
    // A length not given (no variable, or an empty one) takes its default.
    const auto length = [&st](int column, int empty) {
        const QString text = st.value(column).toString().trimmed();
        if (text.isEmpty()) return empty;
        bool ok = false;
        const int v = text.toInt(&ok);
        if (!ok) throw std::runtime_error(("'" + text + "' is not a valid integer value").toStdString());
        return v;
    };
    nMinFields = length(3, 6);
    nMaxFields = length(4, 10);
}

std::pair<QString, QString> Tdm::TranslateDbMessage(const QString& message) const {
    QString text = message;
    QString last;
    for (const auto& [name, caption] : TableCaptions) {
        if (text.contains(name, Qt::CaseSensitive)) {
            text.replace(name, caption, Qt::CaseSensitive);
            last = name;
        }
    }
    return {text, last};
}

QString Tdm::ShowDbError(const std::exception& e) const {
    const QString engineText = QString::fromUtf8(e.what());
    const auto [text, last] = TranslateDbMessage(engineText);
    // The engine's own English never reaches the user: its failures are told by their code.
    QString shown = db::UserErrorText(e);
    if (shown == engineText)
        shown = text;
    else if (!last.isEmpty())
        for (const auto& [name, caption] : TableCaptions)
            if (name == last) shown += QStringLiteral(" Таблица: ") + caption + QLatin1Char('.');
    AppMessageBox(shown, MB_ERROR);
    return last;
}

QString DateMaskToFormat(const QString& mask) {
    QString s = mask.trimmed();
    s.replace(QChar(u'Г'), QLatin1Char('y'));
    s.replace(QChar(u'Д'), QLatin1Char('d'));
    s.replace(QChar(u'М'), QLatin1Char('m'));
    return s;
}

}  // namespace velm
