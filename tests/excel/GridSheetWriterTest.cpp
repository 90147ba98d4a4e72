// The sheet a grid export writes, read back from the file: merged header cells, footer after
// the last written row, numbers as numbers in their formats, row limits, cancel and failures.
#include "FileSizeLimit.h"
#include "SheetReadBack.h"
#include "TempDir.h"
#include "excel/export/ExportFile.h"
#include "excel/export/ExportFileNames.h"
#include "excel/export/ExportLeftovers.h"
#include "excel/export/XlsxWorkbook.h"
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <atomic>
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

using namespace velm::excel;

namespace {

// Two header rows: "Район" spans both rows of column 0; "Стоимость" spans columns 1-2 of row 0
// (turned upright); row 1 numbers the columns. One footer row: "Итого" over columns 0-1
// aligned right, and a total in column 2.
SheetModel registerModel() {
    SheetModel m;
    m.columns = {{20, {}}, {12, QStringLiteral("#,##0.0#")}, {12, QStringLiteral("0.00")}};
    m.headerRows = 2;
    m.captionRow = 0;
    m.headerHeights = {30, 12};
    m.header = {{0, 0, 1, 0, QStringLiteral("Район")},
                {0, 1, 0, 2, QStringLiteral("Стоимость"), true},
                {1, 1, 1, 1, QStringLiteral("2")},
                {1, 2, 1, 2, QStringLiteral("3")}};
    m.footerRows = 1;
    m.footer = {{0, 0, 0, 1, QStringLiteral("Итого"), false, HorzAlign::Right}, {0, 2, 0, 2, QStringLiteral("99")}};
    return m;
}

std::vector<std::vector<QVariant>> rowsOf(int n) {
    std::vector<std::vector<QVariant>> rows;
    for (int i = 0; i < n; ++i)
        rows.push_back({QStringLiteral("Район №%1").arg(i + 1), QVariant(1000.5 + i), i % 2 ? QVariant() : QVariant(qint64(i))});
    return rows;
}

class GridSheetWriterTest : public ::testing::Test {
protected:
    QString path(const char* name) const { return dir.file(QString::fromUtf8(name)); }
    TestDir dir;
};

}  // namespace

TEST_F(GridSheetWriterTest, HeaderMergesDataNumbersAndFooterLookLikeTheGrid) {
    for (bool constantMemory : {false, true}) {
        SCOPED_TRACE(constantMemory ? "constant memory" : "shared strings");
        const SheetModel model = registerModel();
        MemoryRowSource rows(rowsOf(3));
        ExportFileTask task;
        task.path = path(constantMemory ? "Реестр big.xlsx" : "Реестр.xlsx");
        task.model = &model;
        task.rows = &rows;
        task.constantMemoryCells = constantMemory ? 0 : 1'000'000;
        int calls = 0;
        task.callback = [&](int columns, int sheetRows, XlsxSheet& sheet) {
            ++calls;
            EXPECT_EQ(columns, 3);
            EXPECT_EQ(sheetRows, 6);
            sheet.freezePanes(2, 1);
        };
        const ExportFileResult r = ExportGridFile(task, {});
        ASSERT_EQ(r.status, ExportFileResult::Status::Written) << r.error.toStdString();
        EXPECT_EQ(r.dataRows, 3);
        EXPECT_EQ(r.nextRow, 3);
        EXPECT_EQ(calls, 1);

        const ReadSheet s = ReadXlsxSheet(task.path);
        EXPECT_EQ(s.merges, (QStringList{QStringLiteral("B1:C1"), QStringLiteral("A1:A2"), QStringLiteral("A6:B6")}));
        EXPECT_EQ(s.text(0, 0), QStringLiteral("Район"));
        EXPECT_EQ(s.text(0, 1), QStringLiteral("Стоимость"));
        EXPECT_EQ(s.rotationOfStyle.value(s.at(0, 1)->style), 90);
        EXPECT_TRUE(s.boldOfStyle.value(s.at(0, 0)->style));
        EXPECT_EQ(s.numberFormatOfStyle.value(s.at(1, 1)->style), QStringLiteral("@")) << "column numbers stay text";
        EXPECT_FALSE(s.at(1, 1)->number);
        EXPECT_EQ(s.text(2, 0), QStringLiteral("Район №1"));
        ASSERT_TRUE(s.at(3, 1) && s.at(3, 1)->number);
        EXPECT_EQ(s.text(3, 1), QStringLiteral("1001.5"));
        EXPECT_EQ(s.numberFormatOfStyle.value(s.at(3, 1)->style), QStringLiteral("#,##0.0#"));
        EXPECT_EQ(s.numberFormatOfStyle.value(s.at(2, 2)->style), QStringLiteral("0.00"));
        EXPECT_TRUE(s.at(3, 2) && s.at(3, 2)->text.isEmpty()) << "a null value is an empty cell";
        EXPECT_EQ(s.text(5, 0), QStringLiteral("Итого")) << "the footer follows the last data row";
        EXPECT_EQ(s.text(5, 2), QStringLiteral("99"));
        EXPECT_EQ(s.lastRow(), 5);
        EXPECT_EQ(s.autoFilter, QStringLiteral("A2:C2")) << "the filter sits on the last header row";
        EXPECT_TRUE(s.header.contains(QStringLiteral("Страница &P")));
    }
}

