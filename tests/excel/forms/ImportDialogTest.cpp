// The import dialog driven like a user, offscreen: choose a workbook, see its preview, pair the
// columns in the mapping dialog, load on the worker, read and save the protocol.
#include "ImportTestSupport.h"
#include "RawWorkbook.h"
#include "core/DataMode.h"
#include "core/shell/formProgress.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "excel/forms/ExcelImportRegistration.h"
#include "excel/forms/formImportExcel.h"
#include "excel/forms/formRelationExcel.h"
#include "grid/TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "FailingWriteVfs.h"
#include "WhenShown.h"
#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStringDecoder>
#include <QTabWidget>
#include <QTest>
#include <QTimer>
#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <tuple>

using namespace importtest;
using namespace velm;

namespace {
QString s(const char* t) { return QString::fromUtf8(t); }

int Find(QListWidget* l, const QString& text) {
    for (int i = 0; i < l->count(); ++i)
        if (l->item(i)->text() == text) return i;
    return -1;
}

// Answers every message box OK and keeps its text, until restore() (or the end of the scope)
// puts back the hook set before.
class BoxesAnsweredOk {
public:
    explicit BoxesAnsweredOk(std::vector<QString>& boxes)
        : previous_(SetMessageBoxHook([&boxes](const QString& text, int) {
              boxes.push_back(text);
              return int(ID_OK);
          })) {}
    ~BoxesAnsweredOk() { restore(); }
    BoxesAnsweredOk(const BoxesAnsweredOk&) = delete;
    BoxesAnsweredOk& operator=(const BoxesAnsweredOk&) = delete;
    void restore() {
        if (restored_) return;
        SetMessageBoxHook(previous_);
        restored_ = true;
    }

private:
    MessageBoxHook previous_;
    bool restored_ = false;
};

// Pairs the columns with the fields by their texts, then presses "Загрузить".
void MapAndLoad(const std::vector<std::pair<QString, QString>>& pairs, QStringList* shownFields = nullptr,
                const QString& screenshot = {}) {
    WhenShown<TfrmRelationExcel>([=](TfrmRelationExcel* d) {
        if (shownFields)
            for (int i = 0; i < d->lbBase->count(); ++i) *shownFields << d->lbBase->item(i)->text();
        EXPECT_FALSE(d->bbOk->isEnabled());
        for (const auto& [column, field] : pairs) {
            d->lbExcel->setCurrentRow(Find(d->lbExcel, column));
            d->lbBase->setCurrentRow(Find(d->lbBase, field));
            EXPECT_TRUE(d->btAdd->isEnabled()) << column.toStdString();
            QTest::mouseClick(d->btAdd, Qt::LeftButton);
            if (!screenshot.isEmpty() && d->lbExcelBase->count() == 1) d->grab().save(screenshot);
        }
        EXPECT_TRUE(d->bbOk->isEnabled());
        QTest::mouseClick(d->bbOk, Qt::LeftButton);
    });
}

struct DialogFixture {
    ImportDb d;
    db::DataSet plots{nullptr, QStringLiteral("adsPlotsForImport")};
    TfrmImportExcel dialog;
    QString screenshots = qEnvironmentVariable("VELM_SCREENSHOT_DIR");

    DialogFixture() {
        CurrentDBDir = QFileInfo(d.path()).absolutePath() + QLatin1Char('/');
        CurrentDBName = QFileInfo(d.path()).fileName();
        const auto field = [this](const char* name, db::FieldType type, const char* label, int tag) {
            db::Field* f = plots.addField(QLatin1String(name), type);
            f->setDisplayLabel(QString::fromUtf8(label));
            f->setTag(tag);
        };
        field("ID", db::FieldType::AutoInc, "Код", 0);
        field("CadastralNo2", db::FieldType::Text, "Кадастровый||номер", 10);
        field("Area", db::FieldType::Float, "Площадь||кв.м", 1);
        field("Name", db::FieldType::Text, "Наименование", 1);
        dialog.ImportKind = excel::ImportKind::Parcels;
        dialog.ImportDataSet = &plots;
        dialog.resize(1000, 620);
    }
    ~DialogFixture() {
        delete frmRelationExcel;
        frmRelationExcel = nullptr;
        delete frmLoadQuestion;
        frmLoadQuestion = nullptr;
    }
    // What the dialog's file chooser answers with.
    QString chosen;
    // The dialog shown, its file chooser answering with `chosen`.
    void showChoosing() {
        dialog.ChooseOpenFile = [this](const QString&, const QString&) { return chosen; };
        dialog.show();
    }
    // The dialog shown and `file` chosen: its preview on screen.
    void showPreviewOf(const QString& file) {
        chosen = file;
        showChoosing();
        QTest::mouseClick(dialog.btGetPath, Qt::LeftButton);
    }

    // A folder "книги" of three one-plot workbooks "часть1..3.xlsx", the first of them chosen, over
    // a project that already holds a plot.
    // The dialog shown, its folder chosen and "every workbook of the folder" picked.
    void chooseTheFolderAsAWhole() {
        dialog.show();
        QTest::mouseClick(dialog.btGetPath, Qt::LeftButton);
        dialog.RadioButton2->setChecked(true);
    }

    QString threeBooksOverOldData() {
        d.addParcel(QStringLiteral("61:44:0000001:0001"), 2);
        const QString folder = d.dir.file(QStringLiteral("книги"));
        QDir().mkpath(folder);
        for (int i = 1; i <= 3; ++i)
            WriteXlsx(QDir(folder).filePath(QStringLiteral("часть%1.xlsx").arg(i)),
                      {{s("Кадастровый номер")}, {QStringLiteral("61:45:1:%1").arg(i)}});
        dialog.ChooseOpenFile = [folder](const QString&, const QString&) { return QDir(folder).filePath(s("часть1.xlsx")); };
        dialog.HasOldData = true;
        return folder;
    }
    void shot(QWidget* w, const char* name) {
        if (!screenshots.isEmpty()) w->grab().save(QDir(screenshots).filePath(QLatin1String(name)));
    }
    QStringList protocol() const {
        QStringList out;
        for (int i = 0; i < dialog.lbProtocol->count(); ++i) out << dialog.lbProtocol->item(i)->text();
        return out;
    }
};

// A workbook of a header and two plots; returns its path.
QString WriteSmall(const QString& path) {
    WriteXlsx(path, {{QStringLiteral("Кадастровый номер")}, {QStringLiteral("61:44:1:1")}, {QStringLiteral("61:44:1:2")}});
    return path;
}

const Rows kPlots = {
    {s("Кадастровый номер"), s("Площадь"), s("Наименование")},
    {s("61:44:12345:7"), s("1 500,5"), s("Участок у реки")},
    {s("61:44:12345"), 10, s("Без номера")},
    {s("61:44:12345:8"), s("много"), s("Площадь словом")},
    {s("61:44:12345:9"), 200, {}},
};
}  // namespace

