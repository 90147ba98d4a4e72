// Every page that has both an Excel export and an Excel load, over a project with rows in every
// table: the workbook the page's export writes holds the texts the page shows, and the page's own
// load takes it back without refusing a row and without changing anything.
#include "PageDriving.h"
#include "SeededProject.h"
#include "SheetReadBack.h"
#include "StartedProgram.h"
#include "TempDir.h"
#include "core/shell/FileDialogs.h"
#include "core/shell/MainWindow.h"
#include "core/shell/pages/PageBase.h"
#include "core/shell/pages/PageExchangeHooks.h"
#include "core/shell/pages/PageTable.h"
#include "core/DataMode.h"
#include "excel/forms/GridSheetLayout.h"
#include "excel/forms/formImportExcel.h"
#include "excel/forms/formRelationExcel.h"
#include "excel/import/ImportRun.h"
#include "grid/TavDBGrid.h"
#include "grid/TavField.h"
#include "grid/TavInplaceEdit.h"
#include "grid/UpdateDialog.h"
#include "model3/engine/FactorCatalogue.h"
#include "platform/AppMessageBox.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include "platform/db/Field.h"
#include "platform/db/Statement.h"
#include "WhenShown.h"
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDialog>
#include <QFileInfo>
#include <QListWidget>
#include <QRadioButton>
#include <QSpinBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <functional>
#include <map>

using namespace velm;
using namespace pagedriving;

namespace {

struct Recorder : excel::ImportObserver {
    QStringList lines;
    void protocolLine(const QString& line) override { lines << line; }
    void progressRange(int) override {}
    void progress(int, const QString&) override {}
};

// Answers the export's question "Выгрузить в Excel" with its first choice (the rows on screen).
class ExportQuestionAnswerer {
public:
    ExportQuestionAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [] {
            auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!d || !d->isVisible()) return;
            if (auto* ok = d->findChild<QPushButton*>(QStringLiteral("bbOk"))) ok->click();
            else d->reject();
        });
        timer_.start(20);
    }

private:
    QTimer timer_;
};

class ExportLoadBack : public SeededPages {
protected:
    void SetUp() override {
        startSeeded([](const QString& path) {
            // A qualitative and a quantitative factor with values on the type-3 plot and the
            // analogs, one analog not excluded: the texts the pages show for them are names,
            // "Да" and "Нет", never codes.
            db::Connection c(path);
            using namespace model3;
            const qint64 cover = AddFactor(c, FactorInput{"Покрытие", false, kUserDataSource, "", 2, false});
            const qint64 asphalt = AddFactorValue(c, cover, "асфальт", 1);
            AddFactorValue(c, cover, "грунт", 2);
            const qint64 distance = AddFactor(c, FactorInput{"Удалённость", true, kUserDataSource, "км", 2, false});
            for (const char* table : {"Type3", "Analogs"})
                c.exec(QStringLiteral("UPDATE %1 SET VID%2 = %3, FI%2 = 1, FF%4 = 2.5")
                           .arg(QLatin1String(table))
                           .arg(cover)
                           .arg(asphalt)
                           .arg(distance));
            c.exec("INSERT INTO Analogs (Exclude, Name, Area) VALUES (0, 'Аналог без исключения', 12)");
        });
    }
    void show(const PageAction& action) { showAction(action.name); }

};

// The field a load pairs with the column of an exported grid: the offered field of the same
// name, the plot's number for its formatted copy.
const db::Field* offeredField(const db::DataSet& ds, const QString& name) {
    for (const QString& n : {name, name == QLatin1String("CadastralNo2") ? QStringLiteral("CadastralNo") : QString()}) {
        const db::Field* f = n.isEmpty() ? nullptr : ds.findField(n);
        if (f && f->tag() != 0) return f;
    }
    return nullptr;
}

// Pages whose workbook is not taken back unchanged, each for a rule of its load: drop an entry
// once its page loads its own export back.
const QStringList kKnownDepartures = {
    QStringLiteral("frmRegPochvy"),  // the load appends every row as a new soil variety
    QStringLiteral("frmZorPochvy"),  // "проверьте наименование землепользования или его КЛАДР"
    QStringLiteral("frmParcels"),    // an empty number cell loads as 0; the segment is loaded by its code only
    QStringLiteral("frmType7"),      // an empty number cell loads as 0
};

}  // namespace

