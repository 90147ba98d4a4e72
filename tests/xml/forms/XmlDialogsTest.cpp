// The XML dialogs driven like a user, offscreen: the export dialog's fields, checks and
// exports (through its worker and the progress dialog), and the list-load dialog with its
// protocol, for one file and for a folder.

#include "XmlDialogs.h"
#include "XmlTestSupport.h"

#include "core/DataMode.h"
#include "registers/statistics/PlotValuesStamp.h"
#include "registers/statistics/StatTable.h"
#include "xml/forms/formExportXML.h"
#include "xml/forms/formLoadXML.h"
#include "xml/forms/XmlExchangeRegistration.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDateEdit>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QTest>
#include <QTimer>

#include <limits>
#include <atomic>
#include <chrono>
#include <functional>
#include <iostream>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

using namespace velm;

namespace {

// Resolved through xml::test::SchemaPath: the by-blocks and district exports check each file they
// write against this schema and expect an empty list of errors.
const char* const kSchema = "V02_STD_Cadastral_Cost/STD_Cadastral_Cost.xsd";

// Fills the header a valid export needs.
void FillHeader(TfrmExportXML& d)
{
    // A date from 2000 on passes the date check; the tests below expect "Date=\"2026-01-01\"" in
    // every file this header produces.
    d.dtpDocumentDate->setDate(QDate(2026, 1, 1));
    // The colon and slash are here on purpose: the names the tests expect read "Департамент
    // отдел2", so the export drops both characters when it builds a file name from the sender.
    d.edSenderName->setText(QStringLiteral("Департамент: отдел/2"));
    // Twelve digits, the length the recipient code check demands; eleven, or twelve characters
    // with a blank, are refused.
    d.edRecipientKod->setText(QStringLiteral("230000000002"));
    d.edDocumentN_doc->setText(QStringLiteral("12-п"));
    d.edDocumentName_Doc->setText(QStringLiteral("Приказ"));
}

// Sorted by name and taking hidden entries, so a test that compares with an exact list also fails
// when a work file of the export is left behind.
QStringList XmlFilesIn(const QString& folder)
{
    // The work files an export writes under are hidden.
    return QDir(folder).entryList({"*.xml", "*.part", ".velm-part-*"}, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                                  QDir::Name);
}

}  // namespace