TEST(ImportDialog, PreviewMappingLoadAndProtocol) {
    DialogFixture f;
    const QString book = f.d.dir.file(QStringLiteral("Участки района.xlsx"));
    WriteXlsx(book, kPlots);
    f.dialog.ChooseOpenFile = [&](const QString&, const QString&) { return book; };
    f.dialog.AddressText = s("Ростовская обл.");
    f.dialog.show();
    EXPECT_EQ(f.dialog.windowTitle(), s("Импорт данных по участкам из Excel [Ростовская обл.]"));
    EXPECT_FALSE(f.dialog.btFormLoad->isEnabled());

    QTest::mouseClick(f.dialog.btGetPath, Qt::LeftButton);
    EXPECT_EQ(f.dialog.edPath->text(), book);
    EXPECT_TRUE(f.dialog.btFormLoad->isEnabled());
    grid::TTavDBGrid* g = f.dialog.PreviewGrid;
    EXPECT_EQ(g->RowCount(), 6);
    EXPECT_EQ(g->GetColCount(), 4);
    EXPECT_EQ(g->Cell(1, 1), s("Кадастровый номер"));
    EXPECT_EQ(g->Cell(2, 2), s("1 500,5"));
    EXPECT_EQ(g->Cell(3, 5), QString());
    EXPECT_EQ(g->Column(2)->Field.GetCaption(), QStringLiteral("2"));
    EXPECT_EQ(f.dialog.udRowHeader->maximum(), 4);
    f.shot(&f.dialog, "import-dialog-preview.png");

    QStringList offered;
    MapAndLoad({{s("Кадастровый номер"), s("Кадастровый номер (текст)")},
                {s("Площадь"), s("Площадь кв.м (дробное число)")},
                {s("Наименование"), s("Наименование (текст)")}},
               &offered, f.screenshots.isEmpty() ? QString() : QDir(f.screenshots).filePath("import-mapping.png"));
    QTest::mouseClick(f.dialog.btFormLoad, Qt::LeftButton);

    EXPECT_EQ(offered, (QStringList{s("Кадастровый номер (текст)"), s("Наименование (текст)"),
                                    s("Площадь кв.м (дробное число)")}));
    EXPECT_EQ(f.dialog.PageControl->currentWidget(), f.dialog.TabSheet2);
    EXPECT_EQ(f.protocol(),
              (QStringList{s("*** Загрузка файла: Участки района.xlsx"),
                           s("Строка 3 пропущена, cтолбец \"Кадастровый номер\": содержит неверный кадастровый номер"),
                           s("Строка 4 пропущена, cтолбец \"Площадь\": содержит неверные данные \"много\""),
                           s("Сохранено строк: 2, пропущено строк: 2, обновлено участков: 0, добавлено участков: 2")}));
    EXPECT_EQ(f.dialog.StoredRows, 2);
    EXPECT_TRUE(f.dialog.bbSaveProtocol->isEnabled());
    EXPECT_EQ(f.d.rows("SELECT CadastralNo, Area, Name FROM Parcels ORDER BY ID"),
              (QStringList{s("61:44:0012345:0007|1500.5|Участок у реки"), s("61:44:0012345:0009|200|∅")}));
    f.shot(&f.dialog, "import-protocol.png");

    // The protocol file: one line per protocol line, CR LF, the Windows Cyrillic code page.
    const QString saved = f.d.dir.file(QStringLiteral("protocol"));
    f.dialog.ChooseSaveFile = [&](const QString&) { return saved; };
    EXPECT_TRUE(f.dialog.bbSaveProtocolClick());
    QFile file(saved + QStringLiteral(".txt"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray bytes = file.readAll();
    EXPECT_EQ(bytes.count("\r\n"), 4);
    QStringDecoder decode("windows-1251");
    EXPECT_TRUE(QString(decode(bytes)).startsWith(s("*** Загрузка файла: Участки района.xlsx\r\nСтрока 3")));
}

// The dialog serves every page: opened from another page it shows none of the last page's
// workbook, preview or protocol, and back on a page it shows that page's last workbook.
TEST(ImportDialog, EachPageFindsItsOwnWorkbookAndNoOtherPages) {
    DialogFixture f;
    const QString plots = f.d.dir.file(QStringLiteral("участки.xlsx"));
    WriteXlsx(plots, kPlots);
    f.dialog.ChooseOpenFile = [&](const QString&, const QString&) { return plots; };
    f.dialog.show();
    QTest::mouseClick(f.dialog.btGetPath, Qt::LeftButton);
    f.dialog.udRowLoad->setValue(3);
    f.dialog.reject();

    db::DataSet soils(nullptr, QStringLiteral("adsZorPochvy"));
    f.dialog.ImportKind = excel::ImportKind::ZorPochvy;
    f.dialog.ImportDataSet = &soils;
    f.dialog.AddressText = s("Первый р-н");
    f.dialog.show();
    EXPECT_EQ(f.dialog.windowTitle(), s("Импорт данных по участкам из Excel [Первый р-н]"));
    EXPECT_TRUE(f.dialog.edPath->text().isEmpty());
    EXPECT_TRUE(f.dialog.PreviewGrid->Cell(1, 1).isEmpty()) << "no rows of the other page's workbook";
    EXPECT_FALSE(f.dialog.btFormLoad->isEnabled());
    EXPECT_EQ(f.dialog.lbProtocol->count(), 0);
    f.shot(&f.dialog, "import-dialog-other-page.png");
    f.dialog.reject();

    f.dialog.ImportKind = excel::ImportKind::Parcels;
    f.dialog.ImportDataSet = &f.plots;
    f.dialog.show();
    EXPECT_EQ(f.dialog.edPath->text(), plots);
    EXPECT_TRUE(f.dialog.btFormLoad->isEnabled());
    EXPECT_EQ(f.dialog.PreviewGrid->Cell(1, 2), s("61:44:12345:7"));
    EXPECT_EQ(f.dialog.udRowLoad->value(), 3);
    f.dialog.reject();
}

// A file whose preview is refused shows nothing of the workbook shown before: its rows stood under
// the refused file's path, as if they were that file's.
TEST(ImportDialog, ARefusedPreviewEmptiesTheGrid) {
    DialogFixture f;
    const QString plots = f.d.dir.file(QStringLiteral("участки.xlsx"));
    WriteXlsx(plots, kPlots);
    const QString text = f.d.dir.file(QStringLiteral("не книга.xls"));
    {
        QFile out(text);
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write("61:44:12345:7;1500\n");
    }
    std::vector<QString> boxes;
    BoxesAnsweredOk answering(boxes);
    f.showPreviewOf(plots);
    grid::TTavDBGrid* g = f.dialog.PreviewGrid;
    EXPECT_EQ(g->Cell(1, 2), s("61:44:12345:7"));

    f.chosen = text;
    QTest::mouseClick(f.dialog.btGetPath, Qt::LeftButton);
    answering.restore();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].contains(s("не является книгой"))) << boxes[0].toStdString();
    EXPECT_EQ(f.dialog.edPath->text(), text);
    EXPECT_TRUE(g->Cell(1, 2).isEmpty()) << g->Cell(1, 2).toStdString();
    for (int r = 1; r < g->RowCount(); ++r)
        for (int c = 1; c < g->GetColCount(); ++c) EXPECT_TRUE(g->Cell(c, r).isEmpty()) << r << ":" << c;
    EXPECT_FALSE(f.dialog.btFormLoad->isEnabled());
    f.dialog.reject();
}