TEST_F(ExportLoadBack, EveryPageTakesBackItsOwnExportUnchanged) {
    int pagesLoaded = 0;
    for (TPageBase* page : RegisteredPages()) {
        if (page->Row().importKind == 0 || kKnownDepartures.contains(page->objectName())) continue;
        const PageAction& action = page->Row().actions.front();
        SCOPED_TRACE(page->objectName().toStdString());
        show(action);
        ASSERT_EQ(WndMain->CurrentPage, page);
        if (!page->tbExportExcel || !page->Grid()) continue;
        grid::TTavDBGrid* g = page->Grid();
        db::DataSet* ds = page->PageDataSet();
        ASSERT_NE(ds, nullptr);

        // The page's load: what it offers and where it loads.
        ExcelImportRequest request;
        const OpenImportDialogHook previousImport = SetOpenImportDialogHook([&request](const ExcelImportRequest& r) {
            request = r;
            return false;
        });
        page->tbLoadExcelClick();
        SetOpenImportDialogHook(previousImport);
        ASSERT_EQ(request.importKind, page->Row().importKind);
        ASSERT_NE(request.dataSet, nullptr);

        // The page's export, through its button as a user exports.
        chosenFile = projectDir.file(page->objectName() + QStringLiteral(".xlsx"));
        {
            ExportQuestionAnswerer answer;
            page->tbExportExcelClick();
        }
        ASSERT_TRUE(QFileInfo::exists(chosenFile));
        const ReadSheet sheet = ReadXlsxSheet(chosenFile);
        const int top = g->GetFixedRows();
        const int rows = sheet.lastRow() + 1 - top;
        if (rows <= 0) continue;  // the page lists nothing without a choice

        // Every shown text is in the workbook: a factor's value by its name, yes/no by its word.
        const std::vector<int> columns = excel::ExportedGridColumns(*g);
        excel::RelationList relations;
        for (int i = 0; i < int(columns.size()); ++i) {
            const grid::TTavDataColumn* dc = g->Column(columns[size_t(i)]);
            if (!dc || !dc->Field.Field) continue;
            ds->first();
            const QString text = dc->Field.GetDisplayText();
            const ReadCell* cell = sheet.at(top, i);
            const bool numeric = cell && cell->number;
            if (!numeric) EXPECT_EQ(cell ? cell->text : QString(), text) << "column " << dc->Field.FieldName.toStdString();
            if (const db::Field* f = offeredField(*request.dataSet, dc->Field.Field->fieldName()))
                relations.push_back({i + 1, f->fieldName(), sheet.text(g->Header.CaptionRow, i)});
        }
        ASSERT_FALSE(relations.empty());

        // Loaded back through the page's load: every row stored, nothing changed.
        const auto before = projectDigest();
        excel::ImportJob job;
        job.kind = request.importKind;
        job.fileName = chosenFile;
        job.databasePath = dm->ADOConnection.path();
        job.relations = relations;
        job.kladrCode = request.kladrCode;
        job.headerRow = g->Header.CaptionRow + 1;
        // As the import dialog offers it: from the row below the header row, which is the
        // export's numbered row where the grid has one there.
        job.firstRow = job.headerRow + 1;
        Recorder protocol;
        std::atomic<bool> cancel = false;
        const excel::ImportOutcome out = excel::RunImport(job, protocol, cancel);
        EXPECT_EQ(out.storedRows, rows) << protocol.lines.join(QLatin1Char('\n')).toStdString();
        QStringList numberedRows;
        for (int r = g->Header.CaptionRow + 1; r < top; ++r)
            numberedRows << QStringLiteral("Строка %1 пропущена: это строка номеров столбцов").arg(r + 1);
        EXPECT_EQ(protocol.lines.mid(0, numberedRows.size()), numberedRows);
        EXPECT_EQ(changedTables(before, projectDigest()), QStringList()) << protocol.lines.join(QLatin1Char('\n')).toStdString();
        ++pagesLoaded;
    }
    EXPECT_GE(pagesLoaded, 4);
}