TEST(ExportXMLDialog, OpensAsTheCallerSetsItsKind)
{
    XmlDialogProject project;
    // Two plots in regions 23 and 24 keep the region box enabled for every kind, as the assertion
    // in the loop expects.
    project.plot("23:01:0000001:0001", 2, 0, 10);
    project.plot("24:01:0000001:0001", 2, 0, 10);
    const struct {
        int kind;
        bool blocks;
        bool regionBoxVisible;
    } cases[] = {{TfrmExportXML::ByDistricts, false, true}, {TfrmExportXML::ByBlocks, true, true}, {TfrmExportXML::CostDictionary, false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        TfrmExportXML dialog;
        dialog.ExportKind = c.kind;
        dialog.show();
        EXPECT_EQ(dialog.rbDivideBlock->isChecked(), c.blocks);
        EXPECT_EQ(dialog.rbNotDivideBlock->isChecked(), !c.blocks);
        EXPECT_EQ(dialog.cbDivXMLReg->isVisible(), c.regionBoxVisible);
        EXPECT_TRUE(dialog.cbDivXMLReg->isEnabled());  // two cadastral regions
        dialog.hide();
    }
}

TEST(ExportXMLDialog, OneRegionDisablesTheRegionBoxAndKeepsItsSetting)
{
    XmlDialogProject project;
    project.plot("23:01:0000001:0001", 2, 0, 10);
    // Set before the dialog is built, so the box opens checked from the project's setting.
    SetProjectVar("DivideXMLReg", "1");
    TfrmExportXML dialog;
    dialog.show();
    EXPECT_FALSE(dialog.cbDivXMLReg->isEnabled());
    EXPECT_TRUE(dialog.cbDivXMLReg->isChecked());
    // The box is unchecked by code although it is disabled; the stored value still reads 1 after
    // hide, so a box disabled for a single region does not overwrite the project's choice.
    dialog.cbDivXMLReg->setChecked(false);
    dialog.hide();  // saves the fields
    EXPECT_EQ(GetProjectVar("DivideXMLReg"), "1");
}

TEST(ExportXMLDialog, AUserExportsWhatIsTypedAndStoresNothing)
{
    XmlDialogProject project;
    for (const char* n : {"23:01:0000001:0001", "24:01:0000001:0001"})
        project.plot(n, 2, 0, 100);
    project.sql("UPDATE Parcels SET Cost = 1234.5");
    SetProjectVar("TypeCost6", "0");
    SetProjectVar("DivideXMLReg", "0");
    // Every project variable as one text, ordered by name, so any value the dialog adds or changes
    // makes the two snapshots differ.
    const auto variables = [&project] {
        return project.db().scalar("SELECT group_concat(VarName || '=' || coalesce(VarValue, ''), '|') FROM "
                                   "(SELECT VarName, VarValue FROM ProjectData2 ORDER BY VarName)").toString();
    };
    // No AdministratorLoggedIn here: the user is not the administrator, so neither the export nor
    // hide may store a field.
    const QString before = variables();
    TestDir out;
    TfrmExportXML dialog;
    dialog.show();
    FillHeader(dialog);
    QTest::mouseClick(dialog.cbDivXMLReg, Qt::LeftButton);  // one file per cadastral region
    ASSERT_TRUE(dialog.cbDivXMLReg->isChecked());
    project.files = {out.dir.path()};
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    dialog.hide();
    frmMsgLog->hide();

    EXPECT_EQ(variables(), before);
    // Two files because the region box is checked and the plots lie in regions 23 and 24.
    ASSERT_EQ(dialog.WrittenFiles.size(), 2) << dialog.LastError.toStdString();
    for (const QString& f : dialog.WrittenFiles) {
        const QByteArray text = xml::test::ReadBytes(f);
        EXPECT_TRUE(text.contains("Date=\"2026-01-01\" N_doc=\"12-п\" Name_Doc=\"Приказ\"")) << f.toStdString();
        EXPECT_TRUE(text.contains("230000000002")) << f.toStdString();
    }
}

TEST(ExportXMLDialog, DatesMoveToTheFirstOfJanuaryAndTheDocumentDateFollowsItsTexts)
{
    XmlDialogProject project;
    // Needed for hide to store DocumentDate, which the last assertion reads.
    AdministratorLoggedIn admin;
    TfrmExportXML dialog;
    dialog.show();
    dialog.dtpDocumentDate->setDate(QDate(2023, 3, 15));
    // The move to the first of January shows only after pending events run.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialog.dtpDocumentDate->date(), QDate(2023, 1, 1));
    // The second date field is enabled while either the number or the name of the document holds
    // text, and disabled with its label once both are empty.
    dialog.edDocumentN_doc->setText(QStringLiteral("12-п"));
    EXPECT_TRUE(dialog.dtpDocumentDate_Doc->isEnabled());
    dialog.edDocumentN_doc->clear();
    dialog.edDocumentName_Doc->clear();
    EXPECT_FALSE(dialog.dtpDocumentDate_Doc->isEnabled());
    EXPECT_FALSE(dialog.Label6->isEnabled());
    dialog.edDocumentName_Doc->setText(QStringLiteral("Приказ"));
    EXPECT_TRUE(dialog.dtpDocumentDate_Doc->isEnabled());
    dialog.hide();
    EXPECT_EQ(GetProjectVar("DocumentDate"), "2023-01-01");  // stored in ISO form
}

TEST(ExportXMLDialog, TheFieldsAreRefusedAllAtOnceBeforeAnyQuestionWithTheFocusOnTheFirst)
{
    // Each case spoils some header fields and names the one error message expected, its lines in
    // the order date, sender, recipient, and the field that must get the focus, which is the first
    // refused one.
    const struct {
        const char* name;
        std::function<void(TfrmExportXML&)> change;
        const char* message;
        const char* focus;
    } cases[] = {
        {"date before 2000", [](TfrmExportXML& d) { d.dtpDocumentDate->setDate(QDate(1999, 1, 1)); },
         "Введите дату определения кадастровой стоимости.", "dtpDocumentDate"},
        {"no sender", [](TfrmExportXML& d) { d.edSenderName->setText("  "); }, "Введите наименовние организации отправителя.",
         "edSenderName"},
        {"no recipient code", [](TfrmExportXML& d) { d.edRecipientKod->clear(); }, "Введите код организации получателя.",
         "edRecipientKod"},
        {"11 characters", [](TfrmExportXML& d) { d.edRecipientKod->setText("23000000000"); },
         "Введите правильно код организации получателя (12 знаков).", "edRecipientKod"},
        {"12 with blanks", [](TfrmExportXML& d) { d.edRecipientKod->setText(" 23000000000"); },
         "Введите правильно код организации получателя (12 знаков).", "edRecipientKod"},
        {"every field at once",
         [](TfrmExportXML& d) {
             d.dtpDocumentDate->setDate(QDate(1999, 1, 1));
             d.edSenderName->clear();
             d.edRecipientKod->setText("2300");
         },
         "Введите дату определения кадастровой стоимости.\nВведите наименовние организации отправителя.\n"
         "Введите правильно код организации получателя (12 знаков).",
         "dtpDocumentDate"},
        {"sender and recipient", [](TfrmExportXML& d) { d.edSenderName->clear(); d.edRecipientKod->clear(); },
         "Введите наименовние организации отправителя.\nВведите код организации получателя.", "edSenderName"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh project for each case, so the file choosers and message boxes recorded from one
        // case do not leak into the next.
        XmlDialogProject project;
        // A type-1 plot without a value: its question would come, but the fields are refused
        // before anything is asked, every try alike.
        project.plot("23:01:0000001:0001", 1, 0, 10);
        TfrmExportXML dialog;
        dialog.show();
        // Made active so that QApplication::focusWidget reports where the refusal put the focus.
        QApplication::setActiveWindow(&dialog);
        FillHeader(dialog);
        c.change(dialog);
        // Two tries alike show that a refusal leaves nothing behind that changes the next try.
        for (int attempt = 0; attempt < 2; ++attempt) {
            project.shown.clear();
            project.kinds.clear();
            // A Yes is queued for the plot's question, yet only the error box may be shown, so it
            // is never used.
            project.answers = {ID_YES};
            QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
            // The refusals come in one box, not one box each, and no question follows them.
            EXPECT_EQ(project.shown, (std::vector<QString>{QString::fromUtf8(c.message)}));
            ASSERT_EQ(project.kinds.size(), 1u);
            EXPECT_EQ(project.kinds[0], MB_ERROR);
        }
        EXPECT_TRUE(project.proposals.empty());  // no file was asked for
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        EXPECT_EQ(QApplication::focusWidget()->objectName(), QString::fromLatin1(c.focus));
        dialog.hide();
    }
}

TEST(ExportXMLDialog, MissingValuesAskAndNoStops)
{
    XmlDialogProject project;
    project.plot("23:01:0000001:0001", 1, 0, 10);
    project.plot("23:01:0000001:0002", 5, 0, 10);  // type 5 has no question of its own
    TfrmExportXML dialog;
    dialog.show();
    FillHeader(dialog);
    // No to the first question stops the export before any folder is asked for, so no proposal is
    // recorded.
    project.answers = {ID_NO};
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    // The question says how many plots would go with the value 0.
    const QString question = "Не расчитаны УПКС по 1 ВР: 1 участок будет выгружен со значением 0. Продолжить выполнение команды?";
    EXPECT_EQ(project.shown, (std::vector<QString>{question}));
    EXPECT_EQ(project.kinds[0], MB_ERROR_YESNO);
    EXPECT_TRUE(project.proposals.empty());

    // Yes: a second question counts every plot that goes with 0, the type-5 plot too, as the end
    // message will; No to it writes nothing.
    const QString total = "Всего 2 участка будут выгружены со значением 0 (стоимость не рассчитана), в том числе "
                          "участки других видов расчета или без вида расчета. Продолжить выполнение команды?";
    project.shown.clear();
    project.answers = {ID_YES, ID_NO};
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    // The second question came only after Yes to the first; No to it also stops before a folder is
    // asked for.
    EXPECT_EQ(project.shown, (std::vector<QString>{question, total}));
    EXPECT_TRUE(project.proposals.empty());

    // Yes to both: the export goes on and its end message gives the same count.
    TestDir out;
    project.shown.clear();
    project.answers = {ID_YES, ID_YES};
    project.files = {out.dir.path()};
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    ASSERT_EQ(project.shown.size(), 3u);
    EXPECT_EQ(project.shown[0], question);
    EXPECT_EQ(project.shown[1], total);
    // Three boxes: both questions again, then the end message with its count of files.
    EXPECT_TRUE(project.shown[2].startsWith("Выгрузка завершена. Записано файлов: 1.")) << project.shown[2].toStdString();
    EXPECT_TRUE(project.shown[2].endsWith("\nУчастков со значением 0 (стоимость не рассчитана): 2")) << project.shown[2].toStdString();
    // Both plots, the type-5 one too, are counted as written with 0, matching the end message.
    EXPECT_EQ(dialog.ZeroValued, 2);
}

TEST(ExportXMLDialog, ExportsByBlocksValidFilesPerRegion)
{
    XmlDialogProject project;
    // Needed for the DivideXMLBlock setting to be stored, as the assertion near the end expects.
    AdministratorLoggedIn admin;
    for (const char* n : {"23:01:0000001:0001", "23:02:0000003:0001", "24:01:0000001:0001"})
        project.plot(n, 2, 0, 100);
    // Same region 23 as the first two plots, so it adds no third file.
    project.plot("23:02:0000003:0002", 2, 0, 0);  // area 0: named in the protocol
    project.sql("UPDATE Parcels SET Cost = 1234.5");
    // Two decimals: a cost of 1234.5 is written as 1234.50, as checked in each file.
    SetProjectVar("LenSCCost", "2");
    SetProjectVar("LenCost", "2");
    SetProjectVar("TypeCost6", "0");
    TestDir out;
    TfrmExportXML dialog;
    // Set to ByDistricts, but checking the blocks radio turns the kind into ByBlocks by the end of
    // the export.
    dialog.ExportKind = TfrmExportXML::ByDistricts;
    dialog.show();
    FillHeader(dialog);
    dialog.rbDivideBlock->setChecked(true);
    // One file per cadastral region: 23 and 24, two files.
    dialog.cbDivXMLReg->setChecked(true);
    project.files = {out.dir.path()};
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);

    // The day in ddMMyyyy form, as it stands in each file name after the region code.
    const QString day = QDate::currentDate().toString("ddMMyyyy");
    // The end message names the files and where they are.
    ASSERT_EQ(project.shown.size(), 1u);
    // Names are COST_, the cleaned sender, the recipient code, the region, the day and a
    // four-digit number, one per line after the folder.
    EXPECT_EQ(project.shown[0], "Выгрузка завершена. Записано файлов: 2.\nПапка: " + out.dir.path() +
                                    "\nCOST_Департамент отдел2_230000000002_23_" + day + "_0001.xml"
                                    "\nCOST_Департамент отдел2_230000000002_24_" + day + "_0001.xml");
    EXPECT_EQ(project.kinds[0], MB_INFO);
    // Only the folder is asked for: the files take their official names.
    ASSERT_EQ(project.choosers.size(), 1u);
    EXPECT_EQ(project.choosers[0], FileDialogKind::Folder);
    EXPECT_EQ(XmlFilesIn(out.dir.path()), (QStringList{"COST_Департамент отдел2_230000000002_23_" + day + "_0001.xml",
                                                      "COST_Департамент отдел2_230000000002_24_" + day + "_0001.xml"}));
    EXPECT_EQ(dialog.ExportKind, TfrmExportXML::ByBlocks);
    EXPECT_TRUE(dialog.LastError.isEmpty());
    for (const QString& f : dialog.WrittenFiles) {
        EXPECT_EQ(xml::test::SchemaErrors(xml::test::SchemaPath(kSchema), f), QStringList()) << f.toStdString();
        const QByteArray text = xml::test::ReadBytes(f);
        EXPECT_TRUE(text.contains("<CadastralCost Value=\"1234.50\" Unit=\"383\"/>"));
        EXPECT_TRUE(text.contains("Date=\"2026-01-01\" N_doc=\"12-п\" Name_Doc=\"Приказ\""));
    }
    EXPECT_FALSE(frmProgress->isVisible());
    // Four plots go out, the one with area 0 among them.
    EXPECT_EQ(frmProgress->Label->text(), "Всего выгружено: 4 участка");
    // The protocol comes up over the export dialog, which is still open, where it can be read.
    const auto* protocol = dialog.findChild<TfrmMsgLog*>("frmErrorProtocol");
    ASSERT_NE(protocol, nullptr);
    EXPECT_TRUE(protocol->isVisible());
    EXPECT_TRUE(protocol->isWindow());
    // The protocol holds only the area-0 plot, whose specific value is written as 0.
    EXPECT_EQ(protocol->mLog->toPlainText(),
              "Участок 23:02:0000003:0002: площадь не указана или равна 0, удельный показатель записан как 0");
    EXPECT_EQ(GetProjectVar("DivideXMLBlock"), "1");
    // The export leaves at least one row in the project's Logs table.
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Logs").toInt() > 0, true);
}

// A district exported as a new project leaves its settings (the minimum cost of type 6 by each
// plot, the template's decimals and date mask): valid files and no question but the end message.
TEST(ExportXMLDialog, ADistrictExportsWithTheDefaultSettings)
{
    XmlDialogProject project;
    // One type-2 plot and two type-6 plots in two blocks of region 23, so a single file is
    // written.
    project.plot("23:01:0000001:0001", 2, 12.5, 100);
    project.plot("23:01:0000001:0002", 6, 40, 200);
    project.plot("23:01:0000002:0001", 6, 60, 50);
    // Each cost is its specific value times the area, so no plot goes without a value and no
    // question comes.
    project.sql("UPDATE Parcels SET Cost = SCCost * Area");
    TestDir out;
    TfrmExportXML dialog;
    dialog.ExportKind = TfrmExportXML::ByDistricts;
    dialog.show();
    FillHeader(dialog);
    project.files = {out.dir.path()};
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    // Hidden in case the export showed it, so it does not stay open into the next test.
    frmMsgLog->hide();

    ASSERT_EQ(dialog.WrittenFiles.size(), 1) << dialog.LastError.toStdString();
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_TRUE(project.shown[0].startsWith("Выгрузка завершена. Записано файлов: 1.")) << project.shown[0].toStdString();
    EXPECT_EQ(xml::test::SchemaErrors(xml::test::SchemaPath(kSchema), dialog.WrittenFiles[0]), QStringList());
    // The file holds at least one parcel, not just a valid empty header.
    EXPECT_EQ(QRegularExpression("<Parcel ").globalMatch(QString::fromUtf8(xml::test::ReadBytes(dialog.WrittenFiles[0]))).hasNext(),
              true);
}

TEST(ExportXMLDialog, ALongSenderNameIsShortenedAndLeftoversOfKilledRunsGo)
{
    XmlDialogProject project;
    project.plot("23:01:0000001:0001", 2, 0, 100);
    SetProjectVar("TypeCost6", "0");
    TestDir out;
    // What a killed run left: an unfinished work file and a work folder of a process long gone;
    // beside them a file of the user's that merely looks unfinished, which stays.
    for (const char* name : {".velm-part-999999999-AbCdEfGhIj", "Моё_0001.xml.part"}) {
        QFile part(out.file(name));
        ASSERT_TRUE(part.open(QIODevice::WriteOnly));
        part.write("old");
    }
    // A hidden work folder with something inside it, which the export is expected to remove as a
    // whole.
    ASSERT_TRUE(QDir(out.dir.path()).mkpath(".velm-export-999999999-AbCdEf/profile"));
    TfrmExportXML dialog;
    dialog.show();
    FillHeader(dialog);
    // 255 characters of Cyrillic (510 bytes) with a tab, a line break and direction marks.
    const QString sender = "Управление\t\u200Fземель\n" + QString(240, QChar(0x0401));
    // The tab, the direction mark and the line break must not reach the file name.
    dialog.edSenderName->setText(sender);
    project.files = {out.dir.path()};
    // A type-2 plot with value 0 brings the one question.
    project.answers = {ID_YES};  // the unvalued type-2 plot goes with 0
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);

    EXPECT_TRUE(dialog.LastError.isEmpty()) << dialog.LastError.toStdString();
    // Everything left in the folder after the run, hidden entries included.
    QStringList left = QDir(out.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    // removeAll returns how many it removed: exactly one entry of that name.
    EXPECT_EQ(left.removeAll("Моё_0001.xml.part"), 1) << "the user's file stays";
    EXPECT_EQ(xml::test::ReadBytes(out.file("Моё_0001.xml.part")), QByteArray("old"));
    // Only the exported file remains, so both leftovers of the killed run were removed.
    ASSERT_EQ(left.size(), 1) << left.join(", ").toStdString();
    const QString name = left[0];
    // The tab became a space and the direction mark and line break were dropped, giving
    // "Управление земель".
    EXPECT_TRUE(name.startsWith("COST_Управление земель")) << name.toStdString();
    EXPECT_TRUE(name.endsWith("_230000000002_23_" + QDate::currentDate().toString("ddMMyyyy") + "_0001.xml"));
    // The name's UTF-8 fits 255 bytes with ".part" added, so its work file can also be made.
    EXPECT_LE(name.toUtf8().size(), 255 - int(strlen(".part")));
    // No control or format character is left anywhere in the name.
    for (const QChar c : name)
        EXPECT_TRUE(c.category() != QChar::Other_Control && c.category() != QChar::Other_Format) << int(c.unicode());
    ASSERT_EQ(project.shown.size(), 2u);  // the question of the plots going with 0, then the end
    // The file is named (the plots written with 0 are counted after it), the work files never.
    EXPECT_TRUE(project.shown[1].contains("\n" + name + "\n") || project.shown[1].endsWith("\n" + name))
        << project.shown[1].toStdString();
    EXPECT_FALSE(project.shown[1].contains(".velm-export") || project.shown[1].contains(".part") ||
                 project.shown[1].contains(".velm-part"))
        << "the work files of a run are never named as results";
}

TEST(ExportXMLDialog, AFailedExportSaysSoAndLeavesNoFile)
{
    XmlDialogProject project;
    project.plot("23:01:0000001:0001", 2, 0, 100);
    SetProjectVar("TypeCost6", "0");
    TestDir out;
    TfrmExportXML dialog;
    dialog.show();
    FillHeader(dialog);
    const QString base = "COST_Департамент отдел2_230000000002_23_" + QDate::currentDate().toString("ddMMyyyy");
    // A file of the user's where the file must go, which no writer may replace: a database.
    const QByteArray database = QByteArray("SQLite format 3", 16) + QByteArray(84, '\0');
    {
        QFile f(out.file(base + "_0001.xml"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(database);
    }
    project.files = {out.dir.path()};
    // Yes to the zero-value question, then Yes to replacing the existing file.
    project.answers = {ID_YES, ID_YES};  // the plot goes with 0; replace what stands under the first file's name
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    // The zero-value question, the question about replacing, and the failure.
    ASSERT_EQ(project.shown.size(), 3u);
    EXPECT_EQ(project.shown[1], "Файл \"" + base + "_0001.xml\" уже существует. Заменить?");
    EXPECT_TRUE(project.shown[2].startsWith("Выгрузка не выполнена: ")) << project.shown[2].toStdString();
    // No .part or work file of the failed run is left, only the user's file.
    EXPECT_EQ(XmlFilesIn(out.dir.path()), QStringList{base + "_0001.xml"});  // only the user's file
    // The user's bytes are unchanged despite the Yes to replacing them.
    EXPECT_EQ(xml::test::ReadBytes(out.file(base + "_0001.xml")), database);
    EXPECT_FALSE(frmProgress->isVisible());
}

// The export names its files itself, the same name all day, in a folder others may write: what
// stands at the name and is not a file of the user's (a link to a private file of the user's, a
// fifo nobody reads, a file of another user, a folder) is passed over for the next number. Nothing
// is written through it, it stays as it was, the export asks no question and waits on nothing, and
// its closing message names the file it wrote.
TEST(ExportXMLDialog, ANameSomethingElseHoldsIsPassedOverAndNothingIsWrittenThroughIt)
{
    // Each case plants something at the export's first file name; the description plant returns is
    // compared with what found returns after the run, so any change to it fails the case.
    struct Case {
        const char* what;
        // Puts it at `name`; returns what the test then finds there, or an empty text to skip.
        std::function<QString(const QString& name, const TestDir& home)> plant;
        std::function<QString(const QString& name, const TestDir& home)> found;
    };
    const auto read = [](const QString& path) { return QString::fromUtf8(xml::test::ReadBytes(path)); };
    // True only if the file opened and every byte was written.
    const auto writeFile = [](const QString& path, const QByteArray& bytes) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
    };
    // lstat rather than stat, so a link is reported as a link and its target is not followed; a
    // plain file is described by owner and octal permission bits.
    const auto kindOf = [](const QString& path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0) return QStringLiteral("nothing");
        if (S_ISLNK(st.st_mode)) return QStringLiteral("link to ") + QFileInfo(path).symLinkTarget();
        if (S_ISFIFO(st.st_mode)) return QStringLiteral("fifo");
        if (S_ISDIR(st.st_mode)) return QStringLiteral("folder");
        return QStringLiteral("file of %1 (%2)").arg(st.st_uid).arg(st.st_mode & 0777, 0, 8);
    };
    const Case cases[] = {
        {"a link to a private file of the user's",
         [&](const QString& name, const TestDir& home) {
             // Outside the export folder and readable by its owner only.
             const QString secret = home.file("private.txt");
             if (!writeFile(secret, "private") || !QFile::setPermissions(secret, QFile::ReadOwner | QFile::WriteOwner) ||
                 !QFile::link(secret, name))
                 return QString();
             // A description of the link plus the secret's content, so both a replaced link and a
             // rewritten secret show in the comparison.
             return kindOf(name) + " holding " + read(secret);
         },
         [&](const QString& name, const TestDir& home) { return kindOf(name) + " holding " + read(home.file("private.txt")); }},
        {"a fifo nobody reads",
         [&](const QString& name, const TestDir&) { return ::mkfifo(QFile::encodeName(name).constData(), 0666) == 0 ? kindOf(name) : QString(); },
         [&](const QString& name, const TestDir&) { return kindOf(name); }},
        {"a file of another user",
         [&](const QString& name, const TestDir&) {
             if (::geteuid() != 0) {
                 std::cout << "[  SKIPPED ] a file of another user: the test cannot give a file away unless run as root\n";
                 return QString();
             }
             // Readable and writable by others, so only the owner distinguishes it from a file the
             // export may overwrite.
             if (!writeFile(name, "theirs") || ::chown(QFile::encodeName(name).constData(), 65534, 65534) != 0 ||
                 !QFile::setPermissions(name, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadOther | QFile::WriteOther))
                 return QString();
             return kindOf(name) + " holding " + read(name);
         },
         [&](const QString& name, const TestDir&) { return kindOf(name) + " holding " + read(name); }},
        {"a folder",
         [&](const QString& name, const TestDir&) { return QDir().mkdir(name) ? kindOf(name) : QString(); },
         [&](const QString& name, const TestDir&) { return kindOf(name); }},
    };
    const QString base = "COST_Департамент отдел2_230000000002_23_" + QDate::currentDate().toString("ddMMyyyy");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        XmlDialogProject project;
        project.plot("23:01:0000001:0001", 2, 12.5, 100);
        project.sql("UPDATE Parcels SET Cost = SCCost * Area");
        // A separate home folder keeps the private file out of the export folder.
        TestDir out, home;
        const QString taken = out.file(base + "_0001.xml");
        const QString planted = c.plant(taken, home);
        // Only the other-user case may fail to plant, when not run as root; every other case must
        // plant.
        if (planted.isEmpty()) {
            ASSERT_STREQ(c.what, "a file of another user") << "could not plant it";
            continue;
        }
        TfrmExportXML dialog;
        dialog.ExportKind = TfrmExportXML::ByDistricts;
        dialog.show();
        FillHeader(dialog);
        project.files = {out.dir.path()};
        // A writer that waits on the fifo is let go by a reader after a deadline, and the test fails.
        std::atomic<bool> done{false}, waited{false};
        // Polls for up to 600 × 100 ms = 60 s; if the export is still running, a non-blocking read
        // open of the fifo releases a writer blocked opening it, and waited records that it
        // happened.
        std::thread deadline([&] {
            for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
            if (done) return;
            waited = true;
            const int fd = ::open(QFile::encodeName(taken).constData(), O_RDONLY | O_NONBLOCK);
            if (fd >= 0) {
                std::this_thread::sleep_for(std::chrono::seconds(2));
                ::close(fd);
            }
        });
        QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
        // Set after the click returns, which is when the export has ended, so the watcher stops
        // before its deadline.
        done = true;
        deadline.join();
        frmMsgLog->hide();
        EXPECT_FALSE(waited) << "the export waited on what stands at the name";
        EXPECT_EQ(c.found(taken, home), planted) << "what stood at the name is as it was";
        // The next number after the taken _0001.
        const QString written = base + "_0002.xml";
        ASSERT_EQ(dialog.WrittenFiles, QStringList{out.file(written)}) << dialog.LastError.toStdString();
        EXPECT_TRUE(read(out.file(written)).contains("<Parcel ")) << kindOf(out.file(written)).toStdString();
        // The export asked nothing and replaced nothing; the only box is the end message.
        ASSERT_EQ(project.shown.size(), 1u) << "no question, only the end";
        EXPECT_TRUE(project.shown[0].startsWith("Выгрузка завершена. Записано файлов: 1.")) << project.shown[0].toStdString();
        EXPECT_TRUE(project.shown[0].contains("\n" + written)) << project.shown[0].toStdString();
    }
}