TEST_F(GridSheetWriterTest, AnXlsFileTakesAtMostTheRowLimitAndTellsWhereTheNextStarts) {
    // Without a conversion: the limit applies to the rows, checked on the sheet the worker
    // writes before converting (the conversion itself is covered by the page tests).
    const SheetModel model = registerModel();
    MemoryRowSource rows(rowsOf(kXlsRowLimit + 5));
    XlsxWorkbook book(path("limit.xlsx"), {});
    const GridSheetResult r = WriteGridSheet(book.addSheet(), model, rows, 3, kXlsRowLimit, nullptr, {}, {});
    ASSERT_TRUE(book.close());
    EXPECT_EQ(r.dataRows, kXlsRowLimit);
    EXPECT_EQ(r.sheetRows, 2 + kXlsRowLimit + 1);
    MemoryRowSource rest(rowsOf(kXlsRowLimit + 5));
    XlsxWorkbook second(path("rest.xlsx"), {});
    const GridSheetResult r2 = WriteGridSheet(second.addSheet(), model, rest, 3 + kXlsRowLimit, kXlsRowLimit, nullptr, {}, {});
    ASSERT_TRUE(second.close());
    EXPECT_EQ(r2.dataRows, 2) << "the second file takes the records the first left";
    const ReadSheet s = ReadXlsxSheet(path("rest.xlsx"));
    EXPECT_EQ(s.text(2, 0), QStringLiteral("Район №%1").arg(kXlsRowLimit + 4));
    EXPECT_EQ(s.text(4, 0), QStringLiteral("Итого"));
}

TEST_F(GridSheetWriterTest, CancelKeepsTheRowsWrittenWithTheFooterRightAfterThem) {
    const SheetModel model = registerModel();
    MemoryRowSource rows(rowsOf(50));
    std::atomic<bool> cancel{false};
    ExportFileTask task;
    task.path = path("cancel.xlsx");
    task.model = &model;
    task.rows = &rows;
    task.cancel = &cancel;
    bool called = false;
    task.callback = [&](int, int, XlsxSheet&) { called = true; };
    // The user presses "Отмена" while the 8th row is under way.
    const ExportFileResult r = ExportGridFile(task, [&](int position, int, const QString&) {
        if (position == 8) cancel = true;
    });
    ASSERT_EQ(r.status, ExportFileResult::Status::Cancelled);
    EXPECT_EQ(r.dataRows, 8) << "the row under way is finished";
    EXPECT_FALSE(called) << "the page's layout step is not reached";
    const ReadSheet s = ReadXlsxSheet(task.path);
    EXPECT_EQ(s.text(9, 0), QStringLiteral("Район №8"));
    EXPECT_EQ(s.text(10, 0), QStringLiteral("Итого"));
    EXPECT_EQ(s.lastRow(), 10);
    EXPECT_TRUE(s.header.isEmpty()) << "the page header of the unreached steps is left out";
}

