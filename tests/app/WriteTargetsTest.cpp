// Every file the program writes under a name the user chose (or into a folder the user chose)
// refuses a name that is a project: the open project, a project another program holds with a row
// still in its log, and a closed project file. Each writer says so naming the file, and leaves
// every file as it was: the open project keeps its locks, the other program keeps its row.
#include "FileSizeLimit.h"
#include "ProjectFixture.h"
#include "core/DataMode.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/formKLADRs.h"
#include "core/shell/formMsgLog.h"
#include "excel/export/ExportFile.h"
#include "excel/forms/ExportExcel.h"
#include "excel/forms/GridSheetLayout.h"
#include "excel/forms/formImportExcel.h"
#include "grid/TavDBGrid.h"
#include "model3/report/ModellingReport.h"
#include "platform/db/DatabaseFileSwap.h"
#include "registers/pages/formLoadOKS.h"
#include "xml/bindings/XMLDoc.h"
#include "xml/bindings/generated/STD_Cadastral_Cost2.h"
#include "xml/exchange/ExportText.h"
#include "xml/exchange/LandValuationExport.h"
#include "xml/forms/formLoadXML.h"
#include "xml/forms/formProgressFD.h"
#include <QDir>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QTableWidget>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <functional>
#include <poll.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace velm;