TEST(ExportXMLDialog, CancelStopsTheExportWithoutAHalfFile)
{
    XmlDialogProject project;
    // Enough plots that the export is still running when the progress dialog's loop starts.
    project.sql("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 60000) "
                "INSERT INTO Parcels (CadastralNo, CadastralNo2, CalcNo, Cost, Area) "
                "SELECT printf('23:01:%07d:%04d', i / 100, i % 100), 'x', 2, 1000, 10 FROM n");
    SetProjectVar("TypeCost6", "0");
    TestDir out;
    TfrmExportXML dialog;
    dialog.show();
    FillHeader(dialog);
    project.files = {out.dir.path()};
    // A zero timer fires once an event loop runs, here the progress dialog's, and presses its
    // button to cancel the export.
    QTimer::singleShot(0, frmProgress, [] { QTest::mouseClick(frmProgress->bt, Qt::LeftButton); });
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    ASSERT_EQ(project.shown.size(), 1u);
    // The count of complete files the end message gives must match WrittenFiles.
    const QString said = QString("Выгрузка прервана. Записано полных файлов: %1.").arg(dialog.WrittenFiles.size());
    EXPECT_TRUE(project.shown[0].startsWith(said)) << project.shown[0].toStdString();
    // The folder is named only when at least one file was completed.
    if (!dialog.WrittenFiles.isEmpty())
        EXPECT_TRUE(project.shown[0].contains("\nПапка: " + out.dir.path() + "\n")) << project.shown[0].toStdString();
    // As many entries as complete files, so a cancelled file leaves neither a .part nor a work
    // file.
    EXPECT_EQ(XmlFilesIn(out.dir.path()).size(), dialog.WrittenFiles.size());  // complete files only, no .part
    EXPECT_FALSE(frmProgress->isVisible());
}

