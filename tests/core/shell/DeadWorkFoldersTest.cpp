// A work folder that a killed run left (an export's beside the file it wrote, an .ods read's in
// the temporary folder) goes with the next export or read only when it is the user's own, and only
// through what was opened: nothing outside it is ever touched, whatever stands or is renamed in
// it, and a folder of another user stays as he left it without making the export fail.
#include "AnotherUser.h"
#include "FileContents.h"
#include "FolderContents.h"
#include "TempDir.h"
#include "excel/export/ExportFile.h"
#include "excel/export/OfficeConverter.h"
#include "excel/export/XlsxWorkbook.h"
#include "excel/import/WorkbookReader.h"
#include "platform/FileCalls.h"
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <gtest/gtest.h>
#include <cerrno>
#include <functional>
#include <iostream>
#include <optional>
#include <unistd.h>

using namespace velm;

namespace {

// A process id that runs nowhere here.
constexpr qint64 kDeadPid = 999999999;

using test::contentsOf;

void link(const QString& target, const QString& name) { ASSERT_TRUE(QFile::link(target, name)) << name.toStdString(); }

// A command that removes its dead work folders in `folder` first, and says whether it did its work.
struct Command {
    const char* name;
    QString prefix;
    std::function<bool(const QString& folder)> run;
};

bool exportGrid(const QString& folder) {
    excel::SheetModel model;
    model.columns = {{20, {}}};
    excel::MemoryRowSource rows({{QStringLiteral("Район №1")}, {QStringLiteral("Район №2")}});
    excel::ExportFileTask task;
    task.path = QDir(folder).filePath(QStringLiteral("Реестр.xlsx"));
    task.model = &model;
    task.rows = &rows;
    const excel::ExportFileResult r = excel::ExportGridFile(task, {});
    EXPECT_EQ(r.status, excel::ExportFileResult::Status::Written) << r.error.toStdString();
    return r.status == excel::ExportFileResult::Status::Written && bytesOf(task.path).startsWith("PK");
}

// Reads the .ods `ods` with the temporary folder at `folder`.
bool readOds(const QString& ods, const QString& folder) {
    const QByteArray saved = qgetenv("TMPDIR");
    qputenv("TMPDIR", QFile::encodeName(folder));
    bool read = false;
    try {
        read = excel::ReadWorkbook(ods).text(1, 1) == QStringLiteral("Район");
    } catch (const std::exception& e) {
        ADD_FAILURE() << e.what();
    }
    qputenv("TMPDIR", saved);
    return read;
}

}  // namespace