TEST(ImportDialog, FolderLoadAsksOnceAndSkipsWhatIsNoWorkbook) {
    DialogFixture f;
    const QString folder = f.threeBooksOverOldData();
    for (const char* junk : {"~$часть1.xlsx", "заметки.txt", "битая.xlsx"}) {
        QFile j(QDir(folder).filePath(QString::fromUtf8(junk)));
        ASSERT_TRUE(j.open(QIODevice::WriteOnly));
        j.write("not a workbook");
    }
    f.chooseTheFolderAsAWhole();

    int questions = 0;
    WhenShown<TfrmLoadQuestion>([&](TfrmLoadQuestion* q) {
        ++questions;
        EXPECT_TRUE(q->rbAdd->isChecked());
        q->rbDel->setChecked(true);
        QTest::mouseClick(q->bbOk, Qt::LeftButton);
    });
    std::vector<QString> boxes;
    BoxesAnsweredOk answering(boxes);
    MapAndLoad({{s("Кадастровый номер"), s("Кадастровый номер (текст)")}});
    QTest::mouseClick(f.dialog.btFormLoad, Qt::LeftButton);
    answering.restore();

    EXPECT_EQ(questions, 1);
    const QStringList lines = f.protocol();
    ASSERT_EQ(lines.size(), 10);
    EXPECT_EQ(lines[0], s("*** Загрузка файла: битая.xlsx"));
    EXPECT_TRUE(lines[1].startsWith(s("Загрузка прервана: Файл \""))) << lines[1].toStdString();
    const QString stored = s("Сохранено строк: 1, пропущено строк: 0, обновлено участков: 0, добавлено участков: 1");
    EXPECT_EQ(lines.mid(2), (QStringList{s("*** Загрузка файла: часть1.xlsx"), stored, s("*** Загрузка файла: часть2.xlsx"),
                                         stored, s("*** Загрузка файла: часть3.xlsx"), stored,
                                         s("*** Файл пропущен, это не книга Excel: ~$часть1.xlsx"),
                                         s("*** Файл пропущен, это не книга Excel: заметки.txt")}));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(f.dialog.StoredRows, 3);
    // The first file deleted the old plots; the later ones added to them.
    EXPECT_EQ(f.d.rows("SELECT CadastralNo FROM Parcels ORDER BY ID"),
              (QStringList{"61:45:0000001:0001", "61:45:0000001:0002", "61:45:0000001:0003"}));
}

// The delete-or-add question cancelled for the first workbook of a folder: that workbook is
// not loaded, and the next ones load without the question and without deleting.
TEST(ImportDialog, ACancelledQuestionSkipsItsWorkbookAndTheFolderGoesOn) {
    DialogFixture f;
    f.threeBooksOverOldData();
    f.chooseTheFolderAsAWhole();
    int questions = 0;
    WhenShown<TfrmLoadQuestion>([&](TfrmLoadQuestion* q) {
        ++questions;
        q->rbDel->setChecked(true);
        QTest::mouseClick(q->bbCancel, Qt::LeftButton);
    });
    MapAndLoad({{s("Кадастровый номер"), s("Кадастровый номер (текст)")}});
    QTest::mouseClick(f.dialog.btFormLoad, Qt::LeftButton);

    EXPECT_EQ(questions, 1);
    const QString stored = s("Сохранено строк: 1, пропущено строк: 0, обновлено участков: 0, добавлено участков: 1");
    EXPECT_EQ(f.protocol(), (QStringList{s("*** Загрузка файла: часть2.xlsx"), stored, s("*** Загрузка файла: часть3.xlsx"), stored}));
    EXPECT_EQ(f.d.rows("SELECT CadastralNo FROM Parcels ORDER BY ID"),
              (QStringList{"61:44:0000001:0001", "61:45:0000001:0002", "61:45:0000001:0003"}));
}

// The first workbook of a folder, loaded with "delete before loading", fails at its commit (the
// disk refuses the log): nothing of it is stored and the old plot stays. The delete the user chose
// is still owed: the next workbook deletes before it adds, not beside the old plot.
TEST(ImportDialog, AWorkbookWhoseCommitFailsLeavesTheDeleteToTheNext) {
    DialogFixture f;
    f.threeBooksOverOldData();
    f.chooseTheFolderAsAWhole();
    FailingWriteVfs disk;
    disk.countOnly([](const char* name, int flags) { return (flags & SQLITE_OPEN_WAL) && name && *name; });
    disk.refuseWrite(1);
    int questions = 0;
    WhenShown<TfrmLoadQuestion>([&](TfrmLoadQuestion* q) {
        ++questions;
        q->rbDel->setChecked(true);
        QTest::mouseClick(q->bbOk, Qt::LeftButton);
    });
    std::vector<QString> boxes;
    BoxesAnsweredOk answering(boxes);
    MapAndLoad({{s("Кадастровый номер"), s("Кадастровый номер (текст)")}});
    QTest::mouseClick(f.dialog.btFormLoad, Qt::LeftButton);
    answering.restore();

    EXPECT_TRUE(disk.refused());
    EXPECT_EQ(questions, 1);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_TRUE(boxes[0].startsWith(s("Загрузка прервана: "))) << boxes[0].toStdString();
    EXPECT_EQ(f.dialog.StoredRows, 2);
    EXPECT_EQ(f.d.rows("SELECT CadastralNo FROM Parcels ORDER BY ID"), (QStringList{"61:45:0000001:0002", "61:45:0000001:0003"}));
}

