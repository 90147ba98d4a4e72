// The README's commands for the reference tables a new project holds empty, run word for word on a
// new project with the made-up rows of recipe/, after which a land user is valued by the run; and
// a file the project refuses stops the whole load.
#include "VelmTestPaths.h"
#include "TempDir.h"

#include "agro/calc/AgroReader.h"
#include "agro/calc/MethodTables.h"
#include "agro/forms/AgroPages.h"
#include "agro/forms/formRegPochvy.h"
#include "agro/run/SpecificValueRun.h"
#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "core/ProjectVars.h"
#include "core/shell/MainWindow.h"
#include "core/shell/formLogin.h"
#include "core/schema/TemplateFile.h"
#include "core/schema/recipe/ReferenceRecipe.h"
#include "platform/AppMessageBox.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QFileInfo>
#include <QAction>
#include <QProcess>
#include <QToolButton>

#include <filesystem>
#include <functional>
#include <memory>

using namespace velm;

namespace {

const QString kFixtures = QStringLiteral(VELM_SOURCE_DIR "/tests/agro/run/recipe");

QString ReadText(const QString& path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot read " + path.toStdString());
    return QString::fromUtf8(f.readAll());
}

// The command block of the README's part on these tables, as a specialist would paste it.
QString ReadmeCommands() {
    const QString section = schema::ReadmeRecipeSection(ReadText(QStringLiteral(VELM_SOURCE_DIR "/README.md")));
    return schema::CommandBlock(section).join(QLatin1Char('\n')) + QLatin1Char('\n');
}

struct ShellOutcome {
    int exitCode = -1;
    QString errors;
};

ShellOutcome RunInTerminal(const QString& commands, const QString& folder) {
    QProcess shell;
    // What the terminal shows: a check's line names the file, the shell's error follows it.
    shell.setProcessChannelMode(QProcess::MergedChannels);
    shell.setWorkingDirectory(folder);
    shell.start(QStringLiteral("bash"), {QStringLiteral("-e")});
    if (!shell.waitForStarted()) return {-1, QStringLiteral("bash did not start")};
    shell.write(commands.toUtf8());
    shell.closeWriteChannel();
    shell.waitForFinished(-1);
    return {shell.exitStatus() == QProcess::NormalExit ? shell.exitCode() : -1,
            QString::fromUtf8(shell.readAllStandardOutput())};
}

int DataLines(const QString& csv) {
    int lines = 0;
    for (const QString& line : ReadText(csv).split(QLatin1Char('\n'))) lines += line.isEmpty() ? 0 : 1;
    return lines - 1;  // the header row
}

class ReferenceRecipeTest : public ::testing::Test {
protected:
    void SetUp() override {
        previousHook = SetMessageBoxHook([this](const QString& text, int) {
            shown << text;
            return int(ID_OK);
        });
        // A new project: the template as the build writes it, opened through the data module and
        // given its region, then closed for the load.
        schema::WriteTemplate(project());
        open();
        SetProjectVar(QStringLiteral("KLADR"), QStringLiteral("6800000000000"));
        close();
        for (const schema::RecipeTable& t : schema::RecipeTables()) {
            const QString name = schema::RecipeCsvFileName(t);
            ASSERT_TRUE(QFile::copy(kFixtures + QLatin1Char('/') + name, dir.file(name))) << name.toStdString();
        }
    }
    void TearDown() override {
        close();
        SetMessageBoxHook(previousHook);
    }

    QString project() const { return dir.file(QStringLiteral("district.velm")); }
    void open() {
        module = std::make_unique<Tdm>();
        dm = module.get();
        CurrentDBDir = QFileInfo(project()).absolutePath() + QLatin1Char('/');
        CurrentDBName = QFileInfo(project()).fileName();
        if (!dm->OpenDatabase()) throw std::runtime_error("project not opened");
    }
    void close() {
        module.reset();
        dm = nullptr;
    }
    void writeText(const QString& csv, const QString& text) {
        QFile f(dir.file(csv));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text.toUtf8());
    }
    int count(const QString& table) {
        return dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM ") + table).toInt();
    }

    TestDir dir;
    std::unique_ptr<Tdm> module;
    QStringList shown;
    MessageBoxHook previousHook;
};