TEST(ExportXMLDialog, CostDictionaryNeedsCurrentStatistics)
{
    XmlDialogProject project;
    project.plot("23:01:0000001:0001", 2, 0, 100);
    registers::StatTable<registers::DISTRICT_STAT>& table = registers::SegmentStatistics();
    // Emptied statistics, which the export treats as not calculated.
    table = {};
    TfrmExportXML dialog;
    dialog.ExportKind = TfrmExportXML::CostDictionary;
    dialog.show();
    FillHeader(dialog);
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_TRUE(project.shown[0].startsWith("Показатели по районам не рассчитаны"));

    // The project path and the stamp of the plot values tie the statistics to this project as it
    // stands, which the export needs to accept them.
    table.projectPath = CurrentDBPath();
    table.valuesStamp = registers::PlotValuesStamp(project.db());
    table.Stats.resize(2);
    // Entry 0 holds the region's code, entry 1 a district's.
    registers::SetStatText(table.Stats[0].KladrCode, registers::kStatCodeChars, "23000000000");
    registers::SetStatText(table.Stats[1].KladrCode, registers::kStatCodeChars, "23001000000");
    table.Stats[1].Mean[0] = 12.5;
    TestDir out;
    project.files = {out.dir.path()};
    project.shown.clear();
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    // The dictionary file is named CCD_, the sender and the day, with no recipient code or region.
    const QString file = "CCD_Департамент отдел2_" + QDate::currentDate().toString("ddMMyyyy") + "_0001.xml";
    EXPECT_EQ(project.shown, (std::vector<QString>{"Выгрузка завершена. Записано файлов: 1.\nПапка: " + out.dir.path() + "\n" + file}));
    EXPECT_EQ(XmlFilesIn(out.dir.path()), QStringList{file});
    EXPECT_TRUE(xml::test::ReadBytes(out.file(file)).contains("<District Code_KLADR=\"23001000000\">"));

    // A district whose figure the file cannot hold is left out, named in the protocol and counted.
    table.Stats.resize(3);
    registers::SetStatText(table.Stats[2].KladrCode, registers::kStatCodeChars, "23002000000");
    // An infinite mean is past what the file can hold, so the district is left out.
    table.Stats[2].Mean[1] = std::numeric_limits<double>::infinity();
    TestDir second;
    project.files = {second.dir.path()};
    project.shown.clear();
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    EXPECT_EQ(project.shown, (std::vector<QString>{"Выгрузка завершена. Записано файлов: 1.\nПапка: " + second.dir.path() + "\n" + file
                                                   + "\nНе выгружено районов, показатели которых не укладываются в допустимые "
                                                     "пределы (см. протокол): 1"}));
    const auto* protocol = dialog.findChild<TfrmMsgLog*>(QStringLiteral("frmErrorProtocol"));
    ASSERT_NE(protocol, nullptr);
    EXPECT_EQ(protocol->mLog->toPlainText(), "Район 23002000000, средний УПКС сегмента 2: значение слишком велико (не меньше "
                                             "10^16). Район не выгружен.");
    const QByteArray written = xml::test::ReadBytes(second.file(file));
    EXPECT_TRUE(written.contains("<District Code_KLADR=\"23001000000\">"));
    EXPECT_FALSE(written.contains("23002000000"));

    // The region's: the export is refused naming it, and nothing is written.
    table.Stats[0].Min[0] = -1;
    TestDir third;
    project.files = {third.dir.path()};
    project.shown.clear();
    QTest::mouseClick(dialog.bbExport, Qt::LeftButton);
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_EQ(project.shown[0], "Выгрузка не выполнена: регион 23000000000, минимальный УПКС сегмента 1: значение "
                                "получается отрицательным.");
    EXPECT_TRUE(XmlFilesIn(third.dir.path()).isEmpty());
    // The statistics table is returned by reference and outlives this test, so it is emptied for
    // the tests that follow.
    table = {};
}

