// The data-fund export dialog and its progress window driven like a user, offscreen: the first
// use with nothing stored, the appraisers grid, what is kept in the project between uses, and a
// run with its log, its saved log and its cancel.

#include "XmlDialogs.h"
#include "XmlTestSupport.h"

#include "core/ChangeHistory.h"
#include "core/DataMode.h"
#include "xml/forms/formExportXMLFD.h"
#include "xml/forms/formProgressFD.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QCoreApplication>
#include <QFileInfo>
#include <functional>
#include <QDateEdit>
#include <QDir>
#include <QGroupBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace velm;

namespace {

class DataFundDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!frmProgressFD)
            frmProgressFD = new TfrmProgressFD();
        project.sql("INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, SCCost, Area) VALUES "
                    "(1, '23:01:1:1', '23:01:1:1', 1, 10, 100), (2, '23:01:1:2', '23:01:1:2', 1, 20, 100), "
                    "(3, '23:01:1:3', '23:01:1:3', 9, 20, 100)");
        project.sql("INSERT INTO Type1 (ParcelID) VALUES (1), (2)");
    }
    QString stored(const char* field)
    {
        return project.db().scalar("SELECT Value FROM FdFields WHERE Field = ?1", {QString::fromLatin1(field)}).toString();
    }
    // Presses "Выгрузить в XML" with the folder chosen; `during` runs once the window is up,
    // then the test waits for the run's end and closes the window with its button.
    void Export(TfrmExportXMLFD& dialog, const QString& folder, const std::function<void()>& during = {})
    {
        project.files = {folder};
        QTimer::singleShot(0, frmProgressFD, [this, during] {
            if (during)
                during();
            while (frmProgressFD->Running())
                QTest::qWait(10);
            afterRun();
            QTest::mouseClick(frmProgressFD->bt, Qt::LeftButton);
        });
        QTest::mouseClick(dialog.btExport, Qt::LeftButton);
    }
    std::function<void()> afterRun = [] {};

    XmlDialogProject project;
};

}  // namespace

TEST_F(DataFundDialog, FirstUseShowsTheDefaultsWithTheLegalEntityChosen)
{
    TfrmExportXMLFD dialog;
    dialog.show();
    const QDate today = QDate::currentDate();
    EXPECT_EQ(dialog.dtpDateDoc->date(), today);
    EXPECT_EQ(dialog.dtpStarted->date(), QDate(today.year(), 1, 1));
    EXPECT_EQ(dialog.dtpStopped->date(), QDate(today.year(), 12, 31));
    // The date of valuation is the one the results export proposes: the project's, else 1 January.
    EXPECT_EQ(dialog.dtpDateValuation->date(), QDate(today.year(), 1, 1));
    EXPECT_TRUE(dialog.edCustomerName->text().isEmpty());
    // The enabled fields are the ones of the choice that is made.
    EXPECT_TRUE(dialog.rbJuridic->isChecked());
    EXPECT_TRUE(dialog.edJuridicName->isEnabled());
    EXPECT_FALSE(dialog.edIndividualSurname->isEnabled());
    EXPECT_EQ(dialog.Settings().juridic, true);
    // One blank appraiser row that cannot be edited.
    EXPECT_EQ(dialog.sgO->rowCount(), 1);
    EXPECT_FALSE(dialog.AppraisersEditable);
    EXPECT_FALSE(dialog.sgO->item(0, 1)->flags() & Qt::ItemIsEditable);
    EXPECT_EQ(dialog.edCustomerCodeOGRN->maxLength(), 13);
    dialog.hide();
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM FdFields").toInt(), 0);  // nothing changed, nothing stored
}