namespace {

// Another program with the project open: a process of its own whose connection has written a
// row into the project's log, not yet into the file, and keeps the project open until released.
// Its exit code is the number of its rows it still finds through its own connection.
class OtherProgram {
public:
    explicit OtherProgram(const QString& path) {
        if (::pipe(toChild_) != 0 || ::pipe(fromChild_) != 0) return;
        pid_ = ::fork();
        if (pid_ == 0) {
            ::close(toChild_[1]);
            ::close(fromChild_[0]);
            sqlite3* db = nullptr;
            int rows = 0;
            if (sqlite3_open_v2(path.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr) == SQLITE_OK &&
                sqlite3_exec(db,
                             "PRAGMA journal_mode=WAL; PRAGMA wal_autocheckpoint=0; "
                             "INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES ('чужой', 'чужой');",
                             nullptr, nullptr, nullptr) == SQLITE_OK) {
                (void)!::write(fromChild_[1], "r", 1);
                char c = 0;
                (void)!::read(toChild_[0], &c, 1);  // released, or the test program ended
                sqlite3_exec(
                    db, "SELECT COUNT(*) FROM Parcels WHERE CadastralNo = 'чужой'",
                    [](void* to, int, char** values, char**) {
                        *static_cast<int*>(to) = values[0] ? std::atoi(values[0]) : 0;
                        return 0;
                    },
                    &rows, nullptr);
            }
            sqlite3_close(db);
            ::_exit(rows);
        }
        ::close(toChild_[0]);
        ::close(fromChild_[1]);
        pollfd ready{fromChild_[0], POLLIN, 0};
        char c = 0;
        ready_ = ::poll(&ready, 1, 10000) == 1 && ::read(fromChild_[0], &c, 1) == 1 && c == 'r';
    }
    ~OtherProgram() { release(); }
    bool ready() const { return ready_; }
    // Lets the program read its rows and end; their number, -1 when it did not end well.
    int release() {
        if (pid_ <= 0) return -1;
        (void)!::write(toChild_[1], "x", 1);
        ::close(toChild_[1]);
        ::close(fromChild_[0]);
        int status = 0;
        ::waitpid(pid_, &status, 0);
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

private:
    int toChild_[2] = {-1, -1};
    int fromChild_[2] = {-1, -1};
    pid_t pid_ = -1;
    bool ready_ = false;
};

// Whether another program is refused the file to itself: asked in a process of its own, since
// this process's connections share their locks.
bool lockedForAnotherProgram(const QString& path) {
    const pid_t child = ::fork();
    if (child == 0) ::_exit(db::HeldByAnotherConnection(path) ? 1 : 0);
    int status = 0;
    ::waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 1;
}

qint64 rowsOf(const QString& path, const QString& cadastralNo) {
    db::Connection c(path, db::Connection::Mode::ReadOnly);
    return c.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE CadastralNo = ?1"), {cadastralNo}).toLongLong();
}

// A grid of a page's statistics: values in arrays, no dataset.
struct StatisticsGrid {
    grid::TTavDBGrid g;
    StatisticsGrid() {
        static const double values[] = {12.5, 3};
        static const char16_t names[][16] = {u"Район А", u"Район Б"};
        g.setObjectName(QStringLiteral("DBSSInfo"));
        g.SetColCount(2);
        g.SetFixedRows(1);
        g.SetRowCount(1 + 2);
        g.Column(0)->Field.SetCaption(QStringLiteral("Район"));
        g.Column(0)->Field.SetStride(16);
        g.Column(0)->Field.SetStringArray(&names[0][0]);
        g.Column(1)->Field.SetCaption(QStringLiteral("Показатель"));
        g.Column(1)->Field.SetStride(1);
        g.Column(1)->Field.SetDoubleArray(values);
    }
};

// A writer of the program aimed at a file name: what it said (the message shown, the error it
// returned or raised).
struct Writer {
    const char* name;
    const char* fileName;  // the name the writer is aimed at, in the test's folder
    std::function<QString(const QString& target, ProjectFixture& project)> write;
};

QString lastShown(const ProjectFixture& p) { return p.shown.empty() ? QString() : p.shown.back(); }

// A dialog's "save the protocol" with a line in its protocol, the file chosen in the save dialog.
template <class Dialog>
QString saveProtocol(ProjectFixture& p, const std::function<void(Dialog&)>& fill, const std::function<void(Dialog&)>& save) {
    Dialog d;
    fill(d);
    save(d);
    return lastShown(p);
}

const std::vector<Writer>& writers() {
    static const std::vector<Writer> all = {
        {"grid export, one file chosen", "Таблица.xlsx",
         [](const QString&, ProjectFixture& p) {
             StatisticsGrid grid;
             excel::ExportToExcel(QStringLiteral("Таблица"), &grid.g, QString());
             return lastShown(p);
         }},
        {"grid export into the series' folder", "Серия.xlsx",
         [](const QString& target, ProjectFixture& p) {
             StatisticsGrid grid;
             excel::ExportToExcel(QStringLiteral("Серия"), &grid.g, QFileInfo(target).absolutePath() + QLatin1Char('/'));
             return lastShown(p);
         }},
        {"grid export file", "Книга.xlsx",
         [](const QString& target, ProjectFixture&) {
             StatisticsGrid grid;
             const excel::SheetModel model = excel::SheetModelOfGrid(grid.g);
             const auto rows = excel::RowSourceOfGrid(grid.g);
             rows->open();
             excel::ExportFileTask task;
             task.path = target;
             task.model = &model;
             task.rows = rows.get();
             return excel::ExportGridFile(task, {}).error;
         }},
        {"modelling report", "Отчёт.xlsx",
         [](const QString& target, ProjectFixture&) {
             QString error;
             model3::WriteModellingReport(target, model3::ModelState{}, std::nullopt, &error);
             return error;
         }},
        {"valuation results", "COST_0001.xml",
         [](const QString& target, ProjectFixture&) {
             xml::exchange::LandValuationSettings settings;
             settings.baseName = target.chopped(int(qstrlen("_0001.xml")));
             settings.projectRegion = QStringLiteral("23");
             try {
                 xml::exchange::LandValuationWriter writer(settings);
                 writer.Begin(QStringLiteral("23:01:0000001:0001"));
                 writer.Add({QStringLiteral("23:01:0000001:0001"), QStringLiteral("23:1:1:1"), 1050.0, 10.5});
                 writer.Finish();
             } catch (const xml::EXMLDocError& e) {
                 return QString::fromUtf8(e.what());
             }
             return QString();
         }},
        {"cost dictionary", "CCD_0001.xml",
         [](const QString& target, ProjectFixture&) {
             try {
                 xml::exchange::WriteDocumentFile(*xml::NewLandValuation(), target);
             } catch (const xml::EXMLDocError& e) {
                 return QString::fromUtf8(e.what());
             }
             return QString();
         }},
        {"XML document", "Документ.xml",
         [](const QString& target, ProjectFixture&) {
             try {
                 xml::WriteXMLFile(*xml::NewLandValuation(), target);
             } catch (const xml::EXMLDocError& e) {
                 return QString::fromUtf8(e.what());
             }
             return QString();
         }},
        {"protocol of the import", "Протокол импорта.txt",
         [](const QString&, ProjectFixture& p) {
             return saveProtocol<TfrmImportExcel>(
                 p, [](auto& d) { d.lbProtocol->addItem(QStringLiteral("Загружено: 1")); },
                 [](auto& d) { d.bbSaveProtocolClick(); });
         }},
        {"protocol of the list for rating", "Протокол перечня.txt",
         [](const QString&, ProjectFixture& p) {
             return saveProtocol<TfrmLoadXML>(
                 p, [](auto& d) { d.lbProtocol->addItem(QStringLiteral("Загружено: 1")); },
                 [](auto& d) { d.bbSaveProtocolClick(); });
         }},
        {"protocol of the building data", "Протокол ОКС.txt",
         [](const QString&, ProjectFixture& p) {
             return saveProtocol<TfrmLoadOKS>(
                 p, [](auto& d) { d.lbProtocol->addItem(QStringLiteral("Загружено: 1")); },
                 [](auto& d) { d.bbSaveProtocolClick(); });
         }},
        {"protocol of the data fund", "Протокол фонда.txt",
         [](const QString&, ProjectFixture& p) {
             return saveProtocol<TfrmProgressFD>(
                 p, [](auto& d) { d.Memo->setPlainText(QStringLiteral("Выгружено: 1")); },
                 [](auto& d) { d.btSaveClick(); });
         }},
        {"error protocol", "Ошибки.txt",
         [](const QString&, ProjectFixture& p) {
             return saveProtocol<TfrmMsgLog>(
                 p, [](auto& d) { d.mLog->setPlainText(QStringLiteral("Ошибка")); }, [](auto& d) { d.bbSaveClick(); });
         }},
        {"list of classifier objects", "КЛАДР.txt",
         [](const QString&, ProjectFixture& p) {
             return saveProtocol<TfrmKLADRs>(
                 p,
                 [](auto& d) {
                     d.vle->setRowCount(1);
                     d.vle->setItem(0, 0, new QTableWidgetItem(QStringLiteral("23")));
                     d.vle->setItem(0, 1, new QTableWidgetItem(QStringLiteral("Краснодарский край")));
                 },
                 [](auto& d) { d.btSaveClick(); });
         }},
    };
    return all;
}

// The bytes a writer must leave as they were: the file and its log.
QByteArray filesOf(const QString& path) { return fileBytes(path) + "|" + fileBytes(path + QStringLiteral("-wal")); }

}  // namespace

TEST(WriteTargets, EveryWriterRefusesAProjectNamingItAndLeavesItWhole) {
    ProjectFixture project;
    const QDir folder(project.dir.dir.path());
    QString chosen;
    const FileDialogHook previousDialogHook = SetFileDialogHook([&](FileDialogKind, const QString&) { return chosen; });
    enum class Target { OpenProject, HeldByAnotherProgram, ClosedProject };
    const std::pair<Target, const char*> targets[] = {{Target::OpenProject, "the open project"},
                                                      {Target::HeldByAnotherProgram, "a project another program holds"},
                                                      {Target::ClosedProject, "a closed project"}};
    for (const Writer& w : writers()) {
        for (const auto& [target, targetName] : targets) {
            SCOPED_TRACE(std::string(w.name) + " over " + targetName);
            const QString path = folder.filePath(QString::fromUtf8(w.fileName));
            schema::WriteTemplate(path);
            std::unique_ptr<OtherProgram> other;
            QString reason;
            switch (target) {
            case Target::OpenProject:
                CurrentDBDir = folder.path() + QLatin1Char('/');
                CurrentDBName = QFileInfo(path).fileName();
                ASSERT_TRUE(dm->OpenDatabase());
                dm->ADOConnection.exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES ('свой', 'свой')"));
                reason = QStringLiteral("файл открыт в этой программе");
                break;
            case Target::HeldByAnotherProgram:
                other = std::make_unique<OtherProgram>(path);
                ASSERT_TRUE(other->ready());
                reason = QStringLiteral("база данных используется другой программой");
                break;
            case Target::ClosedProject:
                reason = QStringLiteral("файл является базой данных");
                break;
            }
            const QByteArray before = filesOf(path);
            chosen = path;
            project.shown.clear();
            const QString said = w.write(path, project);
            EXPECT_EQ(said, QStringLiteral("Не удалось записать файл \"%1\": %2.").arg(QDir::toNativeSeparators(path), reason));
            EXPECT_LE(project.shown.size(), 1u) << "one message";
            EXPECT_EQ(filesOf(path), before) << "the file and its log are as they were";
            switch (target) {
            case Target::OpenProject:
                EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels WHERE CadastralNo = 'свой'")).toInt(), 1);
                EXPECT_TRUE(lockedForAnotherProgram(path)) << "the open project keeps its locks";
                dm->CloseDatabase();
                EXPECT_EQ(rowsOf(path, QStringLiteral("свой")), 1);
                break;
            case Target::HeldByAnotherProgram:
                EXPECT_EQ(other->release(), 1) << "the other program still finds its row";
                EXPECT_EQ(rowsOf(path, QStringLiteral("чужой")), 1) << "and the row is in its file";
                break;
            case Target::ClosedProject:
                EXPECT_EQ(rowsOf(path, QStringLiteral("чужой")), 0);
                break;
            }
            // Nobody holds the file any more: the test's own leftovers go.
            for (const char* suffix : {"-wal", "-shm", "-journal", ""}) QFile::remove(path + QLatin1String(suffix));
        }
    }
    SetFileDialogHook(previousDialogHook);
}

// A name that is not a project's is written as before, so that the refusal is the project's alone.
TEST(WriteTargets, EveryWriterStillWritesAnOrdinaryFile) {
    ProjectFixture project;
    const QDir folder(project.dir.dir.path());
    QString chosen;
    const FileDialogHook previousDialogHook = SetFileDialogHook([&](FileDialogKind, const QString&) { return chosen; });
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const QString path = folder.filePath(QString::fromUtf8(w.fileName));
        {
            QFile old(path);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("an old file of that name");
        }
        chosen = path;
        project.shown.clear();
        const QString said = w.write(path, project);
        EXPECT_FALSE(said.startsWith(QStringLiteral("Не удалось"))) << said.toStdString();
        EXPECT_NE(fileBytes(path), QByteArray("an old file of that name")) << "replaced";
        EXPECT_GT(QFileInfo(path).size(), 0);
    }
    SetFileDialogHook(previousDialogHook);
}