// "Отмена" pressed in the progress dialog while a folder load stores the rows of its first
// workbook: the rows posted before it stay, the protocol says how many, and the folder goes on
// with its next workbook. Pressed when the bar shows sheet row 6, after which the worker waits
// until the figure is on the screen.
TEST(ImportDialog, CancelInTheProgressDialogKeepsThePostedRowsAndGoesOnWithTheNextFile) {
    DialogFixture f;
    const QString folder = f.d.dir.file(QStringLiteral("книги"));
    QDir().mkpath(folder);
    for (int book = 1; book <= 2; ++book) {
        Rows rows = {{s("Кадастровый номер"), s("Площадь")}};
        for (int i = 1; i <= 40; ++i) rows.push_back({QStringLiteral("61:4%1:1:%2").arg(book).arg(i), i * 10});
        WriteXlsx(QDir(folder).filePath(QStringLiteral("часть%1.xlsx").arg(book)), rows);
    }
    TfrmProgress progress;
    frmProgress = &progress;
    bool pressed = false;
    QObject::connect(progress.pb, &QProgressBar::valueChanged, [&](int row) {
        if (pressed || row < 6) return;
        pressed = true;
        f.shot(&progress, "import-progress-cancel.png");
        QTest::mouseClick(progress.bt, Qt::LeftButton);
    });
    f.dialog.ChooseOpenFile = [&](const QString&, const QString&) { return QDir(folder).filePath(s("часть1.xlsx")); };
    f.chooseTheFolderAsAWhole();
    MapAndLoad({{s("Кадастровый номер"), s("Кадастровый номер (текст)")}, {s("Площадь"), s("Площадь кв.м (дробное число)")}});
    QTest::mouseClick(f.dialog.btFormLoad, Qt::LeftButton);
    frmProgress = nullptr;

    EXPECT_TRUE(pressed);
    EXPECT_EQ(f.protocol(), (QStringList{s("*** Загрузка файла: часть1.xlsx"), s("Загрузка отменена. Всего загружено: 5 участков"),
                                         s("*** Загрузка файла: часть2.xlsx"), s("Сохранено строк: 40, пропущено строк: 0, обновлено участков: 0, добавлено участков: 40")}));
    EXPECT_EQ(f.dialog.StoredRows, 45);
    const QStringList stored = f.d.rows("SELECT CadastralNo2, Area FROM Parcels ORDER BY ID");
    EXPECT_EQ(stored.mid(0, 5),
              (QStringList{"61:41:1:1|10", "61:41:1:2|20", "61:41:1:3|30", "61:41:1:4|40", "61:41:1:5|50"}));
    ASSERT_EQ(stored.size(), 45);
    EXPECT_EQ(stored.back(), "61:42:1:40|400");
    EXPECT_TRUE(f.dialog.bbClose->isEnabled());
    f.shot(&f.dialog, "import-cancelled-protocol.png");
}

// A workbook whose 10,000 rows are all refused (a wrong column pairing does this to a region's
// sheet): the load ends, its protocol keeps its first lines and counts the rest, and "Отмена"
// answers while the lines pour in. Each line once laid the whole list out again: 4,000 refused rows
// took the window two minutes, 8,000 did not end.
TEST(ImportDialog, TenThousandRefusedRowsEndWithTheFirstLinesAndACount) {
    DialogFixture f;
    constexpr int kRows = 10000;
    const int kept = excel::ImportJob::kProtocolLines;
    Rows rows = {{s("Кадастровый номер")}};
    for (int i = 0; i < kRows; ++i) rows.push_back({s("нет номера")});
    const QString book = f.d.dir.file(QStringLiteral("отказы.xlsx"));
    WriteXlsx(book, rows);
    TfrmProgress progress;
    frmProgress = &progress;
    f.dialog.ChooseOpenFile = [&](const QString&, const QString&) { return book; };
    f.dialog.show();
    QTest::mouseClick(f.dialog.btGetPath, Qt::LeftButton);
    // The pair is made the first time and kept for the second.
    const auto load = [&](bool first) {
        if (first)
            MapAndLoad({{s("Кадастровый номер"), s("Кадастровый номер (текст)")}});
        else
            WhenShown<TfrmRelationExcel>([](TfrmRelationExcel* d) { QTest::mouseClick(d->bbOk, Qt::LeftButton); });
        QTest::mouseClick(f.dialog.btFormLoad, Qt::LeftButton);
    };
    const auto refused = [](int row) {
        return s("Строка %1 пропущена, cтолбец \"Кадастровый номер\": содержит неверный кадастровый номер").arg(row);
    };

    // The protocol's first 5,000 lines (its first line and 4,999 refused rows), the count of the
    // lines between and the last 50, as every protocol window keeps them: the last 49 refused
    // rows and the file's last line.
    load(true);
    QStringList lines = f.protocol();
    const int tail = ProtocolView::kTailLines;
    const int total = 1 + kRows + 1;
    ASSERT_EQ(lines.size(), kept + 1 + tail);
    EXPECT_EQ(lines.first(), s("*** Загрузка файла: отказы.xlsx"));
    EXPECT_EQ(lines.at(1), refused(2));
    EXPECT_EQ(lines.at(kept - 1), refused(kept));
    EXPECT_EQ(lines.at(kept), s("Не показано строк протокола: %1 (протокол показывает не более %2 строк)").arg(total - kept - tail).arg(kept));
    for (int i = 0; i < tail - 1; ++i) EXPECT_EQ(lines.at(kept + 1 + i), refused(kRows + 1 - (tail - 2) + i)) << i;
    EXPECT_EQ(lines.last(), s("Сохранено строк: 0, пропущено строк: %1, обновлено участков: 0, добавлено участков: 0").arg(kRows));
    EXPECT_EQ(f.dialog.lbProtocol->currentRow(), lines.size() - 1);
    EXPECT_TRUE(f.dialog.bbClose->isEnabled());
    f.shot(&f.dialog, "import-refused-rows.png");

    // Again, "Отмена" pressed once the bar shows row 3,000 (the worker waits until it is shown).
    bool pressed = false;
    QObject::connect(progress.pb, &QProgressBar::valueChanged, [&](int row) {
        if (pressed || row < 3000) return;
        pressed = true;
        EXPECT_TRUE(progress.bt->isEnabled());
        QTest::mouseClick(progress.bt, Qt::LeftButton);
    });
    load(false);
    frmProgress = nullptr;
    EXPECT_TRUE(pressed);
    lines = f.protocol();
    ASSERT_GT(lines.size(), 2);
    EXPECT_LT(lines.size(), kRows / 2);
    EXPECT_EQ(lines.at(1), refused(2));
    EXPECT_EQ(lines.at(lines.size() - 2), refused(lines.size() - 1));
    EXPECT_EQ(lines.last(), s("Загрузка отменена. Всего загружено: 0 участков"));
    EXPECT_EQ(f.d.rows("SELECT COUNT(*) FROM Parcels"), QStringList{"0"});
}