// A value typed into a cell and not yet written back, then the page's export pressed with the
// mouse: the workbook and the project both hold the value on screen.
TEST_F(ExportLoadBack, AValueTypedBeforeTheExportIsPressedIsTheOneExportedAndStored) {
    showAction("aZatraty");
    TPageBase* page = qobject_cast<TPageBase*>(WndMain->CurrentPage);
    ASSERT_TRUE(page && page->tbEdit && page->tbExportExcel && page->Grid());
    grid::TTavDBGrid* g = page->Grid();
    db::DataSet* ds = page->PageDataSet();
    ASSERT_TRUE(ds && ds->isActive() && !ds->isEmpty());
    page->tbEdit->setEnabled(true);
    QTest::mouseClick(page->tbEdit, Qt::LeftButton);
    ASSERT_TRUE(page->InEditMode());
    const std::vector<int> columns = excel::ExportedGridColumns(*g);
    int exported = -1, column = -1;
    for (int i = 0; i < int(columns.size()) && column < 0; ++i) {
        const grid::TTavDataColumn* dc = g->Column(columns[size_t(i)]);
        if (dc && dc->Field.Field && dc->Field.Field->fieldName() == QLatin1String("ZV1")) {
            exported = i;
            column = columns[size_t(i)];
        }
    }
    ASSERT_GE(column, 0);
    ds->first();
    g->SetCol(column);
    QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->CellRect(column, g->Row()).center());
    ASSERT_EQ(g->Col(), column);
    QTest::keyClick(g, Qt::Key_F2);
    ASSERT_TRUE(g->EditorMode());
    g->Editor->selectAll();
    QTest::keyClicks(g->Editor, QStringLiteral("777"));

    chosenFile = projectDir.file(QStringLiteral("typed.xlsx"));
    {
        ExportQuestionAnswerer answer;
        QTest::mouseClick(page->tbExportExcel, Qt::LeftButton);
    }
    ASSERT_TRUE(QFileInfo::exists(chosenFile));
    EXPECT_EQ(ReadXlsxSheet(chosenFile).text(g->GetFixedRows(), exported), QStringLiteral("777"));
    EXPECT_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT ZV1 FROM Zatraty ORDER BY ID LIMIT 1")).toDouble(), 777.0);
    ASSERT_FALSE(shown.empty());
    EXPECT_TRUE(shown.back().startsWith(QStringLiteral("Выгрузка завершена"))) << shown.back().toStdString();
}

namespace {
int ItemWithText(QListWidget* list, const QString& text) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().simplified() == text) return i;
    return -1;
}

// The field offered under that caption: its text is the caption and the field's kind in brackets.
int ItemStartingWith(QListWidget* list, const QString& start) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().startsWith(start)) return i;
    return -1;
}
}  // namespace