TEST_F(GridSheetWriterTest, AFailedSaveIsAnErrorAndLeavesNoFile) {
    const SheetModel model = registerModel();
    // An office program that fails with its own English words on stderr.
    QTemporaryDir bin;
    {
        QFile fake(bin.filePath(QStringLiteral("soffice")));
        ASSERT_TRUE(fake.open(QIODevice::WriteOnly));
        fake.write("#!/bin/sh\necho 'Error: source file could not be loaded' >&2\nexit 1\n");
        fake.close();
        fake.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    enum Office { Installed, Missing, Failing };
    struct Case { const char* name; QString target; Office office; QString error; };
    const QString ods = dir.file(QStringLiteral("Реестр.ods"));
    const Case cases[] = {
        {"read-only file system", QStringLiteral("/proc/Реестр.xlsx"), Installed, {}},
        {"missing folder", dir.file(QStringLiteral("none/Реестр.xlsx")), Installed, {}},
        {"no office program to convert", ods, Missing,
         QStringLiteral("Не удалось записать файл \"%1\": не найдена программа LibreOffice для записи в формате ods.").arg(ods)},
        {"the office program fails", ods, Failing,
         QStringLiteral("Не удалось записать файл \"%1\": LibreOffice не смог преобразовать книгу в формат ods.").arg(ods)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray savedPath = qgetenv("PATH");
        if (c.office == Missing) qputenv("PATH", "/nonexistent");
        if (c.office == Failing) qputenv("PATH", QFile::encodeName(bin.path()));
        MemoryRowSource rows(rowsOf(3));
        ExportFileTask task;
        task.path = c.target;
        task.model = &model;
        task.rows = &rows;
        const ExportFileResult r = ExportGridFile(task, {});
        qputenv("PATH", savedPath);
        EXPECT_EQ(r.status, ExportFileResult::Status::Failed);
        EXPECT_FALSE(r.error.isEmpty());
        // The user is told in the system's words which file failed; the tool's text is for the log.
        if (!c.error.isEmpty()) EXPECT_EQ(r.error, c.error);
        EXPECT_FALSE(QFileInfo::exists(task.path));
    }
    EXPECT_TRUE(QDir(dir.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "no work folder is left behind";
}

// A disk that takes no more: the workbook is written into a hidden work file, but the user is
// told of the file chosen, and why in Russian. A full device shows the writer's own failure; a
// limit on the size of files the process may write stands in for a full disk under the export's
// work folder (no mount needed), and leaves neither the file nor the work folder.
TEST(XlsxWorkbookFailure, AFullDiskIsToldAsSuch) {
    XlsxWorkbook book(QStringLiteral("/dev/full"), {});
    ASSERT_TRUE(book.isOpen());
    book.addSheet(QStringLiteral("Лист1")).writeText(0, 0, QStringLiteral("Район"));
    EXPECT_FALSE(book.close());
    EXPECT_EQ(book.reason(), QStringLiteral("недостаточно места на диске"));
    EXPECT_EQ(book.error(), QStringLiteral("Не удалось записать файл \"/dev/full\": недостаточно места на диске."));
}

TEST_F(GridSheetWriterTest, AWriteTheDiskRefusesNamesTheChosenFileAndWhy) {
    const SheetModel model = registerModel();
    MemoryRowSource rows(rowsOf(2000));
    ExportFileTask task;
    task.path = dir.file(QStringLiteral("Реестр.xlsx"));
    task.model = &model;
    task.rows = &rows;
    const ExportFileResult r = [&] {
        FileSizeLimit full(4096);
        return ExportGridFile(task, {});
    }();
    EXPECT_EQ(r.status, ExportFileResult::Status::Failed);
    EXPECT_EQ(r.error, QStringLiteral("Не удалось записать файл \"%1\": файл больше, чем допускает файловая система.")
                           .arg(task.path));
    EXPECT_FALSE(QFileInfo::exists(task.path));
    EXPECT_TRUE(QDir(dir.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty())
        << "no work folder is left behind";
}

TEST_F(GridSheetWriterTest, FooterTotalsAreNumbersInTheFormatOfTheirColumns) {
    // A total over the two value columns (merged) and one under the last: both numbers, in the
    // format of the column they start in, as the data cells above them.
    SheetModel model = registerModel();
    model.footer = {{0, 0, 0, 0, QStringLiteral("Итого")},
                    {0, 1, 0, 1, QStringLiteral("1 234,5"), false, HorzAlign::Right, 1234.5},
                    {0, 2, 0, 2, QStringLiteral("3"), false, HorzAlign::Center, 3.0}};
    SheetModel merged = model;
    merged.footer[1].lastCol = 2;
    merged.footer.pop_back();
    struct Case { const char* name; const SheetModel* model; bool constantMemory; };
    const Case cases[] = {{"single cells", &model, false}, {"single cells, constant memory", &model, true},
                          {"merged total", &merged, false}, {"merged total, constant memory", &merged, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryRowSource rows(rowsOf(2));
        ExportFileTask task;
        task.path = path("footer.xlsx");
        task.model = c.model;
        task.rows = &rows;
        task.constantMemoryCells = c.constantMemory ? 0 : 1'000'000;
        ASSERT_EQ(ExportGridFile(task, {}).status, ExportFileResult::Status::Written);
        const ReadSheet s = ReadXlsxSheet(task.path);
        ASSERT_TRUE(s.at(4, 1));
        EXPECT_TRUE(s.at(4, 1)->number) << "a footer total is a number, not text";
        EXPECT_EQ(s.text(4, 1), QStringLiteral("1234.5"));
        EXPECT_EQ(s.numberFormatOfStyle.value(s.at(4, 1)->style), QStringLiteral("#,##0.0#"));
        EXPECT_FALSE(s.at(4, 0)->number) << "a label stays text";
        EXPECT_TRUE(s.boldOfStyle.value(s.at(4, 1)->style));
        if (c.model == &model) {
            ASSERT_TRUE(s.at(4, 2) && s.at(4, 2)->number);
            EXPECT_EQ(s.numberFormatOfStyle.value(s.at(4, 2)->style), QStringLiteral("0.00"));
        } else {
            EXPECT_TRUE(s.merges.contains(QStringLiteral("B5:C5")));
        }
    }
}

// "Отмена" pressed once every row is written (while the workbook is closed or converted): the
// file must not appear whole after the user stopped it. Nothing is put in place and no work
// folder stays; a cancel during the rows still keeps the rows written (the other test).
TEST_F(GridSheetWriterTest, ACancelHeardAfterTheRowsPutsNoFileInPlace) {
    const bool office = !QStandardPaths::findExecutable(QStringLiteral("soffice")).isEmpty() ||
                        !QStandardPaths::findExecutable(QStringLiteral("libreoffice")).isEmpty();
    for (const char* name : {"отмена.xlsx", "отмена.ods"}) {
        SCOPED_TRACE(name);
        if (QString::fromUtf8(name).endsWith(QLatin1String(".ods")) && !office) continue;
        const SheetModel model = registerModel();
        MemoryRowSource rows(rowsOf(3));
        std::atomic<bool> cancel{false};
        ExportFileTask task;
        task.path = path(name);
        task.model = &model;
        task.rows = &rows;
        task.cancel = &cancel;
        // The user presses "Отмена" when the dialog says the file is being finished.
        const ExportFileResult r = ExportGridFile(task, [&cancel](int, int, const QString& label) {
            if (label.startsWith(QStringLiteral("Завершение"))) cancel = true;
        });
        EXPECT_EQ(r.status, ExportFileResult::Status::Cancelled);
        EXPECT_TRUE(r.discarded);
        EXPECT_FALSE(r.saved());
        EXPECT_FALSE(QFileInfo::exists(task.path));
        EXPECT_TRUE(QDir(dir.dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).filter(
                        QStringLiteral(".velm-export")).isEmpty());
    }
}

TEST(FooterNumber, ReadsTotalsAsTheGridShowsThemAndNothingElse) {
    struct Case { const char* text; std::optional<double> number; };
    const Case cases[] = {
        {"7834", 7834.0},       {"1234.5", 1234.5},     {"  -12 ", -12.0},
        {"Итого", std::nullopt}, {"12 %", std::nullopt}, {"", std::nullopt},
        {"12abc", std::nullopt}, {"nan", std::nullopt},  {"inf", std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FooterNumber(QString::fromUtf8(c.text)), c.number) << c.text;
    // In a Russian desktop the grid groups with no-break blanks and shows a decimal comma.
    const QLocale saved;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    EXPECT_EQ(FooterNumber(QString::fromUtf8("1\u00A0234,5")), 1234.5);
    EXPECT_EQ(FooterNumber(QStringLiteral("1 234,5")), 1234.5);
    EXPECT_EQ(FooterNumber(QStringLiteral("0,25")), 0.25);
    QLocale::setDefault(saved);
}

TEST_F(GridSheetWriterTest, TextsTooLongForACellAreCutAndCountedNonFiniteNumbersAreEmpty) {
    SheetModel model = registerModel();
    const QString longText = QString(kMaxCellTextLength + 10, QLatin1Char('a'));
    // A long text whose cut would fall inside a surrogate pair keeps the pair whole or not at all.
    const QString pairAtCut = QString(kMaxCellTextLength - 1, QLatin1Char('b')) + QString::fromUtf8("\U0001F600") + QStringLiteral("zz");
    const std::vector<std::vector<QVariant>> data = {
        {longText, QVariant(std::nan("")), QVariant(std::numeric_limits<double>::infinity())},
        {pairAtCut, QVariant(-std::numeric_limits<double>::infinity()), QVariant(2.5)},
        {QStringLiteral("короткий"), QVariant(1.0), QVariant(2.0)},
    };
    for (bool constantMemory : {false, true}) {
        SCOPED_TRACE(constantMemory ? "constant memory" : "shared strings");
        MemoryRowSource rows(data);
        ExportFileTask task;
        task.path = path("long.xlsx");
        task.model = &model;
        task.rows = &rows;
        task.constantMemoryCells = constantMemory ? 0 : 1'000'000;
        const ExportFileResult r = ExportGridFile(task, {});
        ASSERT_EQ(r.status, ExportFileResult::Status::Written) << r.error.toStdString();
        EXPECT_EQ(r.cutTexts, 2);
        const ReadSheet s = ReadXlsxSheet(task.path);
        EXPECT_EQ(s.text(2, 0), longText.left(kMaxCellTextLength)) << "the text is kept up to the limit";
        EXPECT_EQ(s.text(3, 0), pairAtCut.left(kMaxCellTextLength - 1));
        EXPECT_EQ(s.text(4, 0), QStringLiteral("короткий"));
        for (const auto& [row, col] : {std::pair{2, 1}, {2, 2}, {3, 1}}) {
            ASSERT_TRUE(s.at(row, col)) << row << "," << col;
            EXPECT_TRUE(s.at(row, col)->text.isEmpty()) << "no NAN/INF cell a reader takes as 0: " << row << "," << col;
        }
        EXPECT_EQ(s.text(3, 2), QStringLiteral("2.5"));
    }
}

TEST_F(GridSheetWriterTest, LeftoversOfKilledRunsGoWhenTheNextExportToTheFolderStarts) {
    // A process that has ended: its id names a work folder nobody uses any more.
    QProcess gone;
    gone.start(QStringLiteral("true"));
    ASSERT_TRUE(gone.waitForFinished());
    const qint64 deadPid = gone.processId() ? gone.processId() : 999999;
    const QDir folder(dir.dir.path());
    const QString dead = QStringLiteral(".velm-export-%1-AbC123").arg(deadPid);
    const QString older = QStringLiteral(".velm-export-Xy12Zq");   // the form without a process id
    const QString running = QStringLiteral(".velm-export-%1-QwErTy").arg(QCoreApplication::applicationPid());
    for (const QString& d : {dead, older, running}) ASSERT_TRUE(folder.mkpath(d + QStringLiteral("/profile/user")));
    const auto touch = [&](const QString& name) {
        QFile f(folder.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("x");
    };
    // Work files: one of the ended process (a leftover), one of this process (in use); and a file
    // of the user's that merely looks unfinished.
    const QString deadFile = QStringLiteral(".velm-part-%1-AbCdEfGhIj").arg(deadPid);
    const QString runningFile = QStringLiteral(".velm-part-%1-QwErTyUiOp").arg(QCoreApplication::applicationPid());
    touch(deadFile);
    touch(runningFile);
    touch(QStringLiteral("COST_Орг_0001.xml.part"));
    touch(QStringLiteral("COST_Орг_0001.xml"));
    touch(QStringLiteral("Реестр старый.xlsx"));

    const SheetModel model = registerModel();
    MemoryRowSource rows(rowsOf(2));
    ExportFileTask task;
    task.path = path("Реестр.xlsx");
    task.model = &model;
    task.rows = &rows;
    ASSERT_EQ(ExportGridFile(task, {}).status, ExportFileResult::Status::Written);

    const QStringList left = folder.entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    EXPECT_EQ(left, (QStringList{running, runningFile, QStringLiteral("COST_Орг_0001.xml"),
                                 QStringLiteral("COST_Орг_0001.xml.part"), QStringLiteral("Реестр старый.xlsx"),
                                 QStringLiteral("Реестр.xlsx")}))
        << left.join(QLatin1String(", ")).toStdString();
    QFile users(folder.filePath(QStringLiteral("COST_Орг_0001.xml.part")));
    EXPECT_TRUE(users.open(QIODevice::ReadOnly) && users.readAll() == "x") << "the user's file is whole";
    EXPECT_TRUE(IsExportWorkName(running));
    EXPECT_TRUE(IsExportWorkName(runningFile));
    EXPECT_FALSE(IsExportWorkName(QStringLiteral("a.XML.part")));
    EXPECT_FALSE(IsExportWorkName(QStringLiteral("COST_Орг_0001.xml")));
}