// The preview reads the rows it shows, on a thread of its own, while the progress dialog offers
// "Отмена": pressed during a long read, the reader stops and the preview stays as it was. Read
// whole, the preview of a large sheet kept the window's thread for up to ten minutes.
TEST(ImportDialog, ThePreviewReadsItsRowsOffTheWindowAndCanBeCancelled) {
    DialogFixture f;
    const QString plots = f.d.dir.file(QStringLiteral("участки.xlsx"));
    WriteXlsx(plots, kPlots);
    Rows many = {{s("Кадастровый номер"), s("Площадь")}};
    for (int i = 1; i <= 249; ++i) many.push_back({QStringLiteral("61:44:1:%1").arg(i), i});
    const QString longSheet = f.d.dir.file(QStringLiteral("250 строк.xlsx"));
    WriteXlsx(longSheet, many);
    // Thirty million empty strings before the first cell: seconds of parsing in the reader.
    const QString slow = f.d.dir.file(QStringLiteral("долгая.xlsx"));
    WriteWorkbookParts(slow, {}, {{"xl/sharedStrings.xml", [](const std::function<void(std::string_view)>& put) {
                                       put("<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\">");
                                       PutRepeated(put, "<si/>", 30000000);
                                       put("</sst>");
                                   }}});
    TfrmProgress progress;
    frmProgress = &progress;
    std::vector<QString> boxes;
    BoxesAnsweredOk answering(boxes);
    f.showPreviewOf(plots);
    grid::TTavDBGrid* g = f.dialog.PreviewGrid;
    EXPECT_EQ(g->RowCount(), 6);

    f.chosen = slow;
    bool offered = false;
    WhenShown<TfrmProgress>([&](TfrmProgress* p) {
        offered = p->bt->isEnabled() && p->bt->text() == s("Отмена");
        f.shot(p, "import-preview-progress.png");
        QTest::mouseClick(p->bt, Qt::LeftButton);
    });
    QTest::mouseClick(f.dialog.btGetPath, Qt::LeftButton);
    EXPECT_TRUE(offered);
    EXPECT_EQ(g->RowCount(), 6);
    EXPECT_EQ(g->Cell(1, 1), s("Кадастровый номер"));
    EXPECT_TRUE(boxes.empty());

    // The first hundred rows, then the whole table once it is asked for.
    f.chosen = longSheet;
    QTest::mouseClick(f.dialog.btGetPath, Qt::LeftButton);
    EXPECT_EQ(g->RowCount(), 101);
    EXPECT_EQ(g->Cell(1, 100), s("61:44:1:99"));
    EXPECT_EQ(g->Cell(3, 2), QString());  // nothing of the previous preview is left
    EXPECT_EQ(f.dialog.udRowHeader->maximum(), 99);
    f.dialog.cbAllDoc->setChecked(true);
    EXPECT_EQ(g->RowCount(), 251);
    EXPECT_EQ(g->Cell(1, 250), s("61:44:1:249"));
    EXPECT_EQ(f.dialog.udRowLoad->maximum(), 100);
    answering.restore();
    frmProgress = nullptr;
    EXPECT_TRUE(boxes.empty());
}

// "Отобразить всю таблицу" shows the first 10,000 rows and says how many the sheet has: the
// whole sheet of a region's million plots, read and copied into the grid cell by cell, took the
// program past 400 MB. An .ods's preview says that the whole file is converted first.
TEST(ImportDialog, TheWholeTableShowsTheRowsTheGridHoldsAndCountsTheRest) {
    DialogFixture f;
    Rows rows = {{s("Кадастровый номер"), s("Площадь")}};
    for (int i = 1; i < 12000; ++i) rows.push_back({QStringLiteral("61:44:1:%1").arg(i), i});
    rows[1].push_back(QDate(2024, 3, 1));  // shown as the date it is, not as its day number
    const QString book = f.d.dir.file(QStringLiteral("12000 строк.xlsx"));
    WriteXlsx(book, rows);
    TfrmProgress progress;
    frmProgress = &progress;
    f.showPreviewOf(book);
    grid::TTavDBGrid* g = f.dialog.PreviewGrid;
    EXPECT_EQ(g->RowCount(), 101);
    EXPECT_EQ(g->Cell(3, 2), s("01.03.2024"));
    EXPECT_FALSE(f.dialog.lbShownRows->isVisible());

    f.dialog.cbAllDoc->setChecked(true);
    EXPECT_EQ(g->RowCount(), 10001);
    EXPECT_EQ(g->Cell(1, 10000), s("61:44:1:9999"));
    EXPECT_EQ(g->Cell(2, 10000), s("9999"));
    EXPECT_TRUE(f.dialog.lbShownRows->isVisible());
    EXPECT_EQ(f.dialog.lbShownRows->text(), s("Показаны первые 10000 строк из 12000"));
    EXPECT_EQ(f.dialog.udRowLoad->maximum(), 100);
    f.shot(&f.dialog, "import-whole-table.png");

    const QString ods = ConvertWorkbook(WriteSmall(f.d.dir.file(QStringLiteral("малая.xlsx"))), QStringLiteral("ods"));
    f.chosen = ods;
    f.dialog.cbAllDoc->setChecked(false);
    QString said;
    WhenShown<TfrmProgress>([&](TfrmProgress* p) { said = p->Label->text(); });
    QTest::mouseClick(f.dialog.btGetPath, Qt::LeftButton);
    frmProgress = nullptr;
    EXPECT_EQ(said, s("Преобразование всего файла офисным пакетом (до 66 с)..."));
    EXPECT_EQ(g->RowCount(), 4);
    EXPECT_EQ(g->Cell(1, 2), s("61:44:1:1"));
    EXPECT_FALSE(f.dialog.lbShownRows->isVisible());
}

namespace {

// A figure of this process's memory in KiB from /proc/self/status ("VmHWM:", "VmRSS:").
long StatusKb(const char* key) {
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key)) return line.mid(qsizetype(qstrlen(key))).trimmed().split(' ').value(0).toLong();
    return 0;
}

// The megabytes `run` took at its peak beyond what the process held before it (the peak brought
// down to what the process holds first, where the system allows it).
double PeakMb(const std::function<void()>& run) {
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    const bool reset = clear.open(QIODevice::WriteOnly) && clear.write("5") == 1;
    clear.close();
    const long before = StatusKb(reset ? "VmRSS:" : "VmHWM:");
    run();
    return double(StatusKb("VmHWM:") - before) / 1024.0;
}