namespace {

// The files in the test's folder, hidden ones among them: a writer leaves none of its own.
QStringList entriesOf(const QDir& folder) {
    return folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file identity: a hard link shares it, a copy does not.
std::pair<dev_t, ino_t> identityOf(const QString& path) {
    struct stat s {};
    if (::lstat(QFile::encodeName(path).constData(), &s) != 0) return {};
    return {s.st_dev, s.st_ino};
}

}  // namespace

// Someone who foresees the name of a writer's work file ("<name>.part" beside the file the user
// chose) plants a link there: to the open project, to a project another program holds, to a
// closed project, to a file of the user's. No writer writes through it: the file it points at
// keeps every byte, the export still ends with its file, and the planted link stays as it was
// (it is not the program's to remove).
TEST(WriteTargets, NoWriterWritesThroughALinkPlantedAtItsWorkName) {
    ProjectFixture project;
    const QDir folder(project.dir.dir.path());
    QString chosen;
    const FileDialogHook previousDialogHook = SetFileDialogHook([&](FileDialogKind, const QString&) { return chosen; });
    enum class Pointee { OpenProject, HeldByAnotherProgram, ClosedProject, UsersText };
    const std::pair<Pointee, const char*> pointees[] = {{Pointee::OpenProject, "the open project"},
                                                        {Pointee::HeldByAnotherProgram, "a project another program holds"},
                                                        {Pointee::ClosedProject, "a closed project"},
                                                        {Pointee::UsersText, "a text file of the user's"}};
    enum class Link { Symbolic, Hard };
    int n = 0;
    for (const Writer& w : writers()) {
        for (const auto& [pointee, pointeeName] : pointees) {
            for (const Link link : {Link::Symbolic, Link::Hard}) {
                SCOPED_TRACE(std::string(w.name) + ", " + (link == Link::Symbolic ? "a symbolic" : "a hard") +
                             " link to " + pointeeName);
                const QString path = folder.filePath(QString::fromUtf8(w.fileName));
                const QString planted = path + QStringLiteral(".part");
                const QString target = folder.filePath(QStringLiteral("Цель %1.%2").arg(++n).arg(
                    pointee == Pointee::UsersText ? QStringLiteral("txt") : QStringLiteral("velm")));
                std::unique_ptr<OtherProgram> other;
                if (pointee == Pointee::UsersText) {
                    writeBytes(target, "a text of the user's\n");
                } else {
                    schema::WriteTemplate(target);
                    // No history in it: the grid export's record of work done would be a change
                    // of the open project's own.
                    db::Connection(target).exec(QStringLiteral("DROP TABLE Logs; DROP TABLE Objects; DROP TABLE Operations;"));
                }
                switch (pointee) {
                case Pointee::OpenProject:
                    CurrentDBDir = folder.path() + QLatin1Char('/');
                    CurrentDBName = QFileInfo(target).fileName();
                    ASSERT_TRUE(dm->OpenDatabase());
                    dm->ADOConnection.exec(QStringLiteral("INSERT INTO Parcels (CadastralNo, CadastralNo2) VALUES ('свой', 'свой')"));
                    break;
                case Pointee::HeldByAnotherProgram:
                    other = std::make_unique<OtherProgram>(target);
                    ASSERT_TRUE(other->ready());
                    break;
                case Pointee::ClosedProject:
                case Pointee::UsersText:
                    break;
                }
                if (link == Link::Symbolic)
                    ASSERT_EQ(::symlink(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
                else
                    ASSERT_EQ(::link(QFile::encodeName(target).constData(), QFile::encodeName(planted).constData()), 0);
                const QByteArray before = filesOf(target);
                const auto plantedIdentity = identityOf(planted);
                writeBytes(path, "an old file of that name");
                chosen = path;
                project.shown.clear();

                const QString said = w.write(path, project);

                EXPECT_FALSE(said.startsWith(QStringLiteral("Не удалось"))) << said.toStdString();
                EXPECT_TRUE(QFileInfo(path).isFile() && !QFileInfo(path).isSymLink());
                EXPECT_NE(fileBytes(path), QByteArray("an old file of that name")) << "the export ends with its file";
                EXPECT_EQ(filesOf(target), before) << "the file the link points at keeps every byte";
                EXPECT_EQ(identityOf(planted), plantedIdentity) << "the planted link stays as it was";
                switch (pointee) {
                case Pointee::OpenProject:
                    EXPECT_TRUE(lockedForAnotherProgram(target)) << "the open project keeps its locks";
                    dm->CloseDatabase();
                    EXPECT_EQ(rowsOf(target, QStringLiteral("свой")), 1);
                    break;
                case Pointee::HeldByAnotherProgram:
                    EXPECT_EQ(other->release(), 1) << "the other program still finds its row";
                    EXPECT_EQ(rowsOf(target, QStringLiteral("чужой")), 1) << "and the row is in its file";
                    break;
                case Pointee::ClosedProject:
                    EXPECT_EQ(rowsOf(target, QStringLiteral("свой")), 0);
                    break;
                case Pointee::UsersText:
                    break;
                }
                ASSERT_TRUE(QFile::remove(planted));
                ASSERT_TRUE(QFile::remove(path));
            }
        }
    }
    SetFileDialogHook(previousDialogHook);
}

// A full disk (here: no file may grow past a few bytes) while a writer replaces an old file of
// the user's: the old file keeps every byte, the writer says it failed naming the file and why,
// and no work file is left beside it.
TEST(WriteTargets, EveryWriterOnAFullDiskKeepsTheOldFileAndSaysWhy) {
    ProjectFixture project;
    const QDir folder(project.dir.dir.path());
    QString chosen;
    const FileDialogHook previousDialogHook = SetFileDialogHook([&](FileDialogKind, const QString&) { return chosen; });
    for (const Writer& w : writers()) {
        SCOPED_TRACE(w.name);
        const QString path = folder.filePath(QString::fromUtf8(w.fileName));
        const QByteArray old = "an old file of that name, the user's own";
        writeBytes(path, old);
        const QStringList before = entriesOf(folder);
        chosen = path;
        project.shown.clear();
        QString said;
        {
            const FileSizeLimit full(8);  // fewer bytes than any writer writes
            said = w.write(path, project);
        }
        EXPECT_EQ(fileBytes(path), old) << "the old file is whole";
        EXPECT_TRUE(said.startsWith(QStringLiteral("Не удалось записать файл \"%1\": ").arg(QDir::toNativeSeparators(path))))
            << said.toStdString();
        EXPECT_FALSE(said.contains(QStringLiteral("причина неизвестна"))) << said.toStdString();
        EXPECT_LE(project.shown.size(), 1u) << "one message";
        EXPECT_EQ(entriesOf(folder), before) << "no work file left";
    }
    SetFileDialogHook(previousDialogHook);
}