namespace {

QByteArray ListBytes(const QString& region, const QString& number)
{
    // One plot whose settlement KLADR the load reports as wrong; the region sits in ListInfo and a
    // file of another region is refused in a folder run.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListForRating Version=\"04\"><ListInfo><Region>%1</Region>"
                          "</ListInfo><Objects><Parcels><Parcel CadastralNumber=\"%2\"><Area><Area>600</Area><Unit>055</Unit></Area>"
                          "<Location><Address><KLADR>2300000000000</KLADR></Address></Location>"
                          "<Category>003002000000</Category><CadastralCost Value=\"10\" Unit=\"383\"/></Parcel></Parcels></Objects>"
                          "</ListForRating>")
        .arg(region, number)
        .toUtf8();
}

// Reads the protocol from the load dialog's list, one item per line.
QStringList Protocol(const TfrmLoadXML& d)
{
    QStringList lines;
    for (int i = 0; i < d.lbProtocol->count(); ++i)
        lines << d.lbProtocol->item(i)->text();
    return lines;
}

}  // namespace

TEST(LoadXMLDialog, OneFileLoadsWithItsProtocol)
{
    XmlDialogProject project;
    TestDir in;
    xml::test::WriteBytes(in.file("list.xml"), ListBytes("23", "23:1:1:1"));
    TfrmLoadXML dialog;
    dialog.show();
    // Loading stays disabled until a path is given, and the protocol stays hidden until a load
    // runs.
    EXPECT_FALSE(dialog.btFormLoad->isEnabled());
    EXPECT_FALSE(dialog.lbProtocol->isVisible());
    project.files = {in.file("list.xml")};
    // The chooser hook hands back the queued file, which becomes the path.
    QTest::mouseClick(dialog.btGetPath, Qt::LeftButton);
    EXPECT_EQ(dialog.edPath->text(), in.file("list.xml"));
    ASSERT_TRUE(dialog.btFormLoad->isEnabled());
    QTest::mouseClick(dialog.btFormLoad, Qt::LeftButton);
    // Pending events run before the protocol's visibility and lines are checked.
    QCoreApplication::processEvents();
    EXPECT_TRUE(dialog.lbProtocol->isVisible());
    EXPECT_EQ(Protocol(dialog), (QStringList{"*** Загрузка файла: list.xml",
                                             "Участок 23:1:1:1 -> неверный KLADR населенного пункта (2300000000000)",
                                             "Загружен 1 участок из 1"}));
    EXPECT_TRUE(dialog.Loaded);
    // Saving the protocol becomes possible once a load has run.
    EXPECT_TRUE(dialog.bbSaveProtocol->isEnabled());
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Parcels").toInt(), 1);

    project.files = {in.file("protocol.txt")};
    QTest::mouseClick(dialog.bbSaveProtocol, Qt::LeftButton);
    // The saved text is the protocol's lines joined by line breaks, with one closing line break.
    EXPECT_EQ(xml::test::ReadBytes(in.file("protocol.txt")), Protocol(dialog).join('\n').toUtf8() + '\n');
}