TEST(DeadWorkFolders, GoOnlyWhenTheUsersOwnAndNeverTakeAnythingOutsideWithThem) {
    TestDir home;
    // The user's private folder elsewhere, with his files, and one file of his beside it.
    const QString privateFolder = home.file(QStringLiteral("Личное"));
    ASSERT_TRUE(QDir().mkpath(privateFolder + QStringLiteral("/Архив")));
    for (int i = 1; i <= 50; ++i)
        writeBytes(QDir(privateFolder).filePath(QStringLiteral("файл %1.txt").arg(i)),
                   "Личные данные " + QByteArray::number(i));
    writeBytes(privateFolder + QStringLiteral("/Архив/старое.txt"), "Старое");
    const QString privateFile = home.file(QStringLiteral("заметки.txt"));
    writeBytes(privateFile, "Заметки");
    ASSERT_TRUE(QFile::setPermissions(privateFolder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));

    const std::optional<AnotherUser> other = anotherUserToGiveFilesTo();
    if (!other) std::cout << "[ SKIPPED  ] the rows of another user's folder: " << kNoOtherUser << '\n';

    // An .ods workbook for the read, when there is an office suite to read it.
    const bool office = !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty();
    if (!office)
        std::cout << "[ SKIPPED  ] the .ods read: soffice is not installed (scripts/install-deps.sh installs it)\n";
    QString ods;
    if (office) {
        const QString xlsx = home.file(QStringLiteral("book.xlsx"));
        excel::XlsxWorkbook book(xlsx, {});
        book.addSheet(QStringLiteral("Лист1")).writeText(0, 0, QStringLiteral("Район"));
        ASSERT_TRUE(book.close()) << book.error().toStdString();
        TestDir convert;
        const excel::ConversionResult converted =
            excel::ConvertWorkbook(xlsx, QStringLiteral(".ods"), convert.dir.path());
        ASSERT_TRUE(converted.ok) << converted.error.toStdString();
        ods = home.file(QStringLiteral("book.ods"));
        ASSERT_TRUE(QFile::copy(converted.outputPath, ods));
    }

    std::vector<Command> commands = {{"a grid export", QStringLiteral(".velm-export-"), exportGrid}};
    if (office)
        commands.push_back(
            {"an .ods read", QStringLiteral(".velm-import-"), [&ods](const QString& f) { return readOds(ods, f); }});

    // How each dead folder is made (`path`), and whether it is to go.
    struct Case {
        const char* name;
        bool needsOther;
        std::function<void(const QString& path)> make;
        bool goes;
        QString swapAt = {};  // the folder inside that turns into a link to the private folder once listed
    };
    const auto ownWork = [](const QString& path) {
        ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/profile/user/config")));
        writeBytes(path + QStringLiteral("/book.xlsx"), "PK половина книги");
        writeBytes(path + QStringLiteral("/profile/user/config/registry.xcu"), "<registry/>");
    };
    const auto giveAll = [&](const QString& path) {
        ASSERT_TRUE(other->give(path));
        QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) ASSERT_TRUE(other->give(it.next()));
        ASSERT_TRUE(QFile::setPermissions(path, QFile::Permissions(0x7777)));
    };
    const Case cases[] = {
        {"the user's own, with his run's files and folders", false, ownWork, true},
        {"the user's own, holding a link to the user's private folder", false,
         [&](const QString& path) {
             ownWork(path);
             link(privateFolder, path + QStringLiteral("/profile/user/extensions"));
         },
         false},
        {"the user's own, holding a second name of the user's file", false,
         [&](const QString& path) {
             ownWork(path);
             ASSERT_EQ(::link(QFile::encodeName(privateFile).constData(),
                              QFile::encodeName(path + QStringLiteral("/profile/notes")).constData()),
                       0);
         },
         false},
        {"the user's own, whose folder inside turns into a link to the private folder between listing and removal",
         false, ownWork, false, QStringLiteral("profile")},
        {"another user's, open to all, with his links to the user's private folder and file", true,
         [&](const QString& path) {
             ASSERT_TRUE(QDir().mkpath(path + QStringLiteral("/a")));
             link(privateFolder, path + QStringLiteral("/b"));
             link(privateFile, path + QStringLiteral("/c"));
             giveAll(path);
         },
         false},
        {"another user's, empty", true,
         [&](const QString& path) {
             ASSERT_TRUE(QDir().mkdir(path));
             giveAll(path);
         },
         false},
    };
    // Every case beside the others in one folder, before one run of each command.
    for (const Command& command : commands) {
        SCOPED_TRACE(command.name);
        TestDir out;
        const QString folder = out.dir.path();
        QStringList dead;
        QList<QMap<QString, QByteArray>> deadBefore;
        for (const Case& c : cases) {
            dead << QDir(folder).filePath(command.prefix + QString::number(kDeadPid) +
                                          QStringLiteral("-AbC%1").arg(dead.size()));
            if (c.needsOther && !other) continue;
            c.make(dead.last());
            deadBefore << contentsOf(dead.last());
        }
        const QMap<QString, QByteArray> privateBefore = contentsOf(home.dir.path());
        QStringList swapped;
        const FileCallFault previous = SetFileCallFault([&](const char* call, const QString& path) {
            for (qsizetype i = 0; i < dead.size(); ++i) {
                if (cases[i].swapAt.isEmpty() || std::string(call) != "leftover name" ||
                    path != dead[i] + '/' + cases[i].swapAt)
                    continue;
                // Another program renames the folder away and puts a link at its name.
                swapped << path;
                EXPECT_TRUE(QFile::rename(path, path + QStringLiteral(".moved")));
                EXPECT_TRUE(QFile::link(privateFolder, path));
            }
            return 0;
        });
        const bool done = command.run(folder);
        SetFileCallFault(previous);

        EXPECT_TRUE(done) << "the command does its work";
        EXPECT_EQ(contentsOf(home.dir.path()), privateBefore) << "the user's files elsewhere stay as they were";
        QStringList left;
        qsizetype made = 0;
        for (qsizetype i = 0; i < dead.size(); ++i) {
            const Case& c = cases[i];
            if (c.needsOther && !other) continue;
            SCOPED_TRACE(c.name);
            const QMap<QString, QByteArray>& before = deadBefore[made++];
            if (c.goes) {
                EXPECT_FALSE(QFileInfo::exists(dead[i])) << "the dead run's folder goes";
                continue;
            }
            left << QFileInfo(dead[i]).fileName();
            if (c.swapAt.isEmpty()) {
                EXPECT_EQ(contentsOf(dead[i]), before) << "the folder stays whole, as it was";
            } else {
                EXPECT_EQ(swapped, QStringList{dead[i] + '/' + c.swapAt})
                    << "the folder was listed and its inside looked at again";
                EXPECT_TRUE(QFileInfo(dead[i] + '/' + c.swapAt).isSymLink()) << "the link put there is not followed";
            }
        }
        // The command's own work folders went with it.
        EXPECT_EQ(
            QDir(folder).entryList({command.prefix + QLatin1Char('*')},
                                   QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
            left);
    }
}
