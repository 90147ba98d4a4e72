// The type-3 page in its calculation mode over a generated project (N type-3 plots with eight
// numeric and two qualitative factors, one grouping split by the first factor): from the ribbon
// action to the first paint of the grid with the grouping's root chosen (every plot listed),
// against the raw ordered key query of the same list stepped to the end; sorted by TotalCost,
// against the same work done plainly (unsorted keys, std::sort, the first screen by key).
// Best of the runs, the measures interleaved in each run.
//
//   bench_type3_page [--plots 100000] [--runs 5]
#include "BenchWindow.h"
#include "DataCheck.h"
#include "PlainSortedKeys.h"
#include "core/DataMode.h"
#include "core/DataModuleFunctions.h"
#include "core/shell/MainWindow.h"
#include "core/schema/TemplateFile.h"
#include "core/shell/formLogin.h"
#include "grid/TavDBGrid.h"
#include "model3/engine/BreakRanges.h"
#include "model3/engine/FactorCatalogue.h"
#include "model3/engine/Groupings.h"
#include "model3/pages/Model3Pages.h"
#include "model3/pages/formType3.h"
#include "platform/AppMessageBox.h"
#include "platform/db/DataSet.h"
#include "platform/db/Statement.h"
#include "registers/calc/RegisterList.h"
#include <QAction>
#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <string>

using namespace velm;
using namespace velm::model3;