TEST(LoadXMLDialog, UnknownSingleFileIsRefusedWithAMessage)
{
    XmlDialogProject project;
    TestDir in;
    // A well-formed file whose root is not a list for rating.
    xml::test::WriteBytes(in.file("other.xml"), "<?xml version=\"1.0\"?><LandValuation/>");
    TfrmLoadXML dialog;
    dialog.show();
    dialog.edPath->setText(in.file("other.xml"));
    QTest::mouseClick(dialog.btFormLoad, Qt::LeftButton);
    // A single unknown file is refused with a message box, not only a protocol line.
    EXPECT_EQ(project.shown, (std::vector<QString>{"Формат загружаемого файла неизвестен!!!"}));
    // Only the file's heading is written before the refusal.
    EXPECT_EQ(Protocol(dialog), QStringList{"*** Загрузка файла: other.xml"});
    EXPECT_FALSE(dialog.Loaded);
}

TEST(LoadXMLDialog, AFolderRunLoadsEveryListGoesOnPastAnUnknownFileAndSums)
{
    XmlDialogProject project;
    TestDir in;
    xml::test::WriteBytes(in.file("a.xml"), ListBytes("23", "23:1:1:1"));
    xml::test::WriteBytes(in.file("b.xml"), "<?xml version=\"1.0\"?><LandValuation/>");
    xml::test::WriteBytes(in.file("c.xml"), ListBytes("23", "23:1:1:2"));
    xml::test::WriteBytes(in.file("d.xml"), ListBytes("24", "24:1:1:2"));
    xml::test::WriteBytes(in.file("notes.txt"), "not a list");
    TfrmLoadXML dialog;
    dialog.show();
    // The folder mode: the path's folder is loaded, not only the named file.
    dialog.RadioButton2->setChecked(true);
    dialog.edPath->setText(in.file("a.xml"));
    // Files go in name order; notes.txt is not .xml and gets no heading.
    QTest::mouseClick(dialog.btFormLoad, Qt::LeftButton);
    QCoreApplication::processEvents();
    const QString kladr = "Участок %1 -> неверный KLADR населенного пункта (2300000000000)";
    // b.xml is skipped with a protocol line, d.xml of region 24 stops with the region refusal, and
    // the total counts only the two plots of a.xml and c.xml.
    EXPECT_EQ(Protocol(dialog),
              (QStringList{"*** Загрузка файла: a.xml", kladr.arg("23:1:1:1"), "Загружен 1 участок из 1",
                           "*** Загрузка файла: b.xml", "!!! Формат загружаемого файла неизвестен, файл пропущен",
                           "*** Загрузка файла: c.xml", kladr.arg("23:1:1:2"), "Загружен 1 участок из 1",
                           "*** Загрузка файла: d.xml",
                           "Загрузка прервана: Регион в базе данных отличается от региона в загружаемом файле!!!",
                           "**** Всего загружено 2 участка из 2 ****"}));
    // A folder run shows no message box, the unknown file included.
    EXPECT_TRUE(project.shown.empty());
    EXPECT_TRUE(dialog.Loaded);
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM Parcels").toInt(), 2);
}

