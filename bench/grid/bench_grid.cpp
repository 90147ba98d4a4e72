// The data grid over a list of a million plots: open and first paint, paging, a full repaint of
// the visible rows, and a find that matches only the last record against the same dataset
// walked without a grid; also how fast the find's cancel button stops it. Prints times and peak
// memory.
//
//   bench_grid [--rows N] [--pages N]      (default 1,000,000 rows; 3,000 pages)
#include "grid/DbGridDataSet.h"
#include "grid/FindDialog.h"
#include "grid/TavDBGrid.h"
#include "platform/AppMessageBox.h"
#include "DataCheck.h"
#include "platform/db/Connection.h"
#include "platform/db/DataSet.h"
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QFrame>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <sys/resource.h>
#include <vector>

using namespace velm;
using namespace velm::grid;

namespace {

// `ID > 0` selects every generated plot, because AUTOINCREMENT keys start at 1.
const char* kListSql =
    "SELECT ID, CadastralNo, Area, KLADR, CalcNo, Name, Address, SCCost, Cost FROM Parcels WHERE ID > 0";
// The generated numbers all start with "36:", so only the last plot can carry this number. Both
// finds therefore walk the whole dataset before they match.
const QString kLastNumber = QStringLiteral("99:99:9999999:9999");

void generate(db::Connection& c, int rows) {
    c.exec("CREATE TABLE Parcels (ID INTEGER PRIMARY KEY AUTOINCREMENT, CadastralNo VARCHAR(40), Area DOUBLE, "
           "KLADR VARCHAR(20), CalcNo INTEGER, Name VARCHAR(255), Address VARCHAR(255), SCCost DOUBLE, Cost DOUBLE)");
    // One transaction and one prepared statement serve every row. `reset` after each `exec` lets
    // the same statement be bound again.
    db::Transaction tx(c);
    db::Statement st = c.prepare(
        "INSERT INTO Parcels (CadastralNo, Area, KLADR, CalcNo, Name, Address, SCCost, Cost) "
        "VALUES (?1, ?2, '3600000100000', ?3, 'Для ведения личного подсобного хозяйства', ?4, ?5, ?6)");
    for (int i = 0; i < rows; ++i) {
        // For example, i = 1234 gives "36:11:0050001:0235": 1234 % 34 + 1 = 11, 50000 + 1 = 50001
        // padded to seven digits, and 234 + 1 = 235 padded to four.
        const QString number = i == rows - 1 ? kLastNumber
                                             : QStringLiteral("36:%1:%2:%3").arg(i % 34 + 1, 2, 10, QLatin1Char('0'))
                                                   .arg(50000 + i / 1000, 7, 10, QLatin1Char('0')).arg(i % 1000 + 1, 4, 10, QLatin1Char('0'));
        const double area = 600 + (i * 7919) % 5000;
        const double sc = 120.5 + (i % 97);
        // Cost is bound as SCCost × Area, the exact product that the check after generation
        // requires.
        st.bind(1, number).bind(2, area).bind(3, i % 7 + 1)
            .bind(4, QStringLiteral("Воронежская обл., с. Новое, ул. Садовая, д. %1").arg(i % 300 + 1))
            .bind(5, sc).bind(6, sc * area);
        st.exec();
        st.reset();
    }
    tx.commit();
}

// Counts the paint events the grid really received.
struct PaintCounter : QObject {
    int count = 0;
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint) ++count;
        // Returning false lets every event reach the viewport; the filter only counts paints.
        return false;
    }
};

double ms(const QElapsedTimer& t) { return double(t.nsecsElapsed()) / 1e6; }

long peakMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // `ru_maxrss` is read as kilobytes, as Linux reports it, so dividing by 1024 gives MB.
    return u.ru_maxrss / 1024;
}