// A step of the window's own thread that may not come back: past `seconds` the test program
// ends, failing, and says which step it was (a modal deadline cannot fire while the thread is busy).
class StepDeadline {
public:
    StepDeadline(const std::string& step, int seconds)
        : watch_([this, step, seconds] {
              std::unique_lock lock(m_);
              if (!cv_.wait_for(lock, std::chrono::seconds(seconds), [this] { return done_; })) {
                  std::fprintf(stderr, "FAILED: \"%s\" did not end in %d s\n", step.c_str(), seconds);
                  std::fflush(stderr);
                  std::_Exit(1);
              }
          }) {}
    ~StepDeadline() {
        {
            const std::lock_guard lock(m_);
            done_ = true;
        }
        cv_.notify_all();
        watch_.join();
    }

private:
    std::mutex m_;
    std::condition_variable cv_;
    bool done_ = false;
    std::thread watch_;
};

}  // namespace

// The preview and the column mapping hold what the screen shows, whatever the workbook: a text cut
// as a protocol line quotes it, 50 columns with a line saying how many the sheet has, the rows
// that fit the preview's memory with a line saying how many the sheet has; the mapping lists every
// column's title, cut alike. 100 rows of ten cells naming one shared text of a million characters
// took the window to 2 GB and held the mapping for 87 s; 100 rows of 16,384 numbers took 214 MB;
// the whole table of 1,024 such rows did not end in five minutes.
TEST(ImportDialog, ThePreviewAndTheMappingOfAnyWorkbookHoldWhatTheScreenShows) {
    using Put = std::function<void(std::string_view)>;
    const std::string main = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
    // `rows` rows of 16,384 numbers, each the number of its column.
    const auto wide = [main](int rows) -> PartPieces {
        return [main, rows](const Put& put) {
            std::string row = "<row>";
            for (int c = 1; c <= 16384; ++c) row += "<c><v>" + std::to_string(c) + "</v></c>";
            row += "</row>";
            put("<worksheet xmlns=\"" + main + "\"><sheetData>");
            for (int r = 0; r < rows; ++r) put(row);
            put("</sheetData></worksheet>");
        };
    };
    const QString longText = QString(100, QLatin1Char('a')) + QChar(0x2026);
    const struct Book {
        const char* name;
        std::vector<std::pair<QByteArray, PartPieces>> parts;
        bool whole;          // "Отобразить всю таблицу" ticked
        int gridRows;        // data rows the grid shows
        QString rowsLine;    // lbShownRows, empty when hidden
        int gridColumns;     // data columns the grid shows
        QString columnsLine; // lbShownColumns, empty when hidden
        QString firstCell;   // as the grid shows it
        int titles;          // columns the mapping lists
        QString firstTitle;  // the first of them
    } books[] = {
        {"100 rows of ten cells naming one text of 1,000,000 characters",
         {{"xl/sharedStrings.xml",
           [main](const Put& put) {
               put("<sst xmlns=\"" + main + "\"><si><t>");
               PutRepeated(put, "a", 1000000);
               put("</t></si></sst>");
           }},
          {"xl/worksheets/sheet1.xml",
           [main](const Put& put) {
               put("<worksheet xmlns=\"" + main + "\"><sheetData>");
               PutRepeated(put, "<row><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c>"
                                "<c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c>"
                                "<c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c><c t=\"s\"><v>0</v></c></row>",
                           100);
               put("</sheetData></worksheet>");
           }}},
         false, 100, {}, 10, {}, longText, 10, longText},
        {"100 rows of 16,384 numbers", {{"xl/worksheets/sheet1.xml", wide(100)}}, false, 100, {}, 50,
         s("Показаны первые 50 столбцов из 16384"), s("1"), 16384, s("1")},
        {"the whole table of 1,024 rows of 16,384 numbers", {{"xl/worksheets/sheet1.xml", wide(1024)}}, true, 129,
         s("Показаны первые 129 строк из 1024"), 50, s("Показаны первые 50 столбцов из 16384"), s("1"), 16384, s("1")},
    };
    DialogFixture f;
    TfrmProgress progress;
    frmProgress = &progress;
    std::vector<QString> boxes;
    BoxesAnsweredOk answering(boxes);
    f.showChoosing();
    int shot = 0;
    for (const Book& b : books) {
        SCOPED_TRACE(b.name);
        f.chosen = f.d.dir.file(QStringLiteral("книга%1.xlsx").arg(++shot));
        WriteWorkbookParts(f.chosen, {}, b.parts);
        f.dialog.cbAllDoc->setChecked(b.whole);
        int titles = 0;
        qsizetype longest = 0;
        QString firstTitle;
        const double mb = PeakMb([&] {
            {
                const StepDeadline deadline(std::string("the preview of ") + b.name, 60);
                QTest::mouseClick(f.dialog.btGetPath, Qt::LeftButton);
            }
            WhenShown<TfrmRelationExcel>([&](TfrmRelationExcel* d) {
                titles = d->lbExcel->count();
                for (int i = 0; i < titles; ++i) longest = std::max(longest, d->lbExcel->item(i)->text().size());
                if (titles > 0) firstTitle = d->lbExcel->item(0)->text();
                f.shot(d, QStringLiteral("import-bounded-mapping-%1.png").arg(shot).toUtf8().constData());
                QTest::mouseClick(d->bbCancel, Qt::LeftButton);
            });
            const StepDeadline deadline(std::string("the mapping of ") + b.name, 60);
            QTest::mouseClick(f.dialog.btFormLoad, Qt::LeftButton);
        });
        f.shot(&f.dialog, QStringLiteral("import-bounded-preview-%1.png").arg(shot).toUtf8().constData());
        grid::TTavDBGrid* g = f.dialog.PreviewGrid;
        EXPECT_EQ(g->RowCount(), b.gridRows + 1);
        EXPECT_EQ(g->GetColCount(), b.gridColumns + 1);
        EXPECT_EQ(g->Cell(1, 1), b.firstCell);
        EXPECT_EQ(f.dialog.lbShownRows->isVisible() ? f.dialog.lbShownRows->text() : QString(), b.rowsLine);
        EXPECT_EQ(f.dialog.lbShownColumns->isVisible() ? f.dialog.lbShownColumns->text() : QString(), b.columnsLine);
        EXPECT_EQ(titles, b.titles);
        EXPECT_EQ(firstTitle, b.firstTitle);
        EXPECT_LE(longest, 101);
        EXPECT_LT(mb, 150);
    }
    answering.restore();
    frmProgress = nullptr;
    EXPECT_EQ(boxes, std::vector<QString>());
}