TEST(XmlExchangeServices, EnteredType6SpecificCostOnlyWhenTheProjectSaysSo)
{
    XmlDialogProject project;
    const struct {
        const char* use;
        const char* value;
        double expected;
    } cases[] = {{"1", "12.5", 12.5}, {"0", "12.5", 0}, {"", "12.5", 0}, {"1", "", 0}, {"1", "abc", 0}};
    for (const auto& c : cases) {
        SetProjectVar("UseEnterSCCost6", c.use);
        SetProjectVar("EnterSCCost6", c.value);
        EXPECT_DOUBLE_EQ(EnteredType6SpecificCost(), c.expected) << c.use << " " << c.value;
    }
}

TEST(LoadXMLDialog, CancelKeepsThePlotsStoredSoFar)
{
    XmlDialogProject project;
    TestDir in;
    // Enough plots that the load is still running when the progress dialog's loop starts.
    QByteArray list = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<ListForRating Version=\"04\"><ListInfo><Region>23</Region>"
                      "</ListInfo><Objects><Parcels>";
    // Enough plots that the cancel lands before all are stored.
    const int plots = 40000;
    for (int i = 1; i <= plots; ++i)
        list += QStringLiteral("<Parcel CadastralNumber=\"23:1:%1:%2\"><Area><Area>600</Area><Unit>055</Unit></Area>"
                               "<Category>003002000000</Category></Parcel>")
                    .arg(i / 100)
                    .arg(i % 100)
                    .toUtf8();
    list += "</Parcels></Objects></ListForRating>";
    xml::test::WriteBytes(in.file("big.xml"), list);
    TfrmLoadXML dialog;
    dialog.show();
    dialog.edPath->setText(in.file("big.xml"));
    // A zero timer fires in the progress dialog's loop and cancels the load.
    QTimer::singleShot(0, frmProgress, [] { QTest::mouseClick(frmProgress->bt, Qt::LeftButton); });
    QTest::mouseClick(dialog.btFormLoad, Qt::LeftButton);
    QCoreApplication::processEvents();
    const int stored = project.db().scalar("SELECT COUNT(*) FROM Parcels").toInt();
    EXPECT_LT(stored, plots);
    // "Загружено?" takes both the singular and plural verb, and the noun takes any of its three
    // forms, since the stored count varies from run to run.
    EXPECT_TRUE(QRegularExpression(QString("^Загружено? %1 участ(ок|ка|ков) из %2$").arg(stored).arg(plots))
                    .match(Protocol(dialog).last())
                    .hasMatch())
        << Protocol(dialog).last().toStdString();
    // A cancelled load still counts as loaded, since the plots stored so far remain.
    EXPECT_TRUE(dialog.Loaded);
}