// The vector is taken by value, so sorting leaves the caller's vector untouched. For an even size
// the upper middle is used (element 100 of 200), and an empty vector gives 0.
double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    // The platform defaults to offscreen unless one is set, and it must be set before QApplication
    // exists so the bench runs without a display.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    int rows = 1000000, pages = 3000;
    // `i + 1 < argc` guarantees that each flag has a value after it. A non-numeric value makes
    // `atoi` return 0.
    for (int i = 1; i + 1 < argc; ++i) {
        if (QByteArray(argv[i]) == "--rows") rows = std::atoi(argv[i + 1]);
        if (QByteArray(argv[i]) == "--pages") pages = std::atoi(argv[i + 1]);
    }
    // Every message box answers OK at once, so no dialog waits for a user during the timed steps.
    SetMessageBoxHook([](const QString&, int) { return int(ID_OK); });
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.velm"));
    {
        db::Connection gen(path, db::Connection::Mode::ReadWriteCreate);
        QElapsedTimer t;
        t.start();
        generate(gen, rows);
        std::printf("generated %d plots in %.0f ms\n", rows, ms(t));
    }
    db::Connection conn(path);
    // Before anything is timed: the plots are those generated, the only match of the find last.
    benchdata::CheckPlots(conn.handle(), rows, ", Area, SCCost, Cost", [&](sqlite3_stmt* st) {
        // IDs are assigned 1, 2, … in insert order, so ID − 1 is the generation index used to
        // recompute the area.
        const long long i = sqlite3_column_int64(st, 0) - 1;
        benchdata::Require(sqlite3_column_double(st, 3) == double(600 + (i * 7919) % 5000), "a plot's area",
                           benchdata::ColumnText(st, 3));
        benchdata::Require(sqlite3_column_double(st, 5) == sqlite3_column_double(st, 3) * sqlite3_column_double(st, 4),
                           "a plot's value", benchdata::ColumnText(st, 5));
        if (i == rows - 1)
            benchdata::Require(benchdata::ColumnText(st, 1) == kLastNumber.toStdString(), "the last plot's number");
    });
    // This is taken before the dataset opens, so the difference to the final peak is what the
    // dataset and grid add.
    const long baseMb = peakMb();

    // Open and first paint.
    QElapsedTimer t;
    t.start();
    db::DataSet ds(&conn, QStringLiteral("adsParcels"));
    ds.setSql(QString::fromUtf8(kListSql));
    ds.open();
    // `t` keeps running, so the first-paint time below includes this open.
    const double openMs = ms(t);
    DbGridDataSet view(ds);
    TTavDBGrid grid;
    grid.setObjectName(QStringLiteral("DBParcels"));
    grid.setFrameShape(QFrame::NoFrame);
    grid.resize(1200, 800);
    const int n = int(view.fields().size());
    // Column 0 is extra and not bound to a field, so field i goes into grid column i + 1.
    grid.SetColCount(n + 1);
    grid.SetFixedRows(2);
    grid.Column(0)->Field.SetKind(6);
    for (int i = 0; i < n; ++i) {
        grid.Column(i + 1)->Field.SetField(view.fields()[size_t(i)]);
        grid.SetColWidth(i + 1, grid.ZeroWidth() * 16);
    }
    grid.SetDataSource(&view);
    PaintCounter paints;
    // The filter sits on the viewport because that is where the grid's paint events arrive.
    grid.viewport()->installEventFilter(&paints);
    grid.show();
    QApplication::processEvents();
    // `repaint` paints synchronously, and the grab confirms that the paint produced an image.
    grid.viewport()->repaint();
    const QImage first = grid.viewport()->grab().toImage();
    const double firstPaintMs = ms(t);
    const int visible = grid.Link.BufferCount();

    // A full repaint of the visible rows, several times.
    std::vector<double> repaints;
    // The count is reset so `repaintEvents` covers only the 200 timed repaints.
    paints.count = 0;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer r;
        r.start();
        grid.viewport()->repaint();
        repaints.push_back(ms(r));
    }

    const int repaintEvents = paints.count;
    paints.count = 0;

    // Paging: Page Down from the first record, each page repainted at once; then Ctrl+End.
    std::vector<double> paging;
    grid.setFocus();
    // Paging stops early once the current record reaches the record count, the last record.
    for (int i = 0; i < pages && ds.recNo() < ds.recordCount(); ++i) {
        QElapsedTimer p;
        p.start();
        grid.KeyDown(Qt::Key_PageDown, Qt::NoModifier);
        paging.push_back(ms(p));
    }
    const int pagedTo = ds.recNo();
    const int pagingEvents = paints.count;
    QElapsedTimer e;
    e.start();
    grid.KeyDown(Qt::Key_End, Qt::ControlModifier);
    const double toEndMs = ms(e);
    const bool atEnd = ds.recNo() == ds.recordCount();
    // This returns to the first record so that the find that follows walks from the start.
    grid.KeyDown(Qt::Key_Home, Qt::ControlModifier);

    // Find the only match, in the last record, against the bare walk of the same dataset.
    db::Field* number = ds.findField(QStringLiteral("CadastralNo"));
    // Both the needle and each field are upper-cased, making the bare walk's comparison case-blind
    // in the same way as the find's.
    const QString needle = kLastNumber.toUpper();
    QElapsedTimer b;
    b.start();
    int bareFound = 0;
    // The bare walk runs between disable/enableControls, as the baseline without the grid.
    ds.disableControls();
    for (ds.first(); !ds.eof(); ds.next())
        if (FindMatches(needle, number->displayText().toUpper(), FindCompare::WholeField, true)) {
            bareFound = ds.recNo();
            break;
        }
    ds.enableControls();
    const double bareMs = ms(b);
    ds.first();

    TfrmFind find;
    find.Grid = &grid;
    find.TabControlChange();
    find.cbWhere->setCurrentIndex(find.cbWhere->findText(QStringLiteral("CadastralNo")));
    find.TabControlChange();
    find.cbCompare->setCurrentIndex(int(FindCompare::WholeField));
    find.cbFind->setEditText(kLastNumber);
    // cbFindChange is called after each edit so the dialog takes up the new search text.
    find.cbFindChange();
    QElapsedTimer f;
    f.start();
    const bool found = find.btFindClick();
    const double findMs = ms(f);
    const int foundAt = ds.recNo();

    // Cancel: press "Отмена" 300 ms into a search for something that is not there.
    find.cbFind->setEditText(QStringLiteral("нет такого номера"));
    find.cbFindChange();
    QElapsedTimer c;
    // The press happens only if the event loop runs during `btFindClick`. If it never fires, `c`
    // stays invalid and the cancel time prints as −1.
    QTimer::singleShot(300, &find, [&] {
        c.start();
        find.btCancelClick();
    });
    find.btFindClick();
    const double cancelMs = c.isValid() ? ms(c) : -1;
    // The record the cancelled search stopped on shows how far it got in 300 ms plus the time to
    // stop.
    const int cancelledAt = ds.recNo();

    std::printf("rows %d, visible rows %d, first paint %s\n", rows, visible, first.isNull() ? "none" : "ok");
    std::printf("| measure | result | goal |\n|---|---|---|\n");
    std::printf("| open (dataset) | %.0f ms | |\n", openMs);
    std::printf("| open and first paint | %.0f ms | under 1 s |\n", firstPaintMs);
    std::printf("| full repaint of the visible rows (%d paints) | median %.2f ms, max %.2f ms | under 16 ms |\n",
                repaintEvents, median(repaints), *std::max_element(repaints.begin(), repaints.end()));
    std::printf("| Page Down with repaint (%zu pages, %d paints, to record %d) | median %.2f ms, max %.2f ms | |\n",
                paging.size(), pagingEvents, pagedTo, median(paging),
                paging.empty() ? 0.0 : *std::max_element(paging.begin(), paging.end()));
    std::printf("| Ctrl+End to the last record with repaint | %.2f ms (%s) | |\n", toEndMs, atEnd ? "at the end" : "NOT at the end");
    std::printf("| bare dataset walk to the only match | %.0f ms (record %d) | |\n", bareMs, bareFound);
    std::printf("| find through the grid's find tool | %.0f ms (%s, record %d), %.2fx the bare walk | within 2x |\n", findMs,
                found ? "found" : "NOT found", foundAt, bareMs > 0 ? findMs / bareMs : 0.0);
    std::printf("| cancel of a running find | stopped %.0f ms after the press, at record %d of %d | |\n", cancelMs,
                cancelledAt, rows);
    std::printf("| peak memory | %ld MB (%ld MB before opening) | |\n", peakMb(), baseMb);
    return 0;
}