// The all-plots page's own export loaded back through its load button, over a project with
// type-3 values: the delete-or-add question answered, then "Да" to the question about the values,
// which the load asks before its first change. The values go only with a load that runs, together
// with its rows, and the change history records that load; "Отмена" at the delete-or-add question
// asks nothing and leaves the project as it was, with no protocol and no history row.
TEST_F(ExportLoadBack, TheType3ValuesGoOnlyWithAPlotsLoadThatRuns) {
    showAction("aParcels");
    TPageBase* page = shownPage();
    ASSERT_TRUE(page && page->Grid() && page->tbLoadExcel);
    grid::TTavDBGrid* g = page->Grid();
    chosenFile = projectDir.file(QStringLiteral("plots.xlsx"));
    {
        ExportQuestionAnswerer answer;
        page->tbExportExcelClick();
    }
    ASSERT_TRUE(QFileInfo::exists(chosenFile));
    // The columns' titles stand in the export's top caption row (a title without a group above it
    // stands from there down); its records start below the grid's fixed rows.
    const int titleRow = 1;
    const int firstRecordRow = g->GetFixedRows() + 1;
    // The columns a user pairs, each with the field of the same caption.
    const QStringList paired = {QStringLiteral("Кадастровый номер"), QStringLiteral("КС действующая (руб.)"),
                                QStringLiteral("Поправка (%)"),      QStringLiteral("Поправка (руб.)"),
                                QStringLiteral("Площадь ЗУ (м2)"),    QStringLiteral("Наименование")};
    const ReadSheet sheet = ReadXlsxSheet(chosenFile);
    for (const QString& title : paired) {
        bool found = false;
        for (const auto& [at, cell] : sheet.cells) found = found || (at.first == titleRow - 1 && cell.text == title);
        ASSERT_TRUE(found) << title.toStdString();
    }

    enum class Answer { Cancel, Add, DeleteFirst };
    struct Case {
        const char* name;
        Answer answer;
        bool kept;
    };
    const Case cases[] = {{"Отмена at the delete-or-add question", Answer::Cancel, true},
                          {"added to the plots", Answer::Add, false},
                          {"the plots deleted before loading", Answer::DeleteFirst, false}};
    const auto scalar = [](const char* sql) { return dm->ADOConnection.scalar(QString::fromUtf8(sql)).toString(); };
    const char* const valued = "SELECT COUNT(SCCost) || '/' || COUNT(Cost) FROM Parcels WHERE CalcNo = 3";
    const char* const loads = "SELECT COUNT(*) FROM Logs l JOIN Operations o ON o.ID = l.OperationID WHERE o.ProgName = 'tbLoadExcel'";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        dm->ADOConnection.exec(QStringLiteral("UPDATE Parcels SET SCCost = 12.5, Cost = 125 WHERE CalcNo = 3"));
        Type3CostsCalculated = true;
        const QString before = scalar(valued);
        ASSERT_NE(before, QStringLiteral("0/0"));
        const QString loadsBefore = scalar(loads);
        const auto digestBefore = projectDigest();
        const size_t shownBefore = shown.size();
        int protocolLines = -1;

        frmImportExcel->ChooseOpenFile = [this](const QString&, const QString&) { return chosenFile; };
        WhenShown<TfrmImportExcel>([&](TfrmImportExcel* dlg) {
            QTest::mouseClick(dlg->btGetPath, Qt::LeftButton);
            dlg->udRowHeader->setValue(titleRow);
            dlg->udRowLoad->setValue(firstRecordRow);
            WhenShown<TfrmRelationExcel>([&](TfrmRelationExcel* d) {
                // The pairs of the last load stay for a workbook of the same layout: made anew.
                while (d->lbExcelBase->count() > 0) {
                    d->lbExcelBase->setCurrentRow(0);
                    QTest::mouseClick(d->btDel, Qt::LeftButton);
                }
                for (const QString& title : paired) {
                    d->lbExcel->setCurrentRow(ItemWithText(d->lbExcel, title));
                    d->lbBase->setCurrentRow(ItemStartingWith(d->lbBase, title + QStringLiteral(" (")));
                    EXPECT_TRUE(d->btAdd->isEnabled()) << title.toStdString();
                    QTest::mouseClick(d->btAdd, Qt::LeftButton);
                }
                EXPECT_EQ(d->lbExcelBase->count(), paired.size());
                QTest::mouseClick(d->bbOk, Qt::LeftButton);
            });
            WhenShown<TfrmLoadQuestion>([&](TfrmLoadQuestion* q) {
                if (c.answer == Answer::Cancel) {
                    QTest::mouseClick(q->bbCancel, Qt::LeftButton);
                    return;
                }
                (c.answer == Answer::DeleteFirst ? q->rbDel : q->rbAdd)->setChecked(true);
                QTest::mouseClick(q->bbOk, Qt::LeftButton);
            });
            QTest::mouseClick(dlg->btFormLoad, Qt::LeftButton);
            protocolLines = dlg->lbProtocol->lineCount();
            if (dlg->isVisible()) dlg->reject();
        });
        QTest::mouseClick(page->tbLoadExcel, Qt::LeftButton);

        // The load asks about the type-3 values before its first change; a load cancelled before
        // it changes anything asks nothing.
        if (c.kept) {
            EXPECT_EQ(shown.size(), shownBefore) << "nothing changed, nothing asked";
        } else {
            ASSERT_GT(shown.size(), shownBefore);
            EXPECT_EQ(shown[shownBefore], QStringLiteral("При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?"));
        }
        if (c.kept) {
            EXPECT_EQ(scalar(valued).toStdString(), before.toStdString());
            EXPECT_TRUE(Type3CostsCalculated) << "the next change asks again";
            EXPECT_EQ(protocolLines, 0);
            EXPECT_EQ(scalar(loads).toStdString(), loadsBefore.toStdString());
            EXPECT_EQ(changedTables(digestBefore, projectDigest()), QStringList());
        } else {
            EXPECT_EQ(scalar(valued).toStdString(), "0/0");
            EXPECT_FALSE(Type3CostsCalculated);
            EXPECT_GT(protocolLines, 0);
            EXPECT_EQ(scalar(loads).toInt(), loadsBefore.toInt() + 1);
            EXPECT_GT(dm->ADOConnection.scalar(QStringLiteral("SELECT COUNT(*) FROM Parcels")).toInt(), 0) << "the plots loaded back";
        }
    }
}