TEST(ImportDialog, PagesOpenItThroughTheImportHook) {
    ImportDb d;
    CurrentDBDir = QFileInfo(d.path()).absolutePath() + QLatin1Char('/');
    CurrentDBName = QFileInfo(d.path()).fileName();
    d.db.exec(s("INSERT INTO AgroZones (No) VALUES (1); INSERT INTO Vegetables (ID, Name) VALUES (1, 'Ячмень')"));
    db::DataSet prices(nullptr, QStringLiteral("adtVegetableCosts"));
    for (const auto& [name, tag] : std::vector<std::pair<const char*, int>>{{"AgroZoneNo", 10}, {"VegetableName", 10}, {"CenaV", 1}}) {
        db::Field* f = prices.addField(QLatin1String(name), tag == 10 ? db::FieldType::Text : db::FieldType::Currency);
        f->setTag(tag);
    }
    const QString book = d.dir.file(QStringLiteral("цены.xlsx"));
    WriteXlsx(book, {{s("Зона"), s("Культура"), s("Цена")}, {1, s("Ячмень"), s("950,5")}});

    QWidget window;
    RegisterExcelImport(&window);
    ASSERT_TRUE(OpenImportDialog());
    frmImportExcel->ChooseOpenFile = [&](const QString&, const QString&) { return book; };
    int dropped = 0;
    ExcelImportRequest request;
    request.importKind = excel::ImportKind::VegetableCosts;
    request.dataSet = &prices;
    request.afterRowsStored = [&] { ++dropped; };
    WhenShown<TfrmImportExcel>([&](TfrmImportExcel* dlg) {
        EXPECT_EQ(dlg->ImportKind, 18);
        QTest::mouseClick(dlg->btGetPath, Qt::LeftButton);
        MapAndLoad({{s("Зона"), s("AgroZoneNo (текст)")}, {s("Культура"), s("VegetableName (текст)")},
                    {s("Цена"), s("CenaV (деньги)")}});
        QTest::mouseClick(dlg->btFormLoad, Qt::LeftButton);
        EXPECT_TRUE(dlg->bbClose->isEnabled());
        // Every kind of load ends with its count, not only the plots' load.
        ASSERT_GT(dlg->lbProtocol->count(), 0);
        EXPECT_EQ(dlg->lbProtocol->item(dlg->lbProtocol->count() - 1)->text(), s("Сохранено строк: 1, пропущено строк: 0"));
        QTest::mouseClick(dlg->bbClose, Qt::LeftButton);
    });
    EXPECT_TRUE(OpenImportDialog()(request));
    EXPECT_EQ(dropped, 1);
    EXPECT_EQ(d.rows("SELECT AgroZoneNo, VegetableID, CenaV FROM VegetableCosts"), QStringList{"1|1|950.5"});
    SetOpenImportDialogHook({});
    delete frmImportExcel;
    frmImportExcel = nullptr;
    frmRelationExcel = nullptr;
    frmLoadQuestion = nullptr;
}