TEST_F(ReferenceRecipeTest, TheReadmeCommandsFillANewProjectWhoseLandUserTheRunThenValues) {
    // One file as a spreadsheet saves it: a byte-order mark and CR LF line ends.
    const QString vegetables = QStringLiteral("Vegetables.csv");
    writeText(vegetables,
              QChar(0xFEFF) + ReadText(dir.file(vegetables)).replace(QStringLiteral("\n"), QStringLiteral("\r\n")));
    const ShellOutcome load = RunInTerminal(ReadmeCommands(), dir.dir.path());
    ASSERT_EQ(load.exitCode, 0) << load.errors.toStdString();
    EXPECT_TRUE(load.errors.isEmpty()) << load.errors.toStdString();

    open();
    for (const schema::RecipeTable& t : schema::RecipeTables()) {
        SCOPED_TRACE(t.name.toStdString());
        if (t.fill == schema::RecipeFill::Import)
            EXPECT_EQ(count(t.name), DataLines(kFixtures + QLatin1Char('/') + schema::RecipeCsvFileName(t)));
    }
    db::Connection& c = dm->ADOConnection;
    EXPECT_EQ(count(QStringLiteral("Vegetables")), 16) << "the template's crops are updated, not added";
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT Name FROM Vegetables WHERE ID = 1")).toString(),
              QStringLiteral("Пшеница озимая"));
    EXPECT_DOUBLE_EQ(c.scalar(QStringLiteral("SELECT G9 FROM Vegetables WHERE ID = 16")).toDouble(), 0.6);
    // An empty field is no value, not an empty text; an empty counter is numbered by the project.
    EXPECT_TRUE(c.scalar(QStringLiteral("SELECT G22 FROM Vegetables WHERE ID = 1")).isNull());
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT typeof(G22) FROM Vegetables WHERE ID = 6")).toString(),
              QStringLiteral("real"));
    EXPECT_EQ(c.scalar(QStringLiteral("SELECT MAX(ID) FROM Uravnenia")).toInt(), count(QStringLiteral("Uravnenia")));

    c.exec(ReadText(kFixtures + QStringLiteral("/pages.sql")));
    CurrentOperation.ObjectProgName = QStringLiteral("aZorPochvyUPKS");
    const agro::SpecificValueOutcome outcome = agro::CalcSpecificCost({1, {}});
    ASSERT_EQ(outcome.status, agro::SpecificValueOutcome::Done) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(outcome.rowsWritten, 1) << outcome.protocol.toStdString();
    EXPECT_GT(c.scalar(QStringLiteral("SELECT SCCost FROM ZorPochvy WHERE ZorID = 1")).toDouble(), 0);
}

TEST_F(ReferenceRecipeTest, AFileTheProjectRefusesLeavesTheProjectAsItWas) {
    struct Case {
        const char* what;
        QString file;
        std::function<QString(QString)> spoil;  // the file's text as the specialist left it
        QString error;                          // a part of the shell's message
    };
    const auto append = [](const QString& line) { return [line](const QString& text) { return text + line + '\n'; }; };
    // Refusals early and late in the load: what the files before loaded is undone as well.
    // Each message names the file and the line or key at fault.
    const std::vector<Case> cases = {
        {"a key given twice", QStringLiteral("T5_18.csv"), append(QStringLiteral("341,0.5")),
         QStringLiteral("T5_18.csv, line %1: the key PochvaID = 341 is given twice (also on line 2)")
             .arg(DataLines(kFixtures + QStringLiteral("/T5_18.csv")) + 2)},
        {"a decimal comma", QStringLiteral("KoefK3.csv"), append(QStringLiteral("81,\"0,74\"")),
         QStringLiteral("KoefK3.csv, line 82: VAll = \"0,74\" is not a number (write numbers with a point)")},
        {"a counter that is not a number", QStringLiteral("MSostav.csv"), append(QStringLiteral("x,полоса,0,1,1")),
         QStringLiteral("MSostav.csv, line %1: ID = \"x\" is not a number")
             .arg(DataLines(kFixtures + QStringLiteral("/MSostav.csv")) + 2)},
        {"fields separated by semicolons", QStringLiteral("Litology.csv"),
         [](QString text) { return text.replace(QLatin1Char(','), QLatin1Char(';')); },
         QStringLiteral("Litology.csv, line 1: the header row has no column ID")},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const QString saved = ReadText(dir.file(k.file));
        writeText(k.file, k.spoil(saved));
        const ShellOutcome load = RunInTerminal(ReadmeCommands(), dir.dir.path());
        EXPECT_NE(load.exitCode, 0);
        EXPECT_TRUE(load.errors.contains(k.error)) << load.errors.toStdString();
        EXPECT_TRUE(load.errors.contains(QStringLiteral("nothing was loaded"))) << load.errors.toStdString();
        open();
        for (const char* table : {"Pochvy", "KoefK1", "T5_18", "Uravnenia", "MSostav"})
            EXPECT_EQ(count(table), 0) << table;
        EXPECT_TRUE(dm->ADOConnection.scalar(QStringLiteral("SELECT G8 FROM Vegetables WHERE ID = 1")).isNull());
        close();
        writeText(k.file, saved);
    }
    // The same files as they were load.
    EXPECT_EQ(RunInTerminal(ReadmeCommands(), dir.dir.path()).exitCode, 0);
}