namespace {
int ItemContaining(QListWidget* list, const QString& part) {
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->text().contains(part)) return i;
    return -1;
}
}  // namespace

// A factor of a valued type-3 plot changed on "Участки в разрезе факторов стоимости" by each way
// in (typed, pasted, group modification, the factor load): the value the models gave for the old
// factor goes, after the question every other change of a model's input asks ("Да" here).
TEST_F(ExportLoadBack, AFactorChangedOnAValuedType3PlotByAnyWayDropsItsValue) {
    const qint64 distance = dm->ADOConnection.scalar(QStringLiteral("SELECT ID FROM Factors WHERE Name = 'Удалённость'")).toLongLong();
    ASSERT_GT(distance, 0);
    const QString factor = QStringLiteral("FF%1").arg(distance);
    const QString question = QStringLiteral("При изменении данных будут удалены значения УПКС по 3 ВР. Сохранить изменения?");
    // Plot 3 is the project's type-3 plot.
    dm->ADOConnection.exec(QStringLiteral("DELETE FROM Type3; INSERT INTO Type3 (ParcelID) VALUES (3)"));
    showAction("aFactorsData");
    TPageBase* page = shownPage();
    ASSERT_TRUE(page && page->Grid() && page->tbEdit && page->tbModify && page->tbLoadExcel);
    grid::TTavDBGrid* g = page->Grid();
    db::DataSet* ds = page->PageDataSet();
    const int col = columnOf(*g, factor.toLatin1().constData());
    ASSERT_GE(col, 0);
    const auto storedDistance = [&] {
        return dm->ADOConnection.scalar(QStringLiteral("SELECT %1 FROM Type3 WHERE ParcelID = 3").arg(factor)).toDouble();
    };

    // The workbook of the load: the page's own export while the plot's distance was 7.25.
    dm->ADOConnection.exec(QStringLiteral("UPDATE Type3 SET %1 = 7.25").arg(factor));
    ds->requery();
    chosenFile = projectDir.file(QStringLiteral("factors.xlsx"));
    {
        ExportQuestionAnswerer answer;
        page->tbExportExcelClick();
    }
    ASSERT_TRUE(QFileInfo::exists(chosenFile));
    const ReadSheet sheet = ReadXlsxSheet(chosenFile);
    QString factorTitle;
    for (const auto& [at, cell] : sheet.cells)
        if (at.first == g->Header.CaptionRow && cell.text.contains(QStringLiteral("Удалённость"))) factorTitle = cell.text;
    ASSERT_FALSE(factorTitle.isEmpty());

    const auto load = [&] {
        frmImportExcel->ChooseOpenFile = [this](const QString&, const QString&) { return chosenFile; };
        WhenShown<TfrmImportExcel>([&](TfrmImportExcel* dlg) {
            QTest::mouseClick(dlg->btGetPath, Qt::LeftButton);
            dlg->udRowHeader->setValue(g->Header.CaptionRow + 1);
            dlg->udRowLoad->setValue(g->GetFixedRows() + 1);
            WhenShown<TfrmRelationExcel>([&](TfrmRelationExcel* d) {
                while (d->lbExcelBase->count() > 0) {
                    d->lbExcelBase->setCurrentRow(0);
                    QTest::mouseClick(d->btDel, Qt::LeftButton);
                }
                for (const QString& title : {QStringLiteral("Кадастровый номер"), factorTitle}) {
                    d->lbExcel->setCurrentRow(ItemWithText(d->lbExcel, title.simplified()));
                    d->lbBase->setCurrentRow(ItemContaining(d->lbBase, title.section(QLatin1Char(' '), 0, 0)));
                    EXPECT_TRUE(d->btAdd->isEnabled()) << title.toStdString();
                    QTest::mouseClick(d->btAdd, Qt::LeftButton);
                }
                QTest::mouseClick(d->bbOk, Qt::LeftButton);
            });
            QTest::mouseClick(dlg->btFormLoad, Qt::LeftButton);
            if (dlg->isVisible()) dlg->reject();
        });
        QTest::mouseClick(page->tbLoadExcel, Qt::LeftButton);
    };
    struct Way {
        const char* name;
        std::function<void()> change;  // sets the plot's distance to 7.25
    };
    const Way ways[] = {
        {"typed",
         [&] {
             ASSERT_TRUE(ds->locate("ParcelID", 3));
             ASSERT_NO_FATAL_FAILURE(openCellEditor(*page, col));
             QTest::keyClicks(g->Editor, QStringLiteral("7.25"));
             page->EndEditMode();
         }},
        {"pasted",
         [&] {
             ASSERT_TRUE(ds->locate("ParcelID", 3));
             QTest::mouseClick(page->tbEdit, Qt::LeftButton);
             g->setFocus();
             g->MoveColRow(col, g->Row(), true, true);
             QGuiApplication::clipboard()->setText(QStringLiteral("7.25\n"));
             QTest::keyClick(g, Qt::Key_V, Qt::ControlModifier);
             page->EndEditMode();
         }},
        {"group modification",
         [&] {
             bool offered = false;
             QTimer::singleShot(0, [&] {
                 grid::TfrmUpdate* dialog = grid::frmUpdate;
                 const int item = dialog->cbFields->findText(QStringLiteral("Удалённость"), Qt::MatchContains);
                 offered = item >= 0;
                 if (offered) {
                     dialog->cbFields->setCurrentIndex(item);
                     emit dialog->cbFields->activated(item);
                     dialog->cbValue->setEditText(QStringLiteral("7.25"));
                     QTest::mouseClick(dialog->bbOk, Qt::LeftButton);
                 }
                 if (dialog->isVisible()) dialog->BitBtn2Click();
             });
             QTest::mouseClick(page->tbModify, Qt::LeftButton);
             EXPECT_TRUE(offered);
         }},
        {"loaded from the workbook", load},
    };
    for (const bool yes : {true, false}) {
        // "Нет" to the type-3 question, "Да" to every other.
        const MessageBoxHook before = SetMessageBoxHook([&](const QString& text, int kind) {
            shown.push_back(text);
            const int asks = kind & ~MB_DEFBUTTON2;
            if (text == question) return yes ? int(ID_YES) : int(ID_NO);
            return asks == MB_QUESTION || asks == MB_ERROR_YESNO ? int(ID_YES) : int(ID_OK);
        });
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(way.name) + (yes ? ", Да" : ", Нет"));
            // Valued by the model of the subgroup of a distance of 16.8.
            dm->ADOConnection.exec(QStringLiteral("UPDATE Type3 SET %1 = 16.8").arg(factor));
            dm->ADOConnection.exec(QStringLiteral("UPDATE Parcels SET SCCost = 523.29, Cost = 10465.8 WHERE ID = 3"));
            Type3CostsCalculated = true;
            ds->requery();
            shown.clear();
            way.change();
            EXPECT_EQ(std::count(shown.begin(), shown.end(), question), 1) << (shown.empty() ? "" : shown.front().toStdString());
            if (yes) {
                EXPECT_DOUBLE_EQ(storedDistance(), 7.25);
                EXPECT_TRUE(dm->ADOConnection.scalar(QStringLiteral("SELECT SCCost FROM Parcels WHERE ID = 3")).isNull());
                EXPECT_TRUE(dm->ADOConnection.scalar(QStringLiteral("SELECT Cost FROM Parcels WHERE ID = 3")).isNull());
                EXPECT_FALSE(Type3CostsCalculated) << "nothing left to erase: the next change asks nothing";
            } else {
                // The old factor with its value.
                EXPECT_DOUBLE_EQ(storedDistance(), 16.8);
                EXPECT_DOUBLE_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT SCCost FROM Parcels WHERE ID = 3")).toDouble(), 523.29);
                EXPECT_TRUE(Type3CostsCalculated);
            }
            // The other types keep theirs.
            EXPECT_DOUBLE_EQ(dm->ADOConnection.scalar(QStringLiteral("SELECT SCCost FROM Parcels WHERE ID = 2")).toDouble(), 500);
        }
        SetMessageBoxHook(before);
    }
}