// The pairs follow the workbook being loaded. After a load, the page's next workbook is offered
// the same pairs only while its paired columns bear the titles they were paired by (a column
// more is offered besides); a workbook of another layout gets lists of its own and one line on
// why, and a folder's workbook of another layout is not loaded. A table over two pages that open
// the dialog through the hook every page uses, the ways a workbook is chosen (one file, every file
// of a folder) and the second workbook's layout; in every case each value lands in its own field.
TEST(ImportDialog, ThePairsFollowTheWorkbookBeingLoaded) {
    using Pairs = std::vector<std::pair<QString, QString>>;
    struct Page {
        const char* name;
        int kind;
        const char* dataSet;
        std::vector<std::tuple<const char*, db::FieldType, const char*, int>> fields;
        int plotType;  // the plots exist beforehand, of this type (0: the load adds them)
        const char* query;
        Rows first;
        Pairs firstPairs;
        Rows same;   // the layout of `first` with a column more
        Rows other;  // another layout, each of its columns of a type some paired field takes
        Pairs otherPairs;
        QString change;
        // The query's rows: of the first workbook's plots; of the second's before it is loaded;
        // after it was loaded, of the same layout and of the other (paired anew).
        QStringList first2, untouched, afterSame, afterOther;
    };
    const QString kn = s("Кадастровый номер"), knField = s("Кадастровый номер (текст)");
    const Page pages[] = {
        {"plots",
         excel::ImportKind::Parcels,
         "adsPlotsForImport",
         {{"ID", db::FieldType::AutoInc, "Код", 0},
          {"CadastralNo2", db::FieldType::Text, "Кадастровый||номер", 10},
          {"Area", db::FieldType::Float, "Площадь||кв.м", 1},
          {"Name", db::FieldType::Text, "Наименование", 1}},
         0,
         "SELECT CadastralNo2, Area, Name FROM Parcels ORDER BY CadastralNo2",
         {{kn, s("Площадь"), s("Наименование")}, {s("61:44:1:1"), 100, s("Луг")}, {s("61:44:1:2"), 200, s("Поле")}},
         {{kn, knField}, {s("Площадь"), s("Площадь кв.м (дробное число)")}, {s("Наименование"), s("Наименование (текст)")}},
         {{kn, s("Площадь"), s("Наименование"), s("Примечание")},
          {s("61:44:1:3"), 300, s("Сад"), s("прим.")},
          {s("61:44:1:4"), 400, s("Лес"), s("прим.")}},
         {{kn, s("Площадь"), s("Адрес")}, {s("61:44:1:3"), 300, s("ул. Мира, 1")}, {s("61:44:1:4"), 400, s("ул. Мира, 2")}},
         {{kn, knField}, {s("Площадь"), s("Площадь кв.м (дробное число)")}},
         s("в столбце 3 заголовок \"Адрес\", а при сопоставлении столбцов был \"Наименование\""),
         {s("61:44:1:1|100|Луг"), s("61:44:1:2|200|Поле")},
         {},
         {s("61:44:1:3|300|Сад"), s("61:44:1:4|400|Лес")},
         {s("61:44:1:3|300|∅"), s("61:44:1:4|400|∅")}},
        {"type-5 costs",
         excel::ImportKind::Type5Costs,
         "adsType5ForImport",
         {{"CadastralNo", db::FieldType::Text, "Кадастровый||номер", 10},
          {"Cost2", db::FieldType::Float, "Стоимость", 1},
          {"SCCost2", db::FieldType::Float, "УПКС", 1}},
         5,
         "SELECT CadastralNo, Cost, SCCost FROM Parcels ORDER BY CadastralNo",
         {{kn, s("Стоимость"), s("УПКС")}, {s("61:44:1:1"), 1000, 10}, {s("61:44:1:2"), 2000, 20}},
         {{kn, knField}, {s("Стоимость"), s("Стоимость (дробное число)")}, {s("УПКС"), s("УПКС (дробное число)")}},
         {{kn, s("Стоимость"), s("УПКС"), s("Примечание")},
          {s("61:44:1:3"), 3000, 30, s("прим.")},
          {s("61:44:1:4"), 4000, 40, s("прим.")}},
         {{kn, s("УПКС"), s("Кадастровая стоимость")}, {s("61:44:1:3"), 30, 3000}, {s("61:44:1:4"), 40, 4000}},
         {{kn, knField}, {s("УПКС"), s("УПКС (дробное число)")}, {s("Кадастровая стоимость"), s("Стоимость (дробное число)")}},
         s("в столбце 2 заголовок \"УПКС\", а при сопоставлении столбцов был \"Стоимость\""),
         {s("61:44:0000001:0001|1000|10"), s("61:44:0000001:0002|2000|20")},
         {s("61:44:0000001:0003|∅|∅"), s("61:44:0000001:0004|∅|∅")},
         {s("61:44:0000001:0003|3000|30"), s("61:44:0000001:0004|4000|40")},
         {s("61:44:0000001:0003|3000|30"), s("61:44:0000001:0004|4000|40")}},
    };
    const QString screenshots = qEnvironmentVariable("VELM_SCREENSHOT_DIR");
    for (const Page& page : pages)
        for (const bool folder : {false, true})
            for (const bool sameLayout : {true, false}) {
                const std::string name = std::string(page.name) + (folder ? ", a folder" : ", one file at a time") +
                                         (sameLayout ? ", the same layout" : ", another layout");
                ImportDb d;
                CurrentDBDir = QFileInfo(d.path()).absolutePath() + QLatin1Char('/');
                CurrentDBName = QFileInfo(d.path()).fileName();
                if (page.plotType)
                    for (int i = 1; i <= 4; ++i) d.addParcel(QStringLiteral("61:44:0000001:000%1").arg(i), page.plotType);
                db::DataSet ds(nullptr, QLatin1String(page.dataSet));
                for (const auto& [field, type, label, tag] : page.fields) {
                    db::Field* f = ds.addField(QLatin1String(field), type);
                    f->setDisplayLabel(s(label));
                    f->setTag(tag);
                }
                const QString books = d.dir.file(QStringLiteral("книги"));
                QDir().mkpath(books);
                const QString first = QDir(books).filePath(QStringLiteral("1.xlsx")), second = QDir(books).filePath(QStringLiteral("2.xlsx"));
                WriteXlsx(first, page.first);
                WriteXlsx(second, sameLayout ? page.same : page.other);

                QWidget window;
                RegisterExcelImport(&window);
                ExcelImportRequest request;
                request.importKind = page.kind;
                request.dataSet = &ds;
                struct Seen {
                    int pairs = 0;
                    QString line;  // the dialog's line on why the lists were filled anew, when shown
                    QStringList columns;
                };
                std::vector<Seen> seen;
                QStringList protocol;
                // Opens the page's dialog, chooses `book`, pairs when the mapping dialog offers no
                // pairs (else keeps them) and loads.
                const auto load = [&](const QString& book, bool wholeFolder, const Pairs& pairs) {
                    frmImportExcel->ChooseOpenFile = [book](const QString&, const QString&) { return book; };
                    WhenShown<TfrmImportExcel>([&, wholeFolder](TfrmImportExcel* dlg) {
                        QTest::mouseClick(dlg->btGetPath, Qt::LeftButton);
                        (wholeFolder ? dlg->RadioButton2 : dlg->rbFile)->setChecked(true);
                        WhenShown<TfrmRelationExcel>([&](TfrmRelationExcel* m) {
                            Seen look;
                            look.pairs = m->lbExcelBase->count();
                            if (m->lbNewLayout->isVisible()) look.line = m->lbNewLayout->text();
                            for (int i = 0; i < m->lbExcel->count(); ++i) look.columns << m->lbExcel->item(i)->text();
                            seen.push_back(look);
                            if (!look.line.isEmpty() && page.kind == excel::ImportKind::Type5Costs && !screenshots.isEmpty())
                                m->grab().save(QDir(screenshots).filePath(QStringLiteral("import-mapping-new-layout.png")));
                            if (look.pairs == 0)
                                for (const auto& [column, field] : pairs) {
                                    m->lbExcel->setCurrentRow(Find(m->lbExcel, column));
                                    m->lbBase->setCurrentRow(Find(m->lbBase, field));
                                    QTest::mouseClick(m->btAdd, Qt::LeftButton);
                                }
                            EXPECT_TRUE(m->bbOk->isEnabled());
                            QTest::mouseClick(m->bbOk, Qt::LeftButton);
                        });
                        QTest::mouseClick(dlg->btFormLoad, Qt::LeftButton);
                        protocol.clear();
                        for (int i = 0; i < dlg->lbProtocol->count(); ++i) protocol << dlg->lbProtocol->item(i)->text();
                        if (dlg->isVisible()) QTest::mouseClick(dlg->bbClose, Qt::LeftButton);
                    });
                    OpenImportDialog()(request);
                };
                const QString refusal = s("*** Файл не загружен: ") + page.change;

                if (!folder) {
                    load(first, false, page.firstPairs);
                    EXPECT_EQ(d.rows(QLatin1String(page.query)), page.first2 + page.untouched) << name;
                    load(second, false, sameLayout ? Pairs{} : page.otherPairs);
                    ASSERT_EQ(seen.size(), 2u) << name;
                    if (sameLayout) {
                        EXPECT_EQ(seen[1].pairs, static_cast<int>(page.firstPairs.size())) << name;
                        EXPECT_EQ(seen[1].line, QString()) << name;
                        EXPECT_EQ(seen[1].columns, QStringList{s("Примечание")}) << name;
                    } else {
                        EXPECT_EQ(seen[1].pairs, 0) << name;
                        EXPECT_EQ(seen[1].line, s("Списки заполнены заново: ") + page.change + QLatin1Char('.')) << name;
                        EXPECT_EQ(static_cast<size_t>(seen[1].columns.size()), page.other.front().size()) << name;
                    }
                } else {
                    load(first, true, page.firstPairs);
                    ASSERT_EQ(seen.size(), 1u) << name;
                    EXPECT_EQ(protocol.contains(refusal), !sameLayout) << name << "\n" << protocol.join('\n').toStdString();
                }
                // Every value in its own field: the second workbook's where it was loaded, none where not.
                const bool secondLoaded = !folder || sameLayout;
                EXPECT_EQ(d.rows(QLatin1String(page.query)),
                          page.first2 + (!secondLoaded ? page.untouched : sameLayout ? page.afterSame : page.afterOther))
                    << name;

                SetOpenImportDialogHook({});
                delete frmImportExcel;
                frmImportExcel = nullptr;
                frmRelationExcel = nullptr;
                frmLoadQuestion = nullptr;
            }
}