// A table the run reads by record number loads only with every key of the method's rows, in
// order, once: a gap (or an extra row) would shift every later coefficient by a row.
TEST_F(ReferenceRecipeTest, ATableReadByRecordNumberWithAGapOrAnExtraRowStopsTheLoad) {
    struct Case {
        const char* file;
        std::function<QString(QString)> spoil;
        const char* error;
    };
    const auto without = [](const QString& line) {
        return [line](QString text) { return text.replace(QLatin1Char('\n') + line + QLatin1Char('\n'), QStringLiteral("\n")); };
    };
    const auto with = [](const QString& line) { return [line](const QString& text) { return text + line + '\n'; }; };
    const std::vector<Case> cases = {
        {"KoefK1.csv", without(QStringLiteral("30,0.71")),
         "KoefK1.csv: no row with PercentG = 30 (the method's rows: PercentG from 10 to 80, one row each)"},
        {"KoefK2.csv", without(QStringLiteral("10,0.625")), "KoefK2.csv: no row with HeightG = 10"},
        {"KoefK2.csv", with(QStringLiteral("161,1")), "KoefK2.csv: an extra row with HeightG = 161"},
        {"KoefK3.csv", without(QStringLiteral("80,0.94")), "KoefK3.csv: no row with PercentGl = 80"},
        {"KoefK5.csv", without(QStringLiteral("1,0.81")), "KoefK5.csv: no row with VegetableID = 1"},
        {"KoefK11.csv", without(QStringLiteral("7,0.33,0.34,0.35,0.36,0.37,0.38")), "KoefK11.csv: no row with PercentG = 7"},
        {"T5_3.csv", without(QStringLiteral("46,0.63,0.73")), "T5_3.csv: no row with PriznakDopID = 46"},
        {"T5_10.csv", without(QStringLiteral("0,6,0.69,0.68,0.67,0.66,0.65")), "T5_10.csv: 5 rows, where the method has 6"},
        {"T5_12.csv", without(QStringLiteral("17,0.83,0.84,0.85,0.86,0.87,0.88,0.89")), "T5_12.csv: no row with LitologyID = 17"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.error);
        const QString file = QString::fromLatin1(k.file);
        const QString saved = ReadText(dir.file(file));
        const QString spoilt = k.spoil(saved);
        ASSERT_NE(spoilt, saved) << "the case changes its file";
        writeText(file, spoilt);
        const ShellOutcome load = RunInTerminal(ReadmeCommands(), dir.dir.path());
        EXPECT_NE(load.exitCode, 0);
        EXPECT_TRUE(load.errors.contains(QString::fromUtf8(k.error))) << load.errors.toStdString();
        open();
        EXPECT_EQ(count(QStringLiteral("Pochvy")), 0) << "nothing is loaded";
        close();
        writeText(file, saved);
    }
}