TEST_F(DataFundDialog, AppraisersGridAddsNumbersAndDeletesRows)
{
    AdministratorLoggedIn admin;
    TfrmExportXMLFD dialog;
    dialog.show();
    const struct {
        QPushButton* button;
        int rows;
        bool editable;
        const char* numbers;
    } steps[] = {
        {dialog.btAddO, 1, true, "1"},    // the blank row becomes the first appraiser
        {dialog.btAddO, 2, true, "12"},
        {dialog.btAddO, 3, true, "123"},
        {dialog.btDelO, 2, true, "12"},
        {dialog.btDelO, 1, true, "1"},
        {dialog.btDelO, 1, false, ""},    // the last appraiser goes: the blank row again
        {dialog.btDelO, 1, false, ""},
    };
    for (const auto& s : steps) {
        QTest::mouseClick(s.button, Qt::LeftButton);
        QString numbers;
        for (int r = 0; r < dialog.sgO->rowCount(); ++r)
            numbers += dialog.sgO->item(r, 0)->text();
        EXPECT_EQ(dialog.sgO->rowCount(), s.rows);
        EXPECT_EQ(dialog.AppraisersEditable, s.editable);
        EXPECT_EQ(numbers, QString::fromLatin1(s.numbers));
    }
    dialog.hide();
    EXPECT_EQ(stored("sgORows"), "1");
}