namespace {

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

void generate(const QString& path, int plots) {
    schema::WriteTemplate(path);
    db::Connection c(path);
    std::vector<qint64> numeric, qualitative;
    for (int i = 1; i <= 8; ++i)
        numeric.push_back(AddFactor(c, FactorInput{QStringLiteral("Фактор %1").arg(i), true, kUserDataSource, "м", 2, true}));
    for (int i = 1; i <= 2; ++i) {
        qualitative.push_back(AddFactor(c, FactorInput{QStringLiteral("Признак %1").arg(i), false, kUserDataSource, "", 2, true}));
        for (int v = 1; v <= 5; ++v) AddFactorValue(c, qualitative.back(), QStringLiteral("Значение %1").arg(v), v);
    }
    db::Transaction t(c);
    c.exec(QStringLiteral("UPDATE ProjectData2 SET VarValue = '3400000000000' WHERE VarName = 'KLADR'"));
    c.exec(QStringLiteral("INSERT INTO Segments (NameVRI, CodeCalcVRI, SegmentNo) VALUES ('Жилье', '2', 2)"));
    // The statement holds printf formats: it is put together by concatenation, not QString::arg.
    c.exec(QString::fromStdString(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(plots) + ") "
        "INSERT INTO Parcels (ID, CadastralNo, CadastralNo2, CalcNo, Area, KLADR, SegmentID, SCCost, Cost, "
        "CurCost, Servitut, ServitutPercent, AvSCCost) "
        "SELECT i, printf('34:%02d:%07d:%04d', 1 + i % 40, i / 100, i % 100), "
        "printf('34:%02d:%07d:%04d', 1 + i % 40, i / 100, i % 100), 3, 100 + (i * 37) % 40000, "
        "'34' || printf('%03d', 1 + i % 40) || '00000000', 1, (i * 13) % 500 / 3.0, NULL, "
        "(i * 11) % 800000 / 3.0, CASE WHEN i % 17 = 0 THEN 100 END, CASE WHEN i % 19 = 0 THEN 10 END, "
        "CASE WHEN i % 23 = 0 THEN 40 END FROM n"));
    QString values = QStringLiteral("ParcelID");
    QString select = QStringLiteral("ID");
    for (size_t k = 0; k < numeric.size(); ++k) {
        values += QStringLiteral(", FF%1").arg(numeric[k]);
        select += QStringLiteral(", (ID * %1) % 1000 / 10.0").arg(7 + 2 * k);
    }
    for (size_t k = 0; k < qualitative.size(); ++k) {
        values += QStringLiteral(", FI%1, VID%1").arg(qualitative[k]);
        select += QStringLiteral(", 1 + (ID + %1) % 5, (SELECT ID FROM FQValues WHERE FactorID = %2 AND FCode = 1 + (Parcels.ID + %1) % 5)")
                      .arg(k)
                      .arg(qualitative[k]);
    }
    c.exec(QStringLiteral("INSERT INTO Type3 (%1) SELECT %2 FROM Parcels").arg(values, select));
    t.commit();
    const qint64 grouping = CreateGrouping(c, QStringLiteral("Поселения"));
    WriteBreakRanges(c, grouping, numeric[0], {{1, 0, 50}, {2, 50, 100}});
    BuildSubgroups(c, grouping);

    // Before anything is timed: a sample of the plots carries the number, code and figures it
    // was generated with, its first factor included.
    using namespace benchdata;
    const std::string sql = "SELECT Parcels.ID, CadastralNo, KLADR, Area, FF" + std::to_string(numeric[0]) +
                            " FROM Parcels JOIN Type3 ON Type3.ParcelID = Parcels.ID WHERE Parcels.ID IN (1, " +
                            std::to_string(plots / 2) + ", " + std::to_string(plots) + ")";
    CheckRows(c.handle(), sql.c_str(), [](sqlite3_stmt* st) {
        const long long i = sqlite3_column_int64(st, 0);
        const std::string number = ColumnText(st, 1), kladr = ColumnText(st, 2);
        Require(number == "34:" + Padded(1 + i % 40, 2) + ":" + Padded(i / 100, 7) + ":" + Padded(i % 100, 4) &&
                    IsCadastralNumber(number), "a plot's cadastral number", number);
        Require(kladr == "34" + Padded(1 + i % 40, 3) + "00000000" && IsAddressCode(kladr), "a plot's KLADR", kladr);
        Require(sqlite3_column_double(st, 3) == double(100 + (i * 37) % 40000), "a plot's area", ColumnText(st, 3));
        Require(sqlite3_column_double(st, 4) == double((i * 7) % 1000) / 10.0, "a plot's first factor", ColumnText(st, 4));
    }, 3);
}

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int plots = 100000, runs = 5;
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--plots") plots = std::atoi(argv[i + 1]);
        if (QByteArray(argv[i]) == "--runs") runs = std::atoi(argv[i + 1]);
    }
    SetMessageBoxHook([](const QString& text, int) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        return int(ID_OK);
    });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("type3.velm"));
    generate(path, plots);

    Tdm module;
    if (!OpenBenchProject(module, path)) return 1;
    const std::unique_ptr<TWndMain> shown = ShowBenchWindow(RegisterModel3Pages);
    TWndMain& window = *shown;
    QAction* action = window.Action(QStringLiteral("aType3Calc"));
    action->setEnabled(true);

    double best[5] = {1e18, 1e18, 1e18, 1e18, 1e18}, first = 0;
    int listed = 0, keys = 0, rows = 0;
    for (int run = 0; run < runs; ++run) {
        // The page: from the action to the painted grid, the list read anew every time.
        if (frmType3 && frmType3->PageDataSet()) frmType3->PageDataSet()->close();
        QElapsedTimer t;
        t.start();
        action->trigger();
        frmType3->Grid()->repaint();
        QApplication::processEvents();
        const double page = ms(t);
        if (run == 0) first = page;
        best[1] = std::min(best[1], page);
        listed = frmType3->PageDataSet()->recordCount();

        // Baseline: the same list (the root's condition, the database's order) as its raw
        // ordered key query, stepped to the end.
        t.restart();
        registers::ListRequest r;
        r.calcType = 3;
        r.bySubgroup = true;
        r.plotCondition = GroupWhereClause(frmType3->tv->currentItem()->data(0, Qt::UserRole).toLongLong());
        const registers::ListQuery q = registers::BuildRegisterList(dm->ADOConnection, registers::ReadRegisterSettings(dm->ADOConnection), r);
        db::Statement st = dm->ADOConnection.prepare(q.orderedKeySql());
        registers::BindParams(st, q.params);
        keys = 0;
        while (st.step()) ++keys;
        best[0] = std::min(best[0], ms(t));

        // The list statement itself, every column of every row stepped through the C API.
        t.restart();
        db::Statement all = dm->ADOConnection.prepare(q.sql);
        registers::BindParams(all, q.params);
        rows = 0;
        while (all.step()) {
            for (int i = 0; i < all.columnCount(); ++i) all.value(i);
            ++rows;
        }
        best[2] = std::min(best[2], ms(t));

        // Sorted by a computed column (a header click): the page re-reads its list, against the
        // same work done plainly (unsorted keys with their totals, std::sort, the first screen
        // read by key).
        t.restart();
        r.sortField = QStringLiteral("TotalCost");
        r.sortAscending = false;
        const registers::ListQuery sorted =
            registers::BuildRegisterList(dm->ADOConnection, registers::ReadRegisterSettings(dm->ADOConnection), r);
        PlainSortedKeysAndFirstScreen(dm->ADOConnection.handle(), sorted.sql, sorted.keyColumn, QStringLiteral("TotalCost"),
                                      true, 40, [&](sqlite3_stmt* st) { BindNamedParams(st, sorted.params); });
        best[3] = std::min(best[3], ms(t));
        grid::TTavDBGrid* g = frmType3->Grid();
        t.restart();
        g->SortFieldName = QStringLiteral("TotalCost");
        g->SortAscending = false;
        frmType3->OpenListKeeping(false);
        g->repaint();
        QApplication::processEvents();
        best[4] = std::min(best[4], ms(t));
        g->SortFieldName.clear();
    }
    std::printf("type-3 plots: %d (page lists %d, key query %d, list query %d), factors 10\n", plots, listed, keys, rows);
    std::printf("raw list query, all rows and columns:   %8.1f ms\n", best[2]);
    std::printf("raw ordered key query:                  %8.1f ms\n", best[0]);
    std::printf("calculation mode painted (best):        %8.1f ms  (%.2fx the list query, %.2fx the key query)\n", best[1],
                best[1] / best[2], best[1] / best[0]);
    std::printf("calculation mode painted (first, cold): %8.1f ms  (%.2fx the list query)\n", first, first / best[2]);
    std::printf("plain sort by TotalCost + first screen: %8.1f ms\n", best[3]);
    std::printf("sorted by TotalCost, painted:           %8.1f ms  (%.2fx the plain sort)\n", best[4], best[4] / best[3]);
    dm = nullptr;
    WndMain = nullptr;
    return 0;
}