// K1 is read by its key like the other tables read by record number: rows in another order load
// and give the same records; a row without its key is named by its line.
TEST_F(ReferenceRecipeTest, KoefK1IsReadInKeyOrderAndARowWithoutItsKeyIsNamed) {
    const QString file = QStringLiteral("KoefK1.csv");
    const QString saved = ReadText(dir.file(file));
    QString swapped = saved;
    swapped.replace(QStringLiteral("\n19,0.60\n20,0.61\n"), QStringLiteral("\n20,0.61\n19,0.60\n"));
    ASSERT_NE(swapped, saved);
    writeText(file, swapped);
    const ShellOutcome load = RunInTerminal(ReadmeCommands(), dir.dir.path());
    EXPECT_EQ(load.exitCode, 0) << load.errors.toStdString();
    open();
    const agro::AgroReference ref = agro::ReadAgroReference(dm->ADOConnection);
    EXPECT_EQ(agro::RecordKeyMismatch(ref), QString());
    const agro::CoefTable& k1 = ref.tables.at(QStringLiteral("KoefK1"));
    EXPECT_DOUBLE_EQ(k1.value(k1.record(10), QStringLiteral("VAll")), 0.60) << "record 10 is PercentG = 19";
    close();

    // A fresh project for the file with a row whose key is empty.
    std::filesystem::remove(project().toStdString());
    schema::WriteTemplate(project());
    open();
    SetProjectVar(QStringLiteral("KLADR"), QStringLiteral("6800000000000"));
    close();
    QString keyless = saved;
    keyless.replace(QStringLiteral("\n25,"), QStringLiteral("\n,"));
    writeText(file, keyless);
    const ShellOutcome refused = RunInTerminal(ReadmeCommands(), dir.dir.path());
    EXPECT_NE(refused.exitCode, 0);
    EXPECT_TRUE(refused.errors.contains(QStringLiteral("KoefK1.csv, line 17: the key PercentG has no value")))
        << refused.errors.toStdString();
    writeText(file, saved);
}

// The main window on the open project with the soil varieties page shown through its ribbon action.
class SoilVarietiesWindow {
public:
    SoilVarietiesWindow() {
        IsAdmin = true;
        WndMain = &window;
        window.DatabaseReady = true;
        RegisterAgroPages(&window);
        window.PrepareTables();
        window.show();
        QAction* action = window.Action(QStringLiteral("aRegPochvy"));
        if (!action) throw std::runtime_error("no soil varieties action");
        action->setEnabled(true);
        action->trigger();
    }
    ~SoilVarietiesWindow() {
        WndMain = nullptr;
        IsAdmin = false;
        CurrentDataSet = nullptr;
    }
    // Clicks "+" as the user does; false when the button is hidden or disabled.
    bool clickAdd() {
        QToolButton* add = frmRegPochvy ? frmRegPochvy->tbAdd : nullptr;
        if (!add || !add->isVisible() || !add->isEnabled()) return false;
        add->click();
        return true;
    }

private:
    TWndMain window;
};

TEST_F(ReferenceRecipeTest, TheSoilVarietiesPageAddsAVarietyOnceTheCommandsLoadedTheClassifiers) {
    open();
    {
        SoilVarietiesWindow page;
        ASSERT_TRUE(page.clickAdd());
    }
    const QString refusal = QStringLiteral("Заполните справочник Pochvy!!!");
    EXPECT_TRUE(shown.contains(refusal)) << shown.join(QLatin1Char('\n')).toStdString();
    EXPECT_EQ(count(QStringLiteral("RegPochvy")), 0);
    close();

    const ShellOutcome load = RunInTerminal(ReadmeCommands(), dir.dir.path());
    ASSERT_EQ(load.exitCode, 0) << load.errors.toStdString();
    open();
    shown.clear();
    {
        SoilVarietiesWindow page;
        ASSERT_TRUE(page.clickAdd());
        frmRegPochvy->EndEditMode();
    }
    for (const QString& message : shown)
        EXPECT_FALSE(message.startsWith(QStringLiteral("Заполните"))) << message.toStdString();
    EXPECT_EQ(count(QStringLiteral("RegPochvy")), 1);
    EXPECT_EQ(count(QStringLiteral("RegPochvy JOIN Pochvy ON Pochvy.ID = PochvaID JOIN Litology ON Litology.ID = "
                                   "LitologyID JOIN PriznakiPrigodn ON PriznakiPrigodn.ID = PriznakPrigodnID")),
              1)
        << "the new variety names loaded classifier rows";
}

// Every table the run refuses to start without, and every classifier the soil varieties page needs
// before "+" adds a row, is one the commands fill.
TEST(ReferenceRecipeTables, CoverWhatTheRunAndTheSoilVarietiesPageNeed) {
    QStringList filled;
    for (const schema::RecipeTable& t : schema::RecipeTables()) filled << t.name;
    QStringList needed = agro::MethodTableNames();
    needed << QStringLiteral("Pochvy") << QStringLiteral("Litology") << QStringLiteral("PriznakiPrigodn");
    for (const QString& table : needed) EXPECT_TRUE(filled.contains(table)) << table.toStdString();
}

}  // namespace