// A block copied from a table goes into the appraisers from the current cell on, adding the rows
// it needs; what lies right of the last column is dropped. The names pasted are kept as typed ones.
TEST_F(DataFundDialog, ABlockPastedIntoTheAppraisersFillsTheCellsItCovers)
{
    AdministratorLoggedIn admin;
    const struct {
        const char* what;
        int addRows;        // "+" pressed before the paste
        int row, column;    // the current cell
        const char* block;
        QStringList expected;  // row by row, columns 1..4 joined by "|"
    } cases[] = {
        {"two appraisers into the blank row", 0, 0, 1, "Иванов\tИван\tИванович\tГБУ ЦКО\r\nПетров\tПётр\t\tГБУ ЦКО\r\n",
         {"Иванов|Иван|Иванович|ГБУ ЦКО", "Петров|Пётр||ГБУ ЦКО"}},
        {"one name into its cell", 1, 0, 2, "Пётр", {"|Пётр||"}},
        {"a row wider than the columns left", 1, 0, 3, "Петрович\tГБУ\tлишнее", {"||Петрович|ГБУ"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        project.sql("DELETE FROM FdFields");  // each case starts from a first use
        TfrmExportXMLFD dialog;
        dialog.show();
        for (int i = 0; i < c.addRows; ++i)
            QTest::mouseClick(dialog.btAddO, Qt::LeftButton);
        dialog.sgO->setCurrentCell(c.row, c.column);
        QGuiApplication::clipboard()->setText(QString::fromUtf8(c.block));
        QTest::keyClick(dialog.sgO, Qt::Key_V, Qt::ControlModifier);
        QStringList rows;
        for (int r = 0; r < dialog.sgO->rowCount(); ++r) {
            QStringList cells;
            for (int col = 1; col < 5; ++col)
                cells << dialog.sgO->item(r, col)->text();
            rows << cells.join(QLatin1Char('|'));
        }
        EXPECT_EQ(rows, c.expected);
        EXPECT_TRUE(dialog.AppraisersEditable);
        dialog.hide();
        EXPECT_EQ(stored("sgORows"), QString::number(c.expected.size() + 1)) << "kept for the next use";
        EXPECT_EQ(stored("sgO 1:1"), c.expected.first().section(QLatin1Char('|'), 0, 0));
    }
}

TEST_F(DataFundDialog, EverythingIsKeptInTheProjectForTheNextUse)
{
    AdministratorLoggedIn admin;
    {
        TfrmExportXMLFD dialog;
        dialog.show();
        QTest::keyClicks(dialog.edCustomerName, "Department <5>");
        // On the button's circle, where a user clicks it.
        QTest::mouseClick(dialog.rbIndividual, Qt::LeftButton, {}, QPoint(8, dialog.rbIndividual->height() / 2));
        QTest::keyClicks(dialog.edIndividualSurname, "Orlov");
        dialog.dtpReportDate->setDate(QDate(2025, 2, 3));
        QTest::mouseClick(dialog.btAddO, Qt::LeftButton);
        QTest::mouseClick(dialog.btAddO, Qt::LeftButton);
        dialog.sgO->item(1, 1)->setText("Смирнова");
        dialog.sgO->item(1, 4)->setText("ГБУ \"Центр\"");
        dialog.hide();
    }
    EXPECT_EQ(stored("edCustomerName"), "Department <5>");
    EXPECT_EQ(stored("rbIndividual"), "true");
    EXPECT_EQ(stored("rbJuridic"), "false");
    EXPECT_EQ(stored("dtpReportDate"), "03.02.2025");
    EXPECT_EQ(stored("sgORows"), "3");
    EXPECT_EQ(stored("sgO 1:2"), "Смирнова");

    TfrmExportXMLFD again;
    again.show();
    EXPECT_EQ(again.edCustomerName->text(), "Department <5>");
    EXPECT_EQ(again.edIndividualSurname->text(), "Orlov");
    EXPECT_TRUE(again.rbIndividual->isChecked());
    EXPECT_TRUE(again.edIndividualSurname->isEnabled());
    EXPECT_FALSE(again.edJuridicName->isEnabled());
    EXPECT_EQ(again.dtpReportDate->date(), QDate(2025, 2, 3));
    ASSERT_EQ(again.sgO->rowCount(), 2);
    EXPECT_TRUE(again.AppraisersEditable);
    EXPECT_EQ(again.sgO->item(1, 4)->text(), "ГБУ \"Центр\"");
    EXPECT_FALSE(again.IsChanged());
    again.hide();
}

TEST_F(DataFundDialog, ARunWritesTheFilesShowsItsLogAndSavesIt)
{
    TestDir out;
    TfrmExportXMLFD dialog;
    dialog.show();
    QTest::keyClicks(dialog.edCustomerName, "Department <5>");
    QStringList log;
    bool saveEnabled = false;
    afterRun = [&] {
        log = frmProgressFD->Memo->toPlainText().split('\n');
        saveEnabled = frmProgressFD->btSave->isEnabled();
        EXPECT_EQ(frmProgressFD->bt->text(), "Закрыть");
        EXPECT_EQ(frmProgressFD->pb->maximum(), 3);
        // Two of the three plots went out, and the run is over: the bar is full.
        EXPECT_EQ(frmProgressFD->pb->value(), 3);
        project.files = {out.file("log.txt")};
        QTest::mouseClick(frmProgressFD->btSave, Qt::LeftButton);
    };
    Export(dialog, out.dir.path());
    EXPECT_TRUE(saveEnabled);
    EXPECT_EQ(log.mid(0, 4), (QStringList{"Выгружено:", "Объектов оценки: 2", "Файлов XML: 1", "Групп: 6"}));
    EXPECT_EQ(QString::fromUtf8(xml::test::ReadBytes(out.file("log.txt"))).trimmed(), log.join('\n'));
    // Plot 3 is of no calculation type: the user is told that not every plot went out, which one
    // and why, and where the files are; only the folder was asked for.
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_EQ(project.shown[0], "Выгружено участков с удельным показателем: 2 из 3.\nНе выгружены:\n"
                                "без вида расчета (участков: 1): не входят ни в одну группу\nПапка: " +
                                    QDir::toNativeSeparators(out.file("project_FD_GKO")));
    ASSERT_FALSE(project.choosers.empty());
    EXPECT_EQ(project.choosers.front(), FileDialogKind::Folder);
    const QString file = out.file("project_FD_GKO/ВЕЛМ (1 группа)/FD_GKO_23_" +
                                  QDate::currentDate().toString("yyyyMMdd") + "_0001.xml");
    EXPECT_TRUE(xml::test::ReadBytes(file).contains("<Customer><Name>Department &lt;5&gt;</Name>"));
    EXPECT_FALSE(frmProgressFD->isVisible());
    dialog.hide();
}

// The fields are the project's, which only the administrator changes: a user exports what is
// typed and leaves FdFields as it was.
TEST_F(DataFundDialog, AUserExportsWhatIsTypedAndStoresNothing)
{
    TestDir out;
    TfrmExportXMLFD dialog;
    dialog.show();
    QTest::keyClicks(dialog.edCustomerName, "Otdel 7");
    QTest::mouseClick(dialog.btAddO, Qt::LeftButton);
    Export(dialog, out.dir.path());
    dialog.hide();
    EXPECT_EQ(project.db().scalar("SELECT COUNT(*) FROM FdFields").toInt(), 0);
    const QString file = out.file("project_FD_GKO/ВЕЛМ (1 группа)/FD_GKO_23_" +
                                  QDate::currentDate().toString("yyyyMMdd") + "_0001.xml");
    EXPECT_TRUE(QString::fromUtf8(xml::test::ReadBytes(file)).contains("<Customer><Name>Otdel 7</Name>"));
}

TEST_F(DataFundDialog, CancelStopsTheRunAndTheButtonClosesAfterwards)
{
    TestDir out;
    TfrmExportXMLFD dialog;
    dialog.show();
    bool disabledAtOnce = false;
    Export(dialog, out.dir.path(), [&] {
        QTest::mouseClick(frmProgressFD->bt, Qt::LeftButton);
        disabledAtOnce = !frmProgressFD->bt->isEnabled();
    });
    EXPECT_TRUE(disabledAtOnce);
    EXPECT_TRUE(frmProgressFD->Outcome.cancelled);
    EXPECT_TRUE(frmProgressFD->Memo->toPlainText().contains("Файлов XML: 0"));
    // The end message says the run was stopped and what it wrote.
    ASSERT_EQ(project.shown.size(), 1u);
    EXPECT_TRUE(project.shown[0].startsWith("Выгрузка прервана.\nВыгружено участков с удельным показателем: 0 из 3."))
        << project.shown[0].toStdString();
    EXPECT_FALSE(frmProgressFD->isVisible());
    dialog.hide();
}

// Fields the data fund would refuse are refused in the dialog before anything is asked or written: a registration number that is not 13 digits, a work
// period that ends before it starts.
TEST_F(DataFundDialog, FieldsOfTheWrongFormAreRefusedBeforeTheRun)
{
    TestDir out;
    TfrmExportXMLFD dialog;
    dialog.show();
    const auto reset = [&dialog] {
        dialog.edCustomerCodeOGRN->setText("1027700132195");
        dialog.edJuridicCodeOGRN->setText("");
        dialog.dtpStarted->setDate(QDate(2025, 1, 1));
        dialog.dtpStopped->setDate(QDate(2025, 12, 31));
    };
    struct Refusal {
        const char* what;
        std::function<void()> fill;
        const char* message;
    };
    const Refusal refusals[] = {
        {"letters as the customer's number", [&] { dialog.edCustomerCodeOGRN->setText("abc"); }, "Код ОГРН заказчика должен состоять из 13 цифр (введено: \"abc\")."},
        {"too short a number of the executor", [&] { dialog.edJuridicCodeOGRN->setText("123"); }, "Код ОГРН исполнителя должен состоять из 13 цифр (введено: \"123\")."},
        {"the period ends before it starts", [&] { dialog.dtpStopped->setDate(QDate(2024, 12, 31)); }, "Дата завершения работ (31.12.2024) раньше даты их начала (01.01.2025)."},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        reset();
        r.fill();
        project.shown.clear();
        project.proposals.clear();
        QTest::mouseClick(dialog.btExport, Qt::LeftButton);
        ASSERT_EQ(project.shown.size(), 1u);
        EXPECT_EQ(project.shown[0], QString::fromUtf8(r.message));
        EXPECT_TRUE(project.proposals.empty()) << "no folder asked for";
        EXPECT_FALSE(QFileInfo::exists(out.file("project_FD_GKO")));
    }
    // Right forms go through.
    reset();
    project.shown.clear();
    Export(dialog, out.dir.path());
    EXPECT_TRUE(QFileInfo(out.file("project_FD_GKO")).isDir());
    dialog.hide();
}

// The two files handed over carry one date of valuation unless the user changes one: both
// dialogs propose the project's.
TEST_F(DataFundDialog, TheDateOfValuationIsTheOneTheResultsExportProposes)
{
    SetProjectVar("DocumentDate", "2025-01-01");
    TfrmExportXMLFD dialog;
    dialog.show();
    EXPECT_EQ(dialog.dtpDateValuation->date(), QDate(2025, 1, 1));
    dialog.hide();
}

